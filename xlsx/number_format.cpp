/*
 * Turns spreadsheet number format codes into text for numbers and strings. FormatScanner cuts one
 * ";"-separated section into tokens, and parseSection classifies them as General, date and time,
 * or number layout, which also yields literal, text, scientific and fraction sections. The result
 * is a FormatSection whose pieces keep their text as offsets into the section's own string. A
 * DisplayFormat parses up to four sections once; render picks a section from the value's sign or
 * the sections' conditions and goes through DecimalNumber digits and emitNumber, or through
 * timeFields and renderDateTime. A minus sign is inserted in front afterwards, only when the
 * chosen section keeps the sign and the result counts as nonzero, while renderText formats strings
 * through a fourth or lone text section.
 */
#include "xlsx/number_format.h"

#include "base/ascii.h"
#include "xlsx/date_time.h"
#include "xlsx/unicode_case.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace ledgerine::xlsx {
namespace {

using base::lowerAscii;

// Only these five letters start DateTime tokens; "e", "g" and the AM/PM forms reach parseDateTime
// as other token kinds.
bool isDateTimeLetter(char c) {
    c = lowerAscii(c);
    return c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 's';
}

// The length of the character at pos: its UTF-8 sequence, or one byte when it is not one.
size_t characterLength(std::string_view code, size_t pos) {
    // A return of 0 marks a byte that starts no valid sequence; counting it as one byte keeps the
    // scanner moving forward.
    char32_t c = 0;
    size_t len = decodeUtf8(code, pos, c);
    return len == 0 ? 1 : len;
}

// Whether code holds word at pos, letters compared without case.
bool holdsAt(std::string_view code, size_t pos, std::string_view word) {
    return base::equalsIgnoringCase(code.substr(pos, word.size()), word);
}

FormatTokenKind bracketKind(std::string_view inner) {
    // An empty "[]" is a plain bracket. Elapsed needs every letter to equal the first, so "[hh]"
    // and "[SS]" are elapsed while "[Magenta]", which starts with m, stays a Bracket. The other
    // kinds go by the first character alone: "[<=100]" is a Condition, "[$€-407]" a Locale.
    if (inner.empty()) return FormatTokenKind::Bracket;
    char first = lowerAscii(inner[0]);
    if (first == 'h' || first == 'm' || first == 's') {
        bool elapsed = true;
        for (char c : inner)
            elapsed = elapsed && lowerAscii(c) == first;
        if (elapsed) return FormatTokenKind::Elapsed;
    }
    if (first == '<' || first == '>' || first == '=') return FormatTokenKind::Condition;
    if (first == '$') return FormatTokenKind::Locale;
    return FormatTokenKind::Bracket;
}

} // namespace

bool FormatScanner::next(FormatToken& token) {
    // Returns false at the end or at a ";" without consuming it, so a section's tokens stop there
    // and nextSection decides whether another follows. Token texts are views into code_ and live
    // as long as the scanned string.
    if (pos_ >= code_.size() || code_[pos_] == ';') return false;
    const size_t start = pos_;
    const char c = code_[pos_];
    switch (c) {
    case '"': {
        // An unclosed quote takes the rest of the code as literal text, ";" included; a closing
        // quote is consumed but is not part of the text.
        size_t end = code_.find('"', start + 1);
        if (end == std::string_view::npos) end = code_.size();
        token = {FormatTokenKind::Literal, code_.substr(start + 1, end - start - 1)};
        pos_ = end < code_.size() ? end + 1 : end;
        return true;
    }
    case '[': {
        size_t end = code_.find(']', start + 1);
        if (end == std::string_view::npos) end = code_.size();
        std::string_view inner = code_.substr(start + 1, end - start - 1);
        token = {bracketKind(inner), inner};
        pos_ = end < code_.size() ? end + 1 : end;
        return true;
    }
    case '\\':
    case '_':
    case '*': {
        // The character after it belongs to it, whatever that character is (";" included).
        size_t len = start + 1 < code_.size() ? characterLength(code_, start + 1) : 0;
        FormatTokenKind kind = c == '\\'  ? FormatTokenKind::Literal
                               : c == '_' ? FormatTokenKind::Pad
                                          : FormatTokenKind::Fill;
        token = {kind, code_.substr(start + 1, len)};
        pos_ = start + 1 + len;
        return true;
    }
    case '0':
    case '#':
    case '?':
        token = {FormatTokenKind::Digit, code_.substr(start, 1)};
        pos_ = start + 1;
        return true;
    default:
        break;
    }
    // Matched without case, so "AM/PM" and "a/p" are single tokens; "am" alone is not, and gives
    // an Other "a" followed by a DateTime "m".
    for (std::string_view ampm : {std::string_view("am/pm"), std::string_view("a/p")}) {
        if (holdsAt(code_, start, ampm)) {
            token = {FormatTokenKind::AmPm, code_.substr(start, ampm.size())};
            pos_ = start + ampm.size();
            return true;
        }
    }
    if (isDateTimeLetter(c)) {
        // A run of one letter in any mix of case is one token: "mmMM" is one four-letter token,
        // "mmdd" two tokens.
        size_t end = start + 1;
        while (end < code_.size() && lowerAscii(code_[end]) == lowerAscii(c))
            ++end;
        token = {FormatTokenKind::DateTime, code_.substr(start, end - start)};
        pos_ = end;
        return true;
    }
    // Everything else, the letters of "General" included, becomes one token per character, which
    // generalAt relies on.
    size_t len = characterLength(code_, start);
    token = {FormatTokenKind::Other, code_.substr(start, len)};
    pos_ = start + len;
    return true;
}

bool FormatScanner::nextSection() {
    // Draining the tokens leaves pos_ on the ";" or at the end; stepping past the ";" lets the
    // next call to next read the following section.
    FormatToken rest;
    while (next(rest)) {
    }
    if (pos_ >= code_.size()) return false;
    ++pos_; // the ";"
    return true;
}

// ---------------------------------------------------------------------------------------------
// Rendering

namespace {

// The date and time parts start at Year2 and the numeric parts come before it; parseDateTime's
// isDatePart test depends on that order.
enum class Part : uint8_t {
    Text,             // literal bytes
    Digit,            // one digit placeholder of a group
    Point,            // the decimal point
    General,          // the number in General
    TextValue,        // "@"
    Exponent,         // "E+", "e-"...: the letter is the piece's text
    Slash,            // the fraction bar
    FixedDenominator, // a fraction's written denominator: the piece's text
    Year2,
    Year4,
    Month,
    Month2,
    MonthAbbr,
    MonthName,
    MonthLetter,
    Day,
    Day2,
    DayAbbr,
    DayName,
    Hour,
    Hour2,
    Minute,
    Minute2,
    Second,
    Second2,
    SecondFraction, // "." and index digits
    ElapsedHours,   // index: the width
    ElapsedMinutes,
    ElapsedSeconds,
    AmPm,
    AP,            // the piece's text is "A/P" as written
    MinuteOrMonth, // resolved while parsing; index: 1 or 2 letters
};

// Digit groups of a number section; GroupCount sizes the per-group counters, and Text pieces
// between a whole number and a fraction are tagged Numerator too.
enum Group : uint8_t { Integer, Decimal, ExponentDigits, Numerator, Denominator, GroupCount };

enum class SectionKind : uint8_t { Literal, Number, Scientific, Fraction, General, DateTime, Text };

// The comparison of a section's condition; None means no condition, which always holds.
enum class Op : uint8_t { None, Lt, Le, Gt, Ge, Eq, Ne };

// One output step of a section. Text-bearing parts keep their bytes as start and length into the
// section's text, so a copied section's pieces point into the copy's own text.
struct Piece {
    Part part = Part::Text;
    Group group = Integer;
    // The placeholder as written, '0', '#' or '?', read only for digit pieces.
    char placeholder = '0';
    uint32_t index = 0; // digits: place in the group; dates: width or digit count
    uint32_t start = 0; // text: bytes of the section's text
    uint32_t length = 0;
};

} // namespace

// One section after parsing: its kind decides which renderer reads it, and parseNumber or
// parseDateTime fills only the flags and counts that renderer uses.
struct FormatSection {
    SectionKind kind = SectionKind::Literal;
    Op op = Op::None;
    // Read only when op is not None.
    double limit = 0;
    std::vector<Piece> pieces;
    std::string text;
    uint32_t digits[GroupCount] = {}; // placeholders per group
    std::string decimalPlaceholders;  // in order
    // A written denominator such as the 16 of "?/16"; 0 when the fraction picks its own.
    int64_t fixedDenominator = 0;
    bool thousands = false;
    bool percent = false;
    bool exponentPlus = false;
    bool integerPadded = false;  // an integer placeholder 0 or ?
    bool fractionSpaces = false; // a fraction placeholder ?
    int32_t scale = 0;           // trailing commas
    // Dates and times.
    bool date = false;  // a year, month or day is shown
    bool clock = false; // an hour, minute, second or AM/PM of the clock is shown
    bool twelveHour = false;
    bool elapsedHours = false, elapsedMinutes = false, elapsedSeconds = false;
    // The digit count of the first second-fraction, which sets the rounding of every fraction in
    // the section.
    uint32_t fractionDigits = 0;

