/*
 * Parses integers, floats and booleans from text, raising ValueError when the text is not valid.
 * Integers go through scanInteger, which accepts a sign and underscores after digits and checks
 * the 64-bit range digit by digit. parseInteger needs the whole text to be the number,
 * parseIntegerPrefix only a leading part, and both narrow the result to 32 bits with a range
 * error. Floats must pass isDecimalFloat before from_chars converts them, apart from nan and inf,
 * which are accepted in any case.
 */
#include "base/text_rules.h"

#include "base/ascii.h"
#include "errors/errors.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace ledgerine::base {
namespace {

using errors::rangeError;
using errors::ValueError;

// Reads sign, digits and digit-following underscores from pos. Returns bytes used (0 when no
// digit is there). The magnitude may reach 2^63 - 1, or 2^63 for a negative number; beyond
// that the text is out of range.
size_t scanInteger(std::string_view text, size_t pos, int64_t& out) {
    const size_t n = text.size();
    size_t i = pos;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= n || !isDigit(text[i])) return 0;
    // For a positive number the limit is 9223372036854775807, so lastTens is 922337203685477580
    // and lastDigit is 7; a negative number allows 8 as its last digit.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    const uint64_t lastTens = limit / 10;
    const unsigned lastDigit = static_cast<unsigned>(limit % 10);
    uint64_t acc = 0;
    while (i < n) {
        char c = text[i];
        if (isDigit(c)) {
            auto d = static_cast<unsigned>(c - '0');
            // Checked before multiplying, so acc never wraps: an acc above lastTens, or equal to
            // it with a larger digit, would pass the limit.
            if (acc >= lastTens && (acc > lastTens || d > lastDigit))
                throw ValueError("Parsed integer outside of valid range");
            acc = acc * 10 + d;
            ++i;
        } else if (c == '_' && isDigit(text[i - 1])) {
            ++i;
        } else {
            break;
        }
    }
    // Modular: a magnitude of 2^63 becomes INT64_MIN.
    out = static_cast<int64_t>(negative ? 0 - acc : acc);
    return i - pos;
}

int32_t narrow(int64_t v) {
    if (v < INT32_MIN || v > INT32_MAX) throw rangeError(v, INT32_MIN, INT32_MAX);
    return static_cast<int32_t>(v);
}

// [digits] ["." [digits]] with at least one digit, then [("e"|"E") [sign] digits].
bool isDecimalFloat(std::string_view s) {
    size_t i = 0, digits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == s.size();
}

} // namespace

int32_t parseInteger(std::string_view text) {
    int64_t v = 0;
    size_t used = scanInteger(text, 0, v);
    // Both a text without digits and one with bytes left over are invalid, such as "+" or "12a".
    if (used == 0 || used != text.size()) throw ValueError("invalid integer: " + std::string(text));
    return narrow(v);
}

size_t parseIntegerPrefix(std::string_view text, size_t pos, int32_t& value) {
    int64_t v = 0;
    size_t used = scanInteger(text, pos, v);
    // value is left unchanged when no digit is there; a number outside 32 bits still raises after
    // its bytes were scanned.
    if (used > 0) value = narrow(v);
    return used;
}

double parseFloat(std::string_view text) {
    std::string_view body = text;
    bool negative = false;
    // The sign is removed first, so "-inf" and "-nan" are accepted and isDecimalFloat never sees a
    // sign.
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    double v = 0;
    if (equalsIgnoringCase(body, "nan")) {
        v = std::nan("");
    } else if (equalsIgnoringCase(body, "inf")) {
        v = HUGE_VAL;
    } else if (isDecimalFloat(body)) {
        auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
        if (ec == std::errc::result_out_of_range) {
            // from_chars leaves v alone; strtod gives the nearest value (inf or 0).
            v = std::strtod(std::string(body).c_str(), nullptr);
        } else if (ec != std::errc() || ptr != body.data() + body.size()) {
            throw ValueError("invalid float: " + std::string(text));
        }
    } else {
        throw ValueError("invalid float: " + std::string(text));
    }
    // Negating after conversion also gives -0.0 for "-0".
    return negative ? -v : v;
}

bool parseBoolean(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    // Underscores are dropped and letters lowered before matching, so "Y_E_S" and "TRUE" are true;
    // the empty text matches no word and raises.
    for (char c : text)
        if (c != '_') s.push_back(lowerAscii(c));
    if (s == "y" || s == "yes" || s == "true" || s == "1" || s == "on") return true;
    if (s == "n" || s == "no" || s == "false" || s == "0" || s == "off") return false;
    throw ValueError("cannot interpret as a bool: " + std::string(text));
}

} // namespace ledgerine::base
