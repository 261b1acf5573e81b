// Number format codes (such as #,##0.00;[Red](#,##0.00) or [$-409]mmmm d, yyyy) read token by
// token, section by section. Sections are separated by ";" outside quotes and brackets. Tokens
// are views into the code: double-quoted text and the character after "\" (literal text), the
// "_x" and "*x" pairs, bracketed parts (elapsed-time parts, conditions, locale and currency
// tags, colours and other modifiers), runs of one date or time letter, AM/PM and A/P, digit
// placeholders, and single characters whose role depends on their neighbours.
//
// Never fails and raises nothing: an unterminated quote or bracket runs to the end of the code;
// a "\", "_" or "*" at the very end stands for nothing. A "character" is one UTF-8 sequence (one
// byte when the bytes are not well formed).
//
// DisplayFormat parses a code once into its sections and renders values with it as a
// spreadsheet program shows them in an English (United States) locale; see there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ledgerine::xlsx {

enum class FormatTokenKind : uint8_t {
    Literal,   // shown as it stands: quoted text (without its quotes) or the character after "\"
    Pad,       // "_x": a space as wide as x; the text is x
    Fill,      // "*x": x repeated to fill the cell; the text is x
    Elapsed,   // [h] [hh] [m] [mm] [s] [ss], any case: the text is the letters
    Condition, // [>=100], [<0]: the text is what the brackets hold
    Locale,    // [$€-407], [$-409], [$USD]: the text is what the brackets hold
    Bracket,   // any other bracketed part ([Red], [Color10], [DBNum1]): what the brackets hold
    DateTime,  // a run of one of the letters y m d h s, any case ("yyyy", "MM")
    AmPm,      // AM/PM or A/P, any case, as written
    Digit,     // one digit placeholder: 0 # ?
    Other,     // one character with no fixed role: . , % / E + - @ $ space, other letters...
};

struct FormatToken {
    FormatTokenKind kind = FormatTokenKind::Other;
    std::string_view text; // into the code
};

// A pull reader over one code (which must outlive it). Starts in the first section; a code
// has one section more than it has separators, so "" has one empty section and ";" two.
class FormatScanner {
public:
    explicit FormatScanner(std::string_view code) : code_(code) {}

    // The next token of the current section; false at the section's end.
    bool next(FormatToken& token);
    // Passes over the rest of the current section and enters the next one; false when the
    // current section was the last.
    bool nextSection();

private:
    std::string_view code_;
    size_t pos_ = 0;
};

// A number format code parsed once, rendering many values as a spreadsheet program shows them.
//
// Sections: one section serves every number; with two, the second serves negative numbers; with
// three, the third serves zero; a fourth serves text. Conditions ([>=100], [<0]) choose sections
// instead: the first whose condition holds; a second without one takes the negative numbers
// when a third follows, else all the rest; a number no section takes is shown in General. Only
// the first section shows a minus sign, and not when its condition picks negative numbers
// ([<0], [<=0]), nor for a number whose shown digits are all zero. Colours and other bracketed
// modifiers are ignored; locale tags give their currency text ([$€-407] gives €, [$-409] nothing),
// never another locale's conventions; [$-F800] and [$-F400] (the system's long date and time) show
// as "dddd, mmmm d, yyyy" and "h:mm:ss AM/PM". Literal text, "\x", "$ - + / ( ) : ! ^ & ' ~ { } <
// > =" and the space stand for themselves, "_x" for one space, "*x" for nothing.
//
// Numbers: 0 # ? placeholders (? shows a space where 0 shows a zero and # nothing; trailing
// zeros of the decimals likewise), the decimal point (left out when no decimal is shown), the
// thousands separator, a trailing comma per division by 1000, % (times 100), scientific
// E+ E- e+ e- (a mantissa of several integer placeholders keeps the exponent a multiple of
// their count), fractions (# ?/?, ?/?, fixed denominators such as ?/8; the closest fraction
// whose denominator has at most as many digits as its placeholders) and General, also inside
// literal text. Digits come from the shortest decimal form that reads back as the value (the
// number as written), rounded half away from zero to the shown precision, never more than 15
// significant digits: 1.005 under "0.00" shows 1.01 (its double lies just below 1.005) and
// 12345678901234567890 under "0" shows 12345678901234600000.
//
// Dates and times, from a serial of the 1900 system (serial 60 is 1900-02-29 and 0 is
// 1900-01-00, as spreadsheet programs show them; negative serials count back from 1899-12-30) or
// of the 1904 system: y and yy (two-digit year), yyy and more (four digits), m mm mmm mmmm mmmmm,
// d dd ddd dddd, h hh, m and mm after an hour or before seconds as minutes, s ss, fractional
// seconds .0 .00 .000, AM/PM and A/P (12-hour clock), the elapsed parts [h] [m] [s], English
// month and day names. A clock time shows the time of day as a clock does, the seconds cut, not
// rounded (23:59:59.6 shows 23:59:59), unless a date is shown with it and the time would round
// to midnight, which shows the next day; elapsed parts are rounded to the shown precision.
// Serials of 2^31 days and more either side of the epoch are shown in General (a time of day
// alone from 1E+15).
//
// Raises nothing (but std::bad_alloc). The output is bounded by the code's length plus a few
// hundred bytes per part.
struct FormatSection; // one parsed section (number_format.cpp)

class DisplayFormat {
public:
    // General.
    DisplayFormat();
    explicit DisplayFormat(std::string_view code);
    ~DisplayFormat();
    DisplayFormat(const DisplayFormat&);
    DisplayFormat(DisplayFormat&&) noexcept;
    DisplayFormat& operator=(const DisplayFormat&);
    DisplayFormat& operator=(DisplayFormat&&) noexcept;

    // Appends the text of a number (a serial for date and time sections) to out; a value that
    // is not finite, or becomes so as a percentage or a fraction's numerator, gives "#NUM!".
    void render(double value, bool date1904, std::string& out) const;
    std::string render(double value, bool date1904 = false) const;
    // Appends the text of a text value through the text section (the fourth, or a lone section
    // holding "@"); the text as it is when there is none.
    void renderText(std::string_view text, std::string& out) const;

    // Whether the code is General itself (every number shown in General).
    bool isGeneral() const;

private:
    std::vector<FormatSection> sections_;
};

// The number in General: rounded to 15 significant digits, no trailing zeros, plain from 1E-9
// up to below 1E+15, scientific otherwise (1.23456789012345E+15, 1E-10).
void renderGeneral(double value, std::string& out);

// The code a built-in format id shows with in an English (United States) locale ("14" gives
// "m/d/yyyy", "44" the dollar accounting format); the East Asian date ids give "yyyy-mm-dd" and
// their time ids time codes. Empty for an id without one (General).
std::string_view builtinDisplayCode(std::string_view id);

} // namespace ledgerine::xlsx