    bool elapsed() const { return elapsedHours || elapsedMinutes || elapsedSeconds; }
    std::string_view textOf(const Piece& p) const {
        return std::string_view(text).substr(p.start, p.length);
    }
    void addText(std::string_view t) {
        // Empty text adds no piece, so callers that retag pieces.back() afterwards pass non-empty
        // text.
        if (t.empty()) return;
        Piece p;
        p.start = static_cast<uint32_t>(text.size());
        p.length = static_cast<uint32_t>(t.size());
        text.append(t);
        pieces.push_back(p);
    }
    void add(Part part, uint32_t index = 0) {
        Piece p;
        p.part = part;
        p.index = index;
        pieces.push_back(p);
    }
};

namespace {

bool is(const FormatToken& t, FormatTokenKind kind, std::string_view text) {
    return t.kind == kind && t.text == text;
}

bool isOther(const FormatToken& t, char c) {
    return t.kind == FormatTokenKind::Other && t.text.size() == 1 && t.text[0] == c;
}

// A written digit of a fixed denominator: "1"-"9" are plain characters, "0" a placeholder.
bool isWrittenDigit(const FormatToken& t) {
    return (t.kind == FormatTokenKind::Other && t.text.size() == 1 && base::isDigit(t.text[0])) ||
           is(t, FormatTokenKind::Digit, "0");
}

// "General" spelled over the seven tokens from i, any case.
bool generalAt(const std::vector<FormatToken>& t, size_t i) {
    static constexpr std::string_view word = "general";
    // Callers pass i < t.size(), so the subtraction cannot wrap.
    if (t.size() - i < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k) {
        const FormatToken& tk = t[i + k];
        if (tk.kind != FormatTokenKind::Other || tk.text.size() != 1 ||
            lowerAscii(tk.text[0]) != word[k])
            return false;
    }
    return true;
}

bool parseCondition(std::string_view inner, Op& op, double& limit) {
    // Expects a non-empty inner, as addPlain checks. Two-character operators are tried first so
    // "<=" is not read as "<", and the remaining case, "=", is Eq. Traced: "<= +5" reads Le with
    // limit 5 once the space and "+" are skipped.
    size_t n = 0;
    if (inner.substr(0, 2) == "<=" || inner.substr(0, 2) == "=<") {
        op = Op::Le, n = 2;
    } else if (inner.substr(0, 2) == ">=" || inner.substr(0, 2) == "=>") {
        op = Op::Ge, n = 2;
    } else if (inner.substr(0, 2) == "<>") {
        op = Op::Ne, n = 2;
    } else if (inner[0] == '<') {
        op = Op::Lt, n = 1;
    } else if (inner[0] == '>') {
        op = Op::Gt, n = 1;
    } else {
        op = Op::Eq, n = 1;
    }
    std::string_view number = inner.substr(n);
    while (!number.empty() && number[0] == ' ')
        number.remove_prefix(1);
    if (!number.empty() && number[0] == '+') number.remove_prefix(1);
    // The number must fill the rest exactly and be finite: "[<5x]" or "[>1e999]" leave op None and
    // the condition ignored.
    auto r = std::from_chars(number.data(), number.data() + number.size(), limit);
    if (r.ec != std::errc() || r.ptr != number.data() + number.size() || !std::isfinite(limit)) {
        op = Op::None;
        return false;
    }
    return true;
}

// The currency text of a locale tag: what stands between "$" and the first "-" after it.
std::string_view currencyOf(std::string_view inner) {
    // "$€-407" gives "€", and "$-409" gives nothing, so a tag that only names a locale adds no
    // text.
    std::string_view rest = inner.substr(1);
    return rest.substr(0, rest.find('-'));
}

// Sections that stand for the system's long date and time in the files of spreadsheet programs.
std::string_view systemCode(std::string_view inner) {
    // Compared without case, so "$-F800" matches too.
    if (base::equalsIgnoringCase(inner, "$-f800") || base::equalsIgnoringCase(inner, "$-x-sysdate"))
        return "dddd, mmmm d, yyyy";
    if (base::equalsIgnoringCase(inner, "$-f400") || base::equalsIgnoringCase(inner, "$-x-systime"))
        return "h:mm:ss AM/PM";
    return {};
}

// What every kind of section does with a token that has no role in it.
void addPlain(FormatSection& s, const FormatToken& t) {
    // A pad shows a single space whatever character it names, and fills and brackets such as
    // colors show nothing. Only the first valid condition of a section is kept, since later ones
    // find op already set.
    switch (t.kind) {
    case FormatTokenKind::Pad:
        if (!t.text.empty()) s.addText(" ");
        break;
    case FormatTokenKind::Fill:
    case FormatTokenKind::Bracket:
        break;
    case FormatTokenKind::Condition:
        if (s.op == Op::None && !t.text.empty()) parseCondition(t.text, s.op, s.limit);
        break;
    case FormatTokenKind::Locale:
        s.addText(currencyOf(t.text));
        break;
    default: // literal text and characters that stand for themselves
        s.addText(t.text);
        break;
    }
}

void parseDateTime(const std::vector<FormatToken>& t, FormatSection& s) {
    // Works in three passes: one piece per token, then settling each MinuteOrMonth, then the date,
    // clock, twelve-hour and elapsed flags from the final parts. Letter counts choose the part:
    // one or two "y" are Year2 and more Year4, "ddd" DayAbbr and four or more DayName, "mmm"
    // MonthAbbr, "mmmmm" MonthLetter, and four or six or more "m" MonthName.
    s.kind = SectionKind::DateTime;
    for (size_t i = 0; i < t.size(); ++i) {
        const FormatToken& tk = t[i];
        auto n = static_cast<uint32_t>(tk.text.size());
        switch (tk.kind) {
        case FormatTokenKind::DateTime:
            switch (lowerAscii(tk.text[0])) {
            case 'y':
                s.add(n <= 2 ? Part::Year2 : Part::Year4);
                break;
            case 'd':
                s.add(n == 1   ? Part::Day
                      : n == 2 ? Part::Day2
                      : n == 3 ? Part::DayAbbr
                               : Part::DayName);
                break;
            case 'h':
                s.add(n == 1 ? Part::Hour : Part::Hour2);
                break;
            case 's':
                s.add(n == 1 ? Part::Second : Part::Second2);
                break;
            default: // m
                s.add(n <= 2   ? Part::MinuteOrMonth
                      : n == 3 ? Part::MonthAbbr
                      : n == 5 ? Part::MonthLetter
                               : Part::MonthName,
                      n);
                break;
            }
            break;
        case FormatTokenKind::AmPm:
            // "am/pm" in any case (five bytes) always shows "AM" or "PM"; "a/p" keeps its written
            // text so the letter shown keeps its written case.
            if (n == 5) {
                s.add(Part::AmPm);
            } else {
                s.addText(tk.text);
                s.pieces.back().part = Part::AP;
            }
            break;
        case FormatTokenKind::Elapsed: {
            char c = lowerAscii(tk.text[0]);
            s.add(c == 'h'   ? Part::ElapsedHours
                  : c == 'm' ? Part::ElapsedMinutes
                             : Part::ElapsedSeconds,
                  n);
            break;
        }
        case FormatTokenKind::Other:
            // "ss.00" gives a SecondFraction of 2; only "0" counts as a fraction digit, so a "."
            // before "#" is literal text and the "#" too.
            if (tk.text == "." && i + 1 < t.size() && is(t[i + 1], FormatTokenKind::Digit, "0")) {
                uint32_t count = 0;
                while (i + 1 < t.size() && is(t[i + 1], FormatTokenKind::Digit, "0"))
                    ++count, ++i;
                s.add(Part::SecondFraction, count);
                if (s.fractionDigits == 0) s.fractionDigits = count;
            } else if (tk.text == "e" || tk.text == "E") {
                // The year, as spreadsheet programs read "e" outside East Asian calendars.
                while (i + 1 < t.size() && (isOther(t[i + 1], 'e') || isOther(t[i + 1], 'E')))
                    ++i;
                s.add(Part::Year4);
            } else if (tk.text == "g" || tk.text == "G") {
                // An era name: none outside East Asian calendars.
            } else {
                s.addText(tk.text);
            }
            break;
        default:
            addPlain(s, tk);
            break;
        }
    }
    // "m" and "mm" are minutes right after an hour or right before seconds, else months.
    auto isDatePart = [](Part p) { return p >= Part::Year2 && p != Part::SecondFraction; };
    // Traced: in "h:mm" the nearest date part before "mm" is Hour, so minutes; in "mm:ss" nothing
    // comes before and Second follows, so minutes; in "m/d/yyyy" Day is nearest after, so month.
    // Text pieces and second fractions are passed over, and only the nearest date part on each
    // side decides.
    for (size_t i = 0; i < s.pieces.size(); ++i) {
        Piece& p = s.pieces[i];
        if (p.part != Part::MinuteOrMonth) continue;
        bool minute = false;
        for (size_t k = i; k-- > 0;) {
            Part q = s.pieces[k].part;
            if (!isDatePart(q)) continue;
            minute = q == Part::Hour || q == Part::Hour2 || q == Part::ElapsedHours;
            break;
        }
        for (size_t k = i + 1; !minute && k < s.pieces.size(); ++k) {
            Part q = s.pieces[k].part;
            if (!isDatePart(q)) continue;
            minute = q == Part::Second || q == Part::Second2 || q == Part::ElapsedSeconds;
            break;
        }
        p.part = minute ? (p.index == 1 ? Part::Minute : Part::Minute2)
                        : (p.index == 1 ? Part::Month : Part::Month2);
    }
    // The flags are set after resolution, so a settled Minute counts as clock and a Month as date.
    for (const Piece& p : s.pieces) {
        switch (p.part) {
        case Part::Year2:
        case Part::Year4:
        case Part::Month:
        case Part::Month2:
        case Part::MonthAbbr:
        case Part::MonthName:
        case Part::MonthLetter:
        case Part::Day:
        case Part::Day2:
        case Part::DayAbbr:
        case Part::DayName:
            s.date = true;
            break;
        case Part::Hour:
        case Part::Hour2:
        case Part::Minute:
        case Part::Minute2:
        case Part::Second:
        case Part::Second2:
        case Part::SecondFraction:
            s.clock = true;
            break;
        case Part::AmPm:
        case Part::AP:
            s.clock = s.twelveHour = true;
            break;
        case Part::ElapsedHours:
            s.elapsedHours = true;
            break;
        case Part::ElapsedMinutes:
            s.elapsedMinutes = true;
            break;
        case Part::ElapsedSeconds:
            s.elapsedSeconds = true;
            break;
        default:
            break;
        }
    }
}

void parseNumber(const std::vector<FormatToken>& t, FormatSection& s) {
    // Finds the layout first as token indexes, with n meaning none: the first digit placeholder,
    // an exponent, a fraction bar, the decimal point and the last mantissa placeholder. One pass
    // then turns tokens into pieces, and two more number the digit places. Without any placeholder
    // the section is Literal, or Text when it holds "@".
    const size_t n = t.size();
    const size_t none = n;
    size_t firstDigit = none;
    for (size_t i = 0; i < n && firstDigit == none; ++i)
        if (t[i].kind == FormatTokenKind::Digit) firstDigit = i;
    if (firstDigit == none) {
        s.kind = SectionKind::Literal;
        for (const FormatToken& tk : t) {
            if (isOther(tk, '@')) {
                s.kind = SectionKind::Text;
                s.add(Part::TextValue);
            } else {
                addPlain(s, tk);
            }
        }
        return;
    }
    s.kind = SectionKind::Number;
    // The exponent: "E" or "e" and a sign after a placeholder.
    size_t exponent = none;
    // The sign is part of the match: "0E3" has no exponent, and an "E+" before every placeholder
    // is ordinary text.
    for (size_t i = firstDigit + 1; i + 1 < n && exponent == none; ++i)
        if ((isOther(t[i], 'E') || isOther(t[i], 'e')) &&
            (isOther(t[i + 1], '+') || isOther(t[i + 1], '-')))
            exponent = i;
    // The fraction bar: "/" right after a placeholder and before a placeholder or a digit.
    size_t slash = none, numeratorStart = none, denominatorEnd = none;
    if (exponent == none) {
        // Traced for "# ?/?": the tokens "#", " ", "?", "/", "?" put the bar at 3; the numerator
        // runs back to 2 and the denominator up to 5, and the mantissa ends at 2, so "#" is the
        // whole number and the space becomes Numerator text.
        for (size_t i = firstDigit + 1; i + 1 < n && slash == none; ++i)
            if (isOther(t[i], '/') && t[i - 1].kind == FormatTokenKind::Digit &&
                (t[i + 1].kind == FormatTokenKind::Digit || isWrittenDigit(t[i + 1])))
                slash = i;
    }
    if (slash != none) {
        s.kind = SectionKind::Fraction;
        numeratorStart = slash;
        while (numeratorStart > 0 && t[numeratorStart - 1].kind == FormatTokenKind::Digit)
            --numeratorStart;
        denominatorEnd = slash + 1;
        // A first denominator character that is a plain digit makes the whole run written, "0"
        // placeholders included, as in "?/10".
        if (t[slash + 1].kind == FormatTokenKind::Other) { // a written denominator
            while (denominatorEnd < n && isWrittenDigit(t[denominatorEnd]))
                ++denominatorEnd;
        } else {
            while (denominatorEnd < n && t[denominatorEnd].kind == FormatTokenKind::Digit)
                ++denominatorEnd;
        }
    } else if (exponent != none) {
        s.kind = SectionKind::Scientific;
    }
    // A fraction section has no decimal point, and its mantissa is the whole-number part before
    // the numerator.
    const size_t mantissaEnd = exponent != none ? exponent : slash != none ? numeratorStart : n;
    size_t point = none;
    if (slash == none)
        for (size_t i = 0; i < mantissaEnd && point == none; ++i)
            if (isOther(t[i], '.')) point = i;
    size_t lastDigit = 0;
    for (size_t i = 0; i < mantissaEnd; ++i)
        if (t[i].kind == FormatTokenKind::Digit) lastDigit = i;

    for (size_t i = 0; i < n; ++i) {
        const FormatToken& tk = t[i];
        if (slash != none && i >= numeratorStart && i < denominatorEnd) {
            if (i == slash) {
                s.add(Part::Slash);
            } else if (i < slash) {
                Piece p;
                p.part = Part::Digit;
                p.group = Numerator;
                p.placeholder = tk.text[0];
                s.pieces.push_back(p);
            } else if (t[slash + 1].kind == FormatTokenKind::Other) {
                // the whole written denominator at once
                size_t start = s.text.size();
                int64_t value = 0;
                for (size_t k = slash + 1; k < denominatorEnd; ++k) {
                    s.text.append(t[k].text);
                    // Digits past the point where value reaches 100000000 are still shown but no
                    // longer counted, which keeps the denominator below 10^9.
                    if (value < 100000000) value = value * 10 + (t[k].text[0] - '0');
                }
                Piece p;
                p.part = Part::FixedDenominator;
                p.start = static_cast<uint32_t>(start);
                p.length = static_cast<uint32_t>(s.text.size() - start);
                s.pieces.push_back(p);
                s.fixedDenominator = value;
                i = denominatorEnd - 1;
            } else {
                Piece p;
                p.part = Part::Digit;
                p.group = Denominator;
                p.placeholder = tk.text[0];
                s.pieces.push_back(p);
            }
            continue;
        }
        if (exponent != none && i == exponent) {
            s.addText(tk.text);
            s.pieces.back().part = Part::Exponent;
            s.exponentPlus = isOther(t[i + 1], '+');
            // Skipping the sign token keeps it from showing twice, since emitNumber writes the
            // sign itself.
            ++i; // the sign
            continue;
        }
        if (tk.kind == FormatTokenKind::Digit) {
            Piece p;
            p.part = Part::Digit;
            p.placeholder = tk.text[0];
            p.group = exponent != none && i > exponent ? ExponentDigits
                      : point != none && i > point     ? Decimal
                                                       : Integer;
            if (p.group == Decimal) s.decimalPlaceholders.push_back(p.placeholder);
            s.pieces.push_back(p);
            continue;
        }
        if (i == point) {
            s.add(Part::Point);
            continue;
        }
        // A comma run inside the mantissa means one of three things. Between integer placeholders
        // and before any point it turns on thousands separators ("#,##0"); after the last
        // placeholder each comma divides by 1000 ("0,," scales twice); elsewhere, as in ",0" or
        // "0.0,0", the commas stay literal.
        if (isOther(tk, ',') && i < mantissaEnd) {
            size_t end = i;
            while (end < n && isOther(t[end], ',') && end < mantissaEnd)
                ++end;
            bool afterDigit = i > 0 && t[i - 1].kind == FormatTokenKind::Digit;
            bool beforeDigit = end < mantissaEnd && t[end].kind == FormatTokenKind::Digit;
            if (afterDigit && beforeDigit && (point == none || end < point)) {
                s.thousands = true; // between integer placeholders
            } else if (afterDigit && i > lastDigit) {
                s.scale +=
                    static_cast<int32_t>(std::min<size_t>(end - i, 100)); // each divides by 1000
            } else {
                for (size_t k = i; k < end; ++k)
                    s.addText(",");
            }
            i = end - 1;
            continue;
        }
        // Each "%" is shown, but the value is multiplied by 100 once however many there are.
        if (isOther(tk, '%')) {
            s.percent = true;
            s.addText("%");
            continue;
        }
        if (isOther(tk, '@')) continue; // no text in a number
        size_t before = s.pieces.size();
        addPlain(s, tk);
        // Text between the whole number and the fraction goes with the fraction's blanks.
        if (slash != none && i < numeratorStart && i > lastDigit)
            for (size_t k = before; k < s.pieces.size(); ++k)
                s.pieces[k].group = Numerator;
    }
    // Places: integer-like groups count from the right, the others from the left.
    uint32_t count[GroupCount] = {};
    // Traced: "#,##0" numbers its four integer placeholders 3, 2, 1, 0 from left to right, so
    // index 0 is the units digit, while "0.00" numbers its decimals 0 and 1 from the point.
    for (size_t i = s.pieces.size(); i-- > 0;) {
        Piece& p = s.pieces[i];
        if (p.part != Part::Digit) continue;
        if (p.group == Integer || p.group == ExponentDigits || p.group == Numerator)
            p.index = count[p.group]++;
    }
    for (Piece& p : s.pieces) {
        if (p.part != Part::Digit) continue;
        if (p.group == Decimal || p.group == Denominator) p.index = count[p.group]++;
    }
    std::copy(std::begin(count), std::end(count), std::begin(s.digits));
    for (const Piece& p : s.pieces) {
        // emitNumber reads integerPadded and fractionSpaces to decide whether an absent fraction
        // or whole number still leaves blanks and separators.
        if (p.part != Part::Digit || p.placeholder == '#') continue;
        if (p.group == Integer) s.integerPadded = true;
        if (p.placeholder == '?' && (p.group == Numerator || p.group == Denominator))
            s.fractionSpaces = true;
    }
}

void parseGeneral(const std::vector<FormatToken>& t, FormatSection& s) {
    // Adding 6 here and 1 in the loop skips the seven letter tokens of "General", and any "@" is
    // dropped.
    s.kind = SectionKind::General;
    for (size_t i = 0; i < t.size(); ++i) {
        if (generalAt(t, i)) {
            s.add(Part::General);
            i += 6;
        } else if (!isOther(t[i], '@')) {
            addPlain(s, t[i]);
        }
    }
}

// A system date or time locale tag replaces the whole section; otherwise "General" anywhere wins
// over date and time tokens, which win over number layout.
FormatSection parseSection(const std::vector<FormatToken>& t) {
    FormatSection s;
    bool dateTime = false, general = false;
    for (size_t i = 0; i < t.size(); ++i) {
        const FormatToken& tk = t[i];
        if (tk.kind == FormatTokenKind::Locale) {
            std::string_view system = systemCode(tk.text);
            if (!system.empty()) {
                std::vector<FormatToken> replaced;
                FormatScanner scanner(system);
                FormatToken token;
                while (scanner.next(token))
                    replaced.push_back(token);
                parseDateTime(replaced, s);
                // The scanner's views end with this call; the section keeps its own bytes.
                return s;
            }
        }
        if (tk.kind == FormatTokenKind::DateTime || tk.kind == FormatTokenKind::AmPm ||
            tk.kind == FormatTokenKind::Elapsed)
            dateTime = true;
        if (generalAt(t, i)) general = true;
    }
    if (general)
        parseGeneral(t, s);
    else if (dateTime)
        parseDateTime(t, s);
    else
        parseNumber(t, s);
    return s;
}

// ---- decimal digits

// A finite non-negative number as decimal digits: 0.d1d2...dcount × 10^point.
struct DecimalNumber {
    // Enough for the at most 17 significant digits of a double's shortest form.
    char digits[24] = {};
    int count = 0; // no trailing zeros; 0 for zero
    int point = 0;
};

// The value's shortest decimal form that reads back as the same double: the number as it was
// written, so 1.005 (whose double lies just below) still rounds as a written 1.005 does, and a
// digit beyond the shown ones is never rounded twice.
DecimalNumber decimalOf(double x) {
    // Traced: 1234.5 prints as "1.2345e+03", giving digits 12345 and point 4, that is 0.12345 ×
    // 10^4; 0.05 prints as "5e-02", giving digit 5 and point -1. Zero, negatives, NaN and
    // infinities all give the empty number, so callers pass magnitudes.
    DecimalNumber d;
    if (!(x > 0) || !std::isfinite(x)) return d;
    char buf[48];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const char* p = buf;
    d.digits[d.count++] = *p++;
    if (*p == '.') {
        ++p;
        while (p < r.ptr && *p != 'e')
            d.digits[d.count++] = *p++;
    }
    ++p; // 'e'
    if (p < r.ptr && *p == '+') ++p;
    int exponent = 0;
    std::from_chars(p, r.ptr, exponent);
    d.point = exponent + 1;
    while (d.count > 0 && d.digits[d.count - 1] == '0')
        --d.count;
    return d;
}

// Rounds half away from zero to the given number of decimals.
void roundAt(DecimalNumber& d, int decimals) {
    // keep counts the digits that stay. Traced: 9.96 at one decimal has digits 996 and point 1, so
    // keep is 2; the dropped 6 rounds up, both 9s carry, and the result is digit 1 with point 2,
    // that is 10. A negative keep means even the first digit lies below the rounding place, and
    // 0.04 at one decimal keeps no digit and rounds down; both end as zero with point 0.
    int keep = d.point + decimals;
    if (keep >= d.count) return;
    if (keep < 0) {
        d = DecimalNumber{};
        return;
    }
    bool up = d.digits[keep] >= '5';
    d.count = keep;
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[i] == '9')
            --i;
        if (i < 0) {
            d.digits[0] = '1';
            d.count = 1;
            d.point += 1;
        } else {
            d.digits[i]++;
            d.count = i + 1;
        }
    }
    while (d.count > 0 && d.digits[d.count - 1] == '0')
        --d.count;
    if (d.count == 0) d.point = 0;
}

