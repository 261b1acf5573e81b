/*
 * Compiles a strftime-like pattern into pieces, writes date and time cells through it, and
 * rewrites stored number text in its shortest form. parse splits the text into literal runs and
 * field codes, and format walks those pieces over a civil time. formatDate and formatTime hand a
 * default-pattern cell to the plain date and time rules and use the pattern otherwise.
 * shortestNumber scans the stored text, reads it as a double and takes the shortest round-trip
 * digits. It then lays them out in the stored text's style and keeps the result only when it is
 * shorter.
 */
#include "xlsx/cell_forms.h"

#include "base/ascii.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace ledgerine::xlsx {
namespace {

// Writes only the last two decimal digits of v, so 7 gives "07" and 123 gives "23".
void put2(std::string& out, int64_t v) {
    out.push_back(static_cast<char>('0' + v / 10 % 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

constexpr std::string_view defaultDateText = "%Y-%m-%dT%H:%M:%S%z";
constexpr std::string_view defaultTimeText = "%H:%M:%S";

using base::isDigit;

// The parts of a number text: "-"? digits ("." digits)? (("e"|"E") sign? digits)?, with at
// least one digit before the exponent.
struct NumberText {
    bool valid = false;
    bool point = false;
    char letter = 0;      // "e" or "E" when there is an exponent
    bool plus = false;    // the exponent is written with "+"
    size_t expDigits = 0; // how many digits the exponent is written with
};

// Digits before and after the point are counted together, so ".5" and "5." both scan as valid,
// while "-" or "." alone do not. For example, "1.5E+03" gives point, letter 'E', plus and
// expDigits 2, and it is valid.
NumberText scanNumber(std::string_view s) {
    NumberText t;
    size_t i = 0, digits = 0;
    if (i < s.size() && s[i] == '-') ++i;
    for (; i < s.size() && isDigit(s[i]); ++i)
        ++digits;
    if (i < s.size() && s[i] == '.') {
        t.point = true;
        for (++i; i < s.size() && isDigit(s[i]); ++i)
            ++digits;
    }
    // A number with no mantissa digit is rejected before any exponent is looked at.
    if (digits == 0) return t;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        t.letter = s[i++];
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) t.plus = s[i++] == '+';
        for (; i < s.size() && isDigit(s[i]); ++i)
            ++t.expDigits;
        // An exponent letter with no digits after it, as in "1e+", leaves the text invalid.
        if (t.expDigits == 0) return t;
    }
    // Any byte left after the number, such as a space, makes the text invalid.
    t.valid = i == s.size();
    return t;
}

} // namespace

std::optional<DatePattern> DatePattern::parse(std::string_view text, Scope scope) {
    DatePattern p;
    p.text_ = std::string(text);
    // Only a byte-exact match with the scope's default marks the pattern standard.
    p.standard_ = text == (scope == Scope::Date ? defaultDateText : defaultTimeText);
    // Adjacent literal bytes are merged into one piece that points into literals_. For example,
    // "a%%b" becomes a single literal piece of length 3 holding "a%b".
    auto literal = [&](std::string_view bytes) {
        if (!p.pieces_.empty() && p.pieces_.back().code == Code::Literal) {
            p.pieces_.back().length += static_cast<uint32_t>(bytes.size());
        } else {
            p.pieces_.push_back(Piece{Code::Literal, static_cast<uint32_t>(p.literals_.size()),
                                      static_cast<uint32_t>(bytes.size())});
        }
        p.literals_.append(bytes);
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            size_t end = text.find('%', i);
            if (end == std::string_view::npos) end = text.size();
            literal(text.substr(i, end - i));
            // This lands on the byte before the next '%' or the end, because the loop's ++i then
            // steps onto it.
            i = end - 1;
            continue;
        }
        // A '%' as the last byte has no code to read, so the whole pattern is refused.
        if (i + 1 == text.size()) return std::nullopt;
        char c = text[++i];
        Code code = Code::Literal;
        switch (c) {
        case '%':
            literal("%");
            continue;
        case 'H':
            code = Code::Hour;
            break;
        case 'M':
            code = Code::Minute;
            break;
        case 'S':
            code = Code::Second;
            break;
        case 'Y':
            code = Code::Year;
            break;
        case 'm':
            code = Code::Month;
            break;
        case 'd':
            code = Code::Day;
            break;
        case 'z':
            code = Code::Offset;
            break;
        default:
            return std::nullopt;
        }
        bool timeCode = code == Code::Hour || code == Code::Minute || code == Code::Second;
        // A time pattern refuses %Y %m %d and %z. %% never reaches this check, because its case
        // continues the loop.
        if (scope == Scope::Time && !timeCode) return std::nullopt;
        p.pieces_.push_back(Piece{code});
    }
    return p;
}