// Rounds to the shown decimals, never keeping more than 15 significant digits.
void roundShown(DecimalNumber& d, int decimals) {
    // Traced: 1234.56789 with 20 shown decimals rounds at 15 - 4 = 11 decimals, so the fifteenth
    // significant digit is the last one kept.
    roundAt(d, std::min(decimals, 15 - d.point));
}

// The integer digits (without leading zeros; empty for zero).
void integerDigits(const DecimalNumber& d, std::string& out) {
    out.clear();
    // Digits beyond count are zeros: digits 12 with point 4 give "1200".
    if (d.count == 0 || d.point <= 0) return;
    for (int i = 0; i < d.point; ++i)
        out.push_back(i < d.count ? d.digits[i] : '0');
}

// The first n digits after the point.
void decimalDigits(const DecimalNumber& d, int n, std::string& out) {
    out.clear();
    // Places before the first stored digit or after the last are zeros: digits 5 with point -1,
    // asked for 3, give "050".
    for (int j = 0; j < n; ++j) {
        int i = d.point + j;
        out.push_back(d.count > 0 && i >= 0 && i < d.count ? d.digits[i] : '0');
    }
}

void appendUnsigned(std::string& out, uint64_t v, int width = 0) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    // Pads with leading zeros up to width and never cuts: 7 at width 2 gives "07", 123 gives
    // "123".
    for (int k = static_cast<int>(r.ptr - buf); k < width; ++k)
        out.push_back('0');
    out.append(buf, r.ptr);
}

double roundHalfAway(double x) {
    // 2.5 gives 3 and -2.5 gives -3.
    return x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5);
}

// ---- rendering of numbers

// The texts of one number's digit groups.
struct Digits {
    // Digit texts without separators or padding; emitNumber places them through the section's
    // pieces.
    std::string integer, decimals, exponent, numerator, denominator;
    bool exponentNegative = false;
    bool zeroFraction = false; // a mixed fraction without a fraction part: blanks instead
    int lastDecimal = -1;      // decimals after it are trailing zeros not shown as zeros
};

// A right-aligned group (integer, exponent, numerator): the leftmost placeholder takes every
// digit beyond the others.
void emitRightAligned(const Piece& p, uint32_t count, const std::string& digits, bool thousands,
                      std::string& out) {
    // Traced for 1234567 through "#,##0": the leftmost placeholder, index 3 of 4, first writes
    // places 6, 5 and 4, that is "123" with a comma after the "1", then its own place 3, "4" and a
    // comma; indexes 2 to 0 add "567", giving "1,234,567". A placeholder past the digits writes
    // "0" for "0", a space for "?" and nothing for "#".
    const size_t len = digits.size();
    auto emit = [&](size_t place) {
        out.push_back(digits[len - 1 - place]);
        if (thousands && place > 0 && place % 3 == 0) out.push_back(',');
    };
    if (p.index + 1 == count)
        for (size_t place = len; place-- > size_t{p.index} + 1;)
            emit(place);
    if (p.index < len) {
        emit(p.index);
    } else if (p.placeholder == '0') {
        out.push_back('0');
        if (thousands && p.index > 0 && p.index % 3 == 0) out.push_back(',');
    } else if (p.placeholder == '?') {
        out.push_back(' ');
    }
}