const DatePattern& DatePattern::defaultDate() {
    // Built once, on first use. The dereference holds because the default text always parses in
    // its own scope.
    static const DatePattern p = *parse(defaultDateText, Scope::Date);
    return p;
}

const DatePattern& DatePattern::defaultTime() {
    static const DatePattern p = *parse(defaultTimeText, Scope::Time);
    return p;
}

void formatDate(std::string_view serial, bool date1904, LocalClock& clock,
                const DatePattern& pattern, std::string& out) {
    // An ISO date text skips the pattern as well and goes to the plain rule.
    if (pattern.standard() || isIsoDateText(serial)) {
        formatDate(serial, date1904, clock, out);
        return;
    }
    LocalDateTime t = localDateTime(serial, date1904, clock);
    out.clear();
    // out is cleared first because format only appends to it.
    pattern.format(t.civil, t.offset, out);
}

void formatTime(std::string_view value, const DatePattern& pattern, std::string& out) {
    if (pattern.standard()) {
        formatTime(value, out);
        return;
    }
    ClockTime t = clockTime(value);
    CivilTime civil;
    civil.hour = t.hour;
    civil.minute = t.minute;
    civil.second = t.second;
    out.clear();
    // Offset 0 is passed here, so a %z in the pattern would write "+00:00".
    pattern.format(civil, 0, out);
}

void DatePattern::format(const CivilTime& civil, int32_t offset, std::string& out) const {
    for (const Piece& piece : pieces_) {
        switch (piece.code) {
        case Code::Literal:
            out.append(literals_, piece.start, piece.length);
            break;
        case Code::Year:
            appendYear(out, civil.year);
            break;
        case Code::Month:
            put2(out, civil.month);
            break;
        case Code::Day:
            put2(out, civil.day);
            break;
        case Code::Hour:
            put2(out, civil.hour);
            break;
        case Code::Minute:
            put2(out, civil.minute);
            break;
        case Code::Second:
            put2(out, civil.second);
            break;
        case Code::Offset: {
            // Leftover seconds are dropped. For example, 19800 gives 19800/3600 = 5 and 1800/60 =
            // 30, so "+05:30".
            out.push_back(offset < 0 ? '-' : '+');
            int32_t a = offset < 0 ? -offset : offset;
            put2(out, a / 3600);
            out.push_back(':');
            put2(out, a % 3600 / 60);
            break;
        }
        }
    }
}

bool shortestNumber(std::string_view stored, std::string& out) {
    NumberText t = scanNumber(stored);
    // Plain integers such as "42" are never rewritten.
    if (!t.valid || (!t.point && !t.letter)) return false;
    double value = 0;
    auto parsed = std::from_chars(stored.data(), stored.data() + stored.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != stored.data() + stored.size() ||
        !std::isfinite(value))
        return false;

    // The shortest digits that read back as value, and the power of ten of the first one.
    char buffer[64];
    // Scientific form with no precision yields the shortest digits that round-trip. For example,
    // 0.10299999999999999 becomes "1.03e-01", which gives digits "103" and exponent -1.
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view sci(buffer, static_cast<size_t>(r.ptr - buffer));
    bool negative = !sci.empty() && sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits.push_back(c);
    int exponent = 0;
    // The '+' is skipped because from_chars does not read a leading plus sign.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exponent);

    std::string text = negative ? "-" : "";
    if (t.letter) {
        text.push_back(digits[0]);
        if (digits.size() > 1) {
            // Appended piece by piece: GCC 12 at -O3 sees a false overlap in "." + digits.
            text.push_back('.');
            text.append(digits, 1);
        }
        text.push_back(t.letter);
        if (exponent < 0) {
            text.push_back('-');
        } else if (t.plus) {
            text.push_back('+');
        }
        std::string power = std::to_string(exponent < 0 ? -exponent : exponent);
        // The exponent is zero-padded to the stored digit count, so a stored "E-003" keeps three
        // exponent digits.
        if (power.size() < t.expDigits) text.append(t.expDigits - power.size(), '0');
        text += power;
    } else if (exponent >= static_cast<int>(digits.size()) - 1) {
        text += digits;
        text.append(static_cast<size_t>(exponent) - (digits.size() - 1), '0');
    } else if (exponent >= 0) {
        // The point goes after exponent+1 digits. For example, digits "12345" with exponent 1 give
        // "12.345".
        text += digits.substr(0, static_cast<size_t>(exponent) + 1) + "." +
                digits.substr(static_cast<size_t>(exponent) + 1);
    } else {
        // A negative exponent adds -exponent-1 zeros after "0.". For example, exponent -1 with
        // digits "103" gives "0.103".
        text += "0.";
        text.append(static_cast<size_t>(-exponent - 1), '0');
        text += digits;
    }
    // Only a strictly shorter text replaces out; otherwise out is left as it was.
    if (text.size() >= stored.size()) return false;
    out = std::move(text);
    return true;
}

} // namespace ledgerine::xlsx