void emitNumber(const FormatSection& s, const Digits& d, std::string& out) {
    // The point shows when a decimal digit is shown or a "?" keeps a place for one; 5 through
    // "0.##" shows no point at all.
    bool pointShown = false;
    for (size_t j = 0; j < s.decimalPlaceholders.size() && !pointShown; ++j)
        pointShown = static_cast<int>(j) <= d.lastDecimal || s.decimalPlaceholders[j] == '?';
    for (const Piece& p : s.pieces) {
        switch (p.part) {
        case Part::Text:
            // Without ? placeholders a fraction that is not there leaves no blanks, and a
            // fraction without a whole number no separator.
            if (p.group == Numerator && !s.fractionSpaces &&
                (d.zeroFraction || (d.integer.empty() && !s.integerPadded)))
                break;
            out.append(s.textOf(p));
            break;
        case Part::Point:
            // With no integer placeholders the whole number goes out at the point: ".00" shows
            // 12.5 as "12.50" and 0.5 as ".50".
            if (s.digits[Integer] == 0) out.append(d.integer);
            if (pointShown) out.push_back('.');
            break;
        case Part::Digit:
            switch (p.group) {
            case Integer:
                emitRightAligned(p, s.digits[Integer], d.integer, s.thousands, out);
                break;
            case ExponentDigits:
                emitRightAligned(p, s.digits[ExponentDigits], d.exponent, false, out);
                break;
            case Numerator:
                if (d.zeroFraction) {
                    if (p.placeholder == '?') out.push_back(' ');
                } else {
                    emitRightAligned(p, s.digits[Numerator], d.numerator, false, out);
                }
                break;
            case Decimal:
                // Shown digits stop at lastDecimal, so trailing zeros under "#" vanish and under
                // "?" become spaces.
                if (static_cast<int>(p.index) <= d.lastDecimal)
                    out.push_back(d.decimals[p.index]);
                else if (p.placeholder == '?')
                    out.push_back(' ');
                else if (p.placeholder == '0')
                    out.push_back('0');
                break;
            case Denominator:
                if (!d.zeroFraction && p.index < d.denominator.size()) {
                    // the last placeholder takes what the others left
                    if (p.index + 1 == s.digits[Denominator])
                        out.append(d.denominator, p.index, std::string::npos);
                    else
                        out.push_back(d.denominator[p.index]);
                } else if (p.placeholder == '?') {
                    out.push_back(' ');
                }
                break;
            default:
                break;
            }
            break;
        case Part::Exponent:
            out.append(s.textOf(p));
            // The sign always follows the exponent letter: "-" for a negative exponent, "+" only
            // when the code wrote "E+".
            if (d.exponentNegative)
                out.push_back('-');
            else if (s.exponentPlus)
                out.push_back('+');
            break;
        case Part::Slash:
            if (!d.zeroFraction)
                out.push_back('/');
            else if (s.fractionSpaces)
                out.push_back(' ');
            break;
        case Part::FixedDenominator:
            if (!d.zeroFraction) out.append(s.textOf(p));
            break;
        default:
            break;
        }
    }
}

// The closest fraction to f (0 <= f < 1) whose denominator is at most maxDenominator.
void closestFraction(double f, int64_t maxDenominator, int64_t& num, int64_t& den) {
    // Walks the continued fraction of f, holding the last two convergents p0/q0 and p1/q1, seeded
    // 0/1 and 1/0. When the next term would push the denominator past the limit, the largest
    // allowed semiconvergent replaces the convergent only if it is closer. Traced for 0.3333 and
    // limit 9: terms 0 and 3 give 1/3, the next term 3333 exceeds (9 - 1) / 3 = 2, and 2/7 is
    // farther off, so 1/3 stands. An f of 0 stops at once with 0/1.
    int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double x = f;
    for (int step = 0; step < 64; ++step) {
        double a = std::floor(x);
        if (q1 != 0 && a > static_cast<double>((maxDenominator - q0) / q1)) {
            int64_t k = (maxDenominator - q0) / q1;
            int64_t ps = p0 + k * p1, qs = q0 + k * q1;
            if (qs > 0 && std::fabs(f - static_cast<double>(ps) / static_cast<double>(qs)) <
                              std::fabs(f - static_cast<double>(p1) / static_cast<double>(q1))) {
                p1 = ps;
                q1 = qs;
            }
            break;
        }
        auto ai = static_cast<int64_t>(a);
        int64_t p2 = ai * p1 + p0, q2 = ai * q1 + q0;
        p0 = p1, q0 = q1, p1 = p2, q1 = q2;
        double rest = x - a;
        if (rest <= 0) break;
        x = 1 / rest;
        if (!std::isfinite(x)) break;
    }
    num = p1;
    den = q1;
}

// Renders x >= 0 through a number, scientific or fraction section; returns whether a shown
// digit is not zero.
bool renderNumber(const FormatSection& s, double x, std::string& out) {
    Digits d;
    bool nonZero = false;
    // Percent and thousands scale the double itself, as spreadsheet programs do.
    if (s.percent) x *= 100;
    // The loop stops at zero, and each pass divides the double itself by 1000.
    for (int32_t k = 0; k < s.scale && x != 0; ++k)
        x /= 1000;
    if (!std::isfinite(x)) { // a percentage beyond the largest double
        out.append("#NUM!");
        return false;
    }
    DecimalNumber dec = decimalOf(x);
    const int decimals = static_cast<int>(s.digits[Decimal]);
    // Traced for 12345 through "0.00E+00": digits 12345 with point 5 give lead 4, step 1 and
    // exponent 4, leaving 1.2345, which rounds to 1.23 and prints as "1.23E+04". Through
    // "##0.0E+0" the step is 3, so the exponent is 3 and the mantissa 12.3.
    if (s.kind == SectionKind::Scientific) {
        const int step = s.digits[Integer] > 1 ? static_cast<int>(s.digits[Integer]) : 1;
        int exponent = 0;
        if (dec.count > 0) {
            auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
            int lead = dec.point - 1;
            exponent = floorDiv(lead, step) * step;
            dec.point -= exponent;
            roundShown(dec, decimals);
            // Traced: 9.996 at two decimals rounds to 10.00, whose leading place no longer
            // matches, so the exponent is recomputed as 1 and the output reads 1.00E+01.
            if (dec.count > 0 && dec.point - 1 + exponent != lead) { // rounded up to a new power
                lead = dec.point - 1 + exponent;
                dec.point += exponent;
                exponent = floorDiv(lead, step) * step;
                dec.point -= exponent;
            }
            // A value that rounds to nothing shows exponent 0 rather than its own power.
            if (dec.count == 0) exponent = 0;
        }
        d.exponentNegative = exponent < 0;
        if (exponent != 0) appendUnsigned(d.exponent, static_cast<uint64_t>(std::abs(exponent)));
        integerDigits(dec, d.integer);
        decimalDigits(dec, decimals, d.decimals);
        nonZero = dec.count > 0;
    } else if (s.kind == SectionKind::Fraction) {
        // Traced for 2.75 through "# ?/?": whole 2 and f 0.75; one denominator placeholder allows
        // up to 9, closestFraction gives 3/4, and the output is "2 3/4". Through "?/?", without an
        // integer placeholder, the numerator carries the whole part, 2 × 4 + 3 = 11, giving
        // "11/4".
        double whole = std::floor(x);
        double f = x - whole;
        int64_t num = 0, den = 1;
        // Traced with "?/4": 0.125 gives ceil(0.5 - 0.5) = 0, so 0/4, and 0.99 gives ceil(3.46) =
        // 4, a numerator equal to the denominator.
        if (s.fixedDenominator > 0) {
            den = s.fixedDenominator;
            // the nearest numerator, the lower one of two as near
            num = static_cast<int64_t>(std::ceil(f * static_cast<double>(den) - 0.5));
        } else {
            uint32_t places = std::min<uint32_t>(s.digits[Denominator], 9);
            int64_t maxDen = 1;
            for (uint32_t k = 0; k < places; ++k)
                maxDen *= 10;
            closestFraction(f, std::max<int64_t>(maxDen - 1, 1), num, den);
        }
        // A fraction that rounds up to a whole, as 0.99 to 1/1, carries into the whole number;
        // with a written denominator the carry happens only when a whole number is shown, so 0.99
        // through "?/4" stays 4/4.
        if (num >= den && s.fixedDenominator == 0) {
            whole += 1;
            num = 0;
            den = 1;
        } else if (num >= den && s.digits[Integer] > 0) {
            whole += 1;
            num = 0;
        }
        // With a whole-number part, a zero numerator marks the fraction as absent, and a value
        // that comes to 0 overall still prints "0" rather than nothing.
        if (s.digits[Integer] > 0) {
            d.zeroFraction = num == 0;
            DecimalNumber w = decimalOf(whole);
            roundShown(w, 0);
            integerDigits(w, d.integer);
            if (whole == 0 && num == 0) d.integer = "0";
            appendUnsigned(d.numerator, static_cast<uint64_t>(num));
        } else {
            const double numerator = whole * static_cast<double>(den) + static_cast<double>(num);
            if (!std::isfinite(numerator)) { // beyond the largest double
                out.append("#NUM!");
                return false;
            }
            DecimalNumber w = decimalOf(numerator);
            roundShown(w, 0);
            integerDigits(w, d.numerator);
            if (d.numerator.empty()) d.numerator = "0";
        }
        appendUnsigned(d.denominator, static_cast<uint64_t>(den));
        // nonZero decides the minus sign, so -0.01 through "# ?/?", which rounds to 0, shows no
        // sign.
        nonZero = whole > 0 || num > 0;
    } else {
        roundShown(dec, decimals);
        integerDigits(dec, d.integer);
        decimalDigits(dec, decimals, d.decimals);
        nonZero = dec.count > 0;
    }
    // Trailing zeros under "#" or "?" are dropped, stopping at the first "0" placeholder from the
    // right: 1.5 through "0.0#" leaves last at 0 and prints "1.5".
    int last = decimals - 1;
    while (last >= 0 && d.decimals[static_cast<size_t>(last)] == '0' &&
           s.decimalPlaceholders[static_cast<size_t>(last)] != '0')
        --last;
    d.lastDecimal = last;
    emitNumber(s, d, out);
    return nonZero;
}

// ---- rendering of dates and times

constexpr std::string_view monthNames[] = {"January",   "February", "March",    "April",
                                           "May",       "June",     "July",     "August",
                                           "September", "October",  "November", "December"};
constexpr std::string_view dayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                         "Thursday", "Friday", "Saturday"};

// Rounds toward negative infinity, so -3 / 7 gives -1; the weekday formulas need this for serials
// before the epoch.
int64_t floorDiv64(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

struct CalendarDate {
    int64_t year = 1900;
    int month = 1;
    int day = 1;
    int weekday = 0; // 0 = Sunday
};

// The calendar date of a serial's whole days as spreadsheet programs show it.
CalendarDate serialDate(int32_t days, bool date1904) {
    auto civil = [&](int32_t d) {
        CivilTime t = civilTime(serialSeconds(DateSerial{d, 0}, date1904));
        return CalendarDate{t.year, t.month, t.day};
    };
    CalendarDate c;
    if (date1904) {
        c = civil(days);
        // (days + 5) mod 7 with floor division keeps the weekday within 0 to 6 for negative
        // serials and makes serial 0 of the 1904 system a Friday.
        c.weekday = static_cast<int>((days + 5) - floorDiv64(int64_t{days} + 5, 7) * 7);
        return c;
    }
    // The 1900 system counts a 29 February 1900 (serial 60) and starts at 1900-01-00.
    if (days == 0)
        c = CalendarDate{1900, 1, 0};
    else if (days == 60)
        c = CalendarDate{1900, 2, 29};
    else if (days > 0 && days < 60)
        c = civil(days + 1);
    else
        c = civil(days);
    // (days + 6) mod 7 makes serial 1 a Sunday and serial 0 a Saturday in the 1900 system.
    c.weekday = static_cast<int>((int64_t{days} + 6) - floorDiv64(int64_t{days} + 6, 7) * 7);
    return c;
}

// The shown fields of a serial for one section.
struct TimeFields {
    CalendarDate date;
    int64_t hour = 0, minute = 0, second = 0; // elapsed parts hold their totals
    int64_t fraction = 0;                     // of the second, in 10^digits units
    int digits = 0;
    bool negative = false;
};

int64_t power10(int n) {
    int64_t p = 1;
    for (int k = 0; k < n; ++k)
        p *= 10;
    return p;
}

TimeFields timeFields(const FormatSection& s, double v, bool date1904) {
    TimeFields f;
    // Fractions of a second keep at most nine digits, and the first second-fraction's count
    // decides for every one in the section.
    f.digits = static_cast<int>(std::min<uint32_t>(s.fractionDigits, 9));
    int64_t days = 0, seconds = 0;
    if (s.elapsed()) {
        // Durations are rounded to the shown precision; beyond milliseconds nothing is kept.
        int digits = std::min(f.digits, 3);
        const int64_t unit = power10(digits);
        // Traced: 1.5 days through "[h]:mm:ss" is 129600 seconds, so the hours total 36 and
        // minutes and seconds wrap to 0, giving "36:00:00". With more than three fraction digits
        // the milliseconds are scaled up, so 1.25 seconds through "[s].0000" shows "1.2500".
        auto units =
            static_cast<int64_t>(roundHalfAway(std::fabs(v) * 86400.0 * static_cast<double>(unit)));
        // A duration that rounds to zero loses its sign.
        f.negative = v < 0 && units != 0;
        seconds = units / unit;
        f.fraction = (units % unit) * power10(f.digits - digits);
        days = seconds / 86400;
        f.hour = s.elapsedHours ? seconds / 3600 : seconds / 3600 % 24;
        f.minute = s.elapsedMinutes ? seconds / 60 : seconds / 60 % 60;
        f.second = s.elapsedSeconds ? seconds : seconds % 60;
        // days matter only when the section also shows a date.
        if (v < 0) days = -days;
    } else {
        double whole = std::floor(v);
        days = static_cast<int64_t>(whole);
        // A serial holds its time of day only to the precision its size leaves: round that
        // noise away first, so 11:30 stored a hair below still shows 11:30. A date alone is
        // taken to the millisecond; a date with a time by the size of its distance to
        // 1970-01-01, a time alone by its own size.
        int noise = 3;
        // Traced: a date with a time near serial 45000 lies 19431 days from 25569, and those five
        // integer digits leave noise 5, so seconds are rounded to 10^-5 first; a time alone below
        // one day keeps 9 decimals.
        if (s.clock) {
            double a = std::fabs(s.date ? v + (date1904 ? 1462 : 0) - 25569 : v);
            noise = a < 1 ? 9 : std::clamp(10 - static_cast<int>(std::ceil(std::log10(a))), 2, 9);
        }
        double scale = static_cast<double>(power10(noise));
        double raw = std::round((v - whole) * 86400.0 * scale) / scale;
        // The rounded time can reach a full day, which then counts as midnight of the next day.
        if (raw >= 86400) {
            ++days;
            raw = 0;
        }
        const double unit = static_cast<double>(power10(f.digits));
        // A date shown with a time that would round to midnight shows the next day.
        if (s.date && s.clock && std::floor(raw * unit + 0.5) >= 86400.0 * unit) {
            ++days;
            raw = 0;
        }
        // Traced with one fraction digit: 23:59:59.96 with a date rolls to the next day's
        // 00:00:00.0 above; without a date the fraction rounds to 10, is held at 9, and shows
        // 23:59:59.9.
        seconds = static_cast<int64_t>(std::floor(raw));
        auto fraction =
            static_cast<int64_t>(std::floor((raw - static_cast<double>(seconds)) * unit + 0.5));
        // The clock's seconds are cut, not rounded: a fraction never carries into them.
        f.fraction = std::min(fraction, power10(f.digits) - 1);
        f.hour = seconds / 3600;
        f.minute = seconds / 60 % 60;
        f.second = seconds % 60;
    }
    // render checks a date's magnitude against maxSerial before the narrowing to int32_t here.
    if (s.date) f.date = serialDate(static_cast<int32_t>(days), date1904);
    return f;
}

void renderDateTime(const FormatSection& s, const TimeFields& f, std::string& out) {
    // Reads only what timeFields filled: the month and weekday index the name tables, and day 0 of
    // the 1900 system prints as 0.
    const CalendarDate& c = f.date;
    for (const Piece& p : s.pieces) {
        switch (p.part) {
        case Part::Text:
            out.append(s.textOf(p));
            break;
        case Part::Year2:
            // Two-digit years use the magnitude, so year -45 prints "45"; four-digit years pad to
            // four and carry a leading minus.
            appendUnsigned(out, static_cast<uint64_t>((c.year < 0 ? -c.year : c.year) % 100), 2);
            break;
        case Part::Year4:
            if (c.year < 0) out.push_back('-');
            appendUnsigned(out, static_cast<uint64_t>(c.year < 0 ? -c.year : c.year), 4);
            break;
        case Part::Month:
            appendUnsigned(out, static_cast<uint64_t>(c.month));
            break;
        case Part::Month2:
            appendUnsigned(out, static_cast<uint64_t>(c.month), 2);
            break;
        case Part::MonthAbbr:
            out.append(monthNames[c.month - 1].substr(0, 3));
            break;
        case Part::MonthName:
            out.append(monthNames[c.month - 1]);
            break;
        case Part::MonthLetter:
            out.push_back(monthNames[c.month - 1][0]);
            break;
        case Part::Day:
            appendUnsigned(out, static_cast<uint64_t>(c.day));
            break;
        case Part::Day2:
            appendUnsigned(out, static_cast<uint64_t>(c.day), 2);
            break;
        case Part::DayAbbr:
            out.append(dayNames[c.weekday].substr(0, 3));
            break;
        case Part::DayName:
            out.append(dayNames[c.weekday]);
            break;
        case Part::Hour:
        case Part::Hour2: {
            int64_t h = f.hour;
            // A twelve-hour clock shows hours 0 and 12 as 12 and 13 as 1.
            if (s.twelveHour) h = h % 12 == 0 ? 12 : h % 12;
            appendUnsigned(out, static_cast<uint64_t>(h), p.part == Part::Hour2 ? 2 : 0);
            break;
        }
        case Part::Minute:
        case Part::Minute2:
            appendUnsigned(out, static_cast<uint64_t>(f.minute), p.part == Part::Minute2 ? 2 : 0);
            break;
        case Part::Second:
        case Part::Second2:
            appendUnsigned(out, static_cast<uint64_t>(f.second), p.part == Part::Second2 ? 2 : 0);
            break;
        case Part::SecondFraction: {
            out.push_back('.');
            std::string digits;
            // The fraction is padded to the section's digit count, then cut or zero-filled to this
            // piece's own count: with two section digits, a later ".0000" shows those two digits
            // and two zeros.
            if (f.digits > 0) appendUnsigned(digits, static_cast<uint64_t>(f.fraction), f.digits);
            for (uint32_t k = 0; k < p.index; ++k)
                out.push_back(k < digits.size() ? digits[k] : '0');
            break;
        }
        case Part::ElapsedHours:
            appendUnsigned(out, static_cast<uint64_t>(f.hour),
                           static_cast<int>(std::min(p.index, 20u)));
            break;
        case Part::ElapsedMinutes:
            appendUnsigned(out, static_cast<uint64_t>(f.minute),
                           static_cast<int>(std::min(p.index, 20u)));
            break;
        case Part::ElapsedSeconds:
            appendUnsigned(out, static_cast<uint64_t>(f.second),
                           static_cast<int>(std::min(p.index, 20u)));
            break;
        case Part::AmPm:
            // The morning is hour % 24 below 12; AP takes the first written letter for the morning
            // and the last for the afternoon, so "a/p" shows "a" or "p".
            out.append(f.hour % 24 < 12 ? "AM" : "PM");
            break;
        case Part::AP: {
            std::string_view written = s.textOf(p);
            out.push_back(f.hour % 24 < 12 ? written.front() : written.back());
            break;
        }
        default:
            break;
        }
    }
}

// Beyond this many days a serial is no date any calendar shows.
constexpr double maxSerial = 2147483647;

bool holds(const FormatSection& s, double v) {
    // A section without a condition accepts any value.
    switch (s.op) {
    case Op::Lt:
        return v < s.limit;
    case Op::Le:
        return v <= s.limit;
    case Op::Gt:
        return v > s.limit;
    case Op::Ge:
        return v >= s.limit;
    case Op::Eq:
        return v == s.limit;
    case Op::Ne:
        return v != s.limit;
    case Op::None:
        return true;
    }
    return true;
}

// A condition that picks negative numbers, whose section shows them without a sign.
bool negativeCondition(const FormatSection& s) {
    // "[<0]" and "[<=0]" count; "[<-1]" does not, so as the first section it keeps the minus.
    return (s.op == Op::Lt || s.op == Op::Le) && s.limit == 0;
}

} // namespace

DisplayFormat::DisplayFormat() : DisplayFormat("General") {}

// Sections are parsed until four exist or no ";" remains, so text after a fourth ";" is never
// read. A code that yields one section with no pieces and no condition, such as "" or "[Red]", is
// rebuilt as General.
DisplayFormat::DisplayFormat(std::string_view code) {
    FormatScanner scanner(code);
    std::vector<FormatToken> tokens;
    FormatToken token;
    // A fifth section and beyond mean nothing to any spreadsheet program.
    do {
        tokens.clear();
        while (scanner.next(token))
            tokens.push_back(token);
        sections_.push_back(parseSection(tokens));
    } while (sections_.size() < 4 && scanner.nextSection());
    if (sections_.size() == 1 && sections_[0].pieces.empty() && sections_[0].op == Op::None) {
        sections_.clear();
        tokens.clear();
        FormatScanner general("General");
        while (general.next(token))
            tokens.push_back(token);
        sections_.push_back(parseSection(tokens));
    }
}

DisplayFormat::~DisplayFormat() = default;
DisplayFormat::DisplayFormat(const DisplayFormat&) = default;
DisplayFormat::DisplayFormat(DisplayFormat&&) noexcept = default;
DisplayFormat& DisplayFormat::operator=(const DisplayFormat&) = default;
DisplayFormat& DisplayFormat::operator=(DisplayFormat&&) noexcept = default;

bool DisplayFormat::isGeneral() const {
    // True only for a lone General section with no text around the word and no condition.
    return sections_.size() == 1 && sections_[0].kind == SectionKind::General &&
           sections_[0].pieces.size() == 1 && sections_[0].op == Op::None;
}

void DisplayFormat::render(double value, bool date1904, std::string& out) const {
    if (!std::isfinite(value)) {
        out.append("#NUM!");
        return;
    }
    if (value == 0) value = 0; // no negative zero
    // The sections that serve numbers: a fourth serves text only.
    const size_t count = std::min<size_t>(sections_.size(), 3);
    const FormatSection* chosen = nullptr;
    bool dropSign = false;
    // Only the first two sections' conditions steer the choice; a third section's condition is
    // never tested.
    const bool conditions =
        sections_[0].op != Op::None || (count > 1 && sections_[1].op != Op::None);
    if (!conditions) {
        // One section serves every value; with two, the first takes zero and positives and the
        // second negatives; with three, zero goes to the third. Traced: -5 through "0;(0);-" picks
        // "(0)" and drops the sign.
        if (count == 1 || value > 0 || (count == 2 && value == 0)) {
            chosen = &sections_[0];
        } else if (value < 0) {
            chosen = &sections_[1];
            dropSign = true;
        } else {
            chosen = &sections_[2];
        }
    } else if (sections_[0].op != Op::None) {
        if (holds(sections_[0], value)) {
            chosen = &sections_[0];
            dropSign = negativeCondition(sections_[0]);
        } else if (count >= 2 && sections_[1].op != Op::None) {
            if (holds(sections_[1], value)) {
                chosen = &sections_[1];
                dropSign = negativeCondition(sections_[1]);
            } else if (count == 3) {
                chosen = &sections_[2];
                dropSign = true;
            }
        } else if (count == 2 || (count == 3 && value < 0)) {
            // Without a condition of its own the second section takes the negative numbers
            // (everything else when there is no third).
            chosen = &sections_[1];
            dropSign = true;
        } else if (count == 3) {
            chosen = &sections_[2];
        }
    } else if (holds(sections_[1], value)) { // only the second has a condition
        chosen = &sections_[1];
        dropSign = negativeCondition(sections_[1]);
    } else {
        chosen = &sections_[0];
    }
    // Only the first section shows a minus sign.
    if (chosen && chosen != &sections_[0]) dropSign = true;
    const size_t start = out.size();
    double x = std::fabs(value);
    bool nonZero = false;
    // A missing, General or Text section prints the magnitude in General form, and nonZero lets
    // the sign through below for a nonzero value.
    if (!chosen || chosen->kind == SectionKind::General || chosen->kind == SectionKind::Text) {
        if (chosen && chosen->kind == SectionKind::General) {
            for (const Piece& p : chosen->pieces) {
                if (p.part == Part::Text)
                    out.append(chosen->textOf(p));
                else if (p.part == Part::General)
                    renderGeneral(x, out);
            }
        } else {
            renderGeneral(x, out);
        }
        nonZero = x != 0;
    } else if (chosen->kind == SectionKind::DateTime) {
        // A clock time alone needs no calendar, only the day's fraction.
        if (!(x < (chosen->date || chosen->elapsed() ? maxSerial : 1e15))) {
            renderGeneral(x, out);
            nonZero = true;
        } else {
            // A sign-dropping section gets the magnitude and the first section the signed value;
            // only elapsed parts mark a negative, so -0.5 through a lone "h:mm" shows "12:00".
            TimeFields f = timeFields(*chosen, dropSign ? x : value, date1904);
            renderDateTime(*chosen, f, out);
            nonZero = f.negative;
            if (dropSign) nonZero = false;
            // The minus goes before everything written for this value, at start, and the return
            // skips the sign step at the end.
            if (nonZero) out.insert(start, 1, '-');
            return;
        }
    } else if (chosen->kind == SectionKind::Literal) {
        // A literal section shows its text only, and nonZero stays false, so no minus is added.
        for (const Piece& p : chosen->pieces)
            out.append(chosen->textOf(p));
    } else {
        nonZero = renderNumber(*chosen, x, out);
    }
    // The minus needs a shown nonzero digit: -0.001 through "0.00" prints "0.00".
    if (value < 0 && !dropSign && nonZero) out.insert(start, 1, '-');
}

std::string DisplayFormat::render(double value, bool date1904) const {
    std::string out;
    render(value, date1904, out);
    return out;
}

void DisplayFormat::renderText(std::string_view text, std::string& out) const {
    // Only a fourth section or a lone Text section formats text, so a lone "0" code returns the
    // text unchanged; each "@" repeats the text, so "@ @" shows it twice.
    const FormatSection* s = nullptr;
    if (sections_.size() >= 4)
        s = &sections_[3];
    else if (sections_.size() == 1 && sections_[0].kind == SectionKind::Text)
        s = &sections_[0];
    if (!s) {
        out.append(text);
        return;
    }
    for (const Piece& p : s->pieces) {
        if (p.part == Part::Text)
            out.append(s->textOf(p));
        else if (p.part == Part::TextValue)
            out.append(text);
    }
}

void renderGeneral(double value, std::string& out) {
    // Keeps at most 15 significant digits. Exponents from -9 to 14 print in fixed form, 0.000123
    // as "0.000123"; others print in scientific form with at least two exponent digits, 1e-10 as
    // "1E-10" and 123456789012345678 as "1.23456789012346E+17".
    if (!std::isfinite(value)) {
        out.append("#NUM!");
        return;
    }
    if (value < 0) out.push_back('-');
    DecimalNumber d = decimalOf(std::fabs(value));
    roundAt(d, 15 - d.point);
    if (d.count == 0) {
        // Only a zero or negative zero reaches this point; a minus already written is taken back
        // so it prints "0".
        if (value < 0) out.pop_back();
        out.push_back('0');
        return;
    }
    const int exponent = d.point - 1;
    if (exponent >= -9 && exponent < 15) {
        if (d.point <= 0) {
            out.append("0.");
            out.append(static_cast<size_t>(-d.point), '0');
            out.append(d.digits, static_cast<size_t>(d.count));
        } else {
            for (int i = 0; i < d.point; ++i)
                out.push_back(i < d.count ? d.digits[i] : '0');
            if (d.count > d.point) {
                out.push_back('.');
                out.append(d.digits + d.point, static_cast<size_t>(d.count - d.point));
            }
        }
        return;
    }
    out.push_back(d.digits[0]);
    if (d.count > 1) {
        out.push_back('.');
        out.append(d.digits + 1, static_cast<size_t>(d.count - 1));
    }
    out.push_back('E');
    out.push_back(exponent < 0 ? '-' : '+');
    appendUnsigned(out, static_cast<uint64_t>(std::abs(exponent)), 2);
}

namespace {

// The built-in formats as a spreadsheet program in an English (United States) locale shows
// them; the East Asian dates as ISO dates, their times and numbers as the matching codes.
constexpr std::pair<std::string_view, std::string_view> builtinDisplayCodes[] = {
    {"0", "General"},
    {"1", "0"},
    {"2", "0.00"},
    {"3", "#,##0"},
    {"4", "#,##0.00"},
    {"5", "\"$\"#,##0_);(\"$\"#,##0)"},
    {"6", "\"$\"#,##0_);[Red](\"$\"#,##0)"},
    {"7", "\"$\"#,##0.00_);(\"$\"#,##0.00)"},
    {"8", "\"$\"#,##0.00_);[Red](\"$\"#,##0.00)"},
    {"9", "0%"},
    {"10", "0.00%"},
    {"11", "0.00E+00"},
    {"12", "# ?/?"},
    {"13", "# ?\?/??"},
    {"14", "m/d/yyyy"},
    {"15", "d-mmm-yy"},
    {"16", "d-mmm"},
    {"17", "mmm-yy"},
    {"18", "h:mm AM/PM"},
    {"19", "h:mm:ss AM/PM"},
    {"20", "h:mm"},
    {"21", "h:mm:ss"},
    {"22", "m/d/yyyy h:mm"},
    {"27", "yyyy-mm-dd"},
    {"28", "yyyy-mm-dd"},
    {"29", "yyyy-mm-dd"},
    {"30", "yyyy-mm-dd"},
    {"31", "yyyy-mm-dd"},
    {"32", "h:mm:ss"},
    {"33", "h:mm:ss"},
    {"34", "h:mm:ss"},
    {"35", "h:mm:ss"},
    {"36", "yyyy-mm-dd"},
    {"37", "#,##0_);(#,##0)"},
    {"38", "#,##0_);[Red](#,##0)"},
    {"39", "#,##0.00_);(#,##0.00)"},
    {"40", "#,##0.00_);[Red](#,##0.00)"},
    {"41", "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)"},
    {"42", "_(\"$\"* #,##0_);_(\"$\"* (#,##0);_(\"$\"* \"-\"_);_(@_)"},
    {"43", "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)"},
    {"44", "_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00);_(\"$\"* \"-\"??_);_(@_)"},
    {"45", "mm:ss"},
    {"46", "[h]:mm:ss"},
    {"47", "mm:ss.0"},
    {"48", "##0.0E+0"},
    {"49", "@"},
    {"50", "yyyy-mm-dd"},
    {"51", "yyyy-mm-dd"},
    {"52", "yyyy-mm-dd"},
    {"53", "yyyy-mm-dd"},
    {"54", "yyyy-mm-dd"},
    {"55", "yyyy-mm-dd"},
    {"56", "yyyy-mm-dd"},
    {"57", "yyyy-mm-dd"},
    {"58", "yyyy-mm-dd"},
    {"59", "0"},
    {"60", "0.00"},
    {"61", "#,##0"},
    {"62", "#,##0.00"},
    {"63", "\"$\"#,##0_);(\"$\"#,##0)"},
    {"64", "\"$\"#,##0_);[Red](\"$\"#,##0)"},
    {"65", "\"$\"#,##0.00_);(\"$\"#,##0.00)"},
    {"66", "\"$\"#,##0.00_);[Red](\"$\"#,##0.00)"},
    {"67", "0%"},
    {"68", "0.00%"},
    {"69", "# ?/?"},
    {"70", "# ?\?/??"},
    {"71", "yyyy-mm-dd"},
    {"72", "yyyy-mm-dd"},
    {"73", "d-mmm-yy"},
    {"74", "d-mmm"},
    {"75", "mmm-yy"},
    {"76", "h:mm"},
    {"77", "h:mm:ss"},
    {"78", "yyyy-mm-dd h:mm"},
    {"79", "mm:ss"},
    {"80", "[h]:mm:ss"},
    {"81", "mm:ss.0"},
};

} // namespace

std::string_view builtinDisplayCode(std::string_view id) {
    for (const auto& [key, code] : builtinDisplayCodes)
        if (key == id) return code;
    return {};
}

} // namespace ledgerine::xlsx
