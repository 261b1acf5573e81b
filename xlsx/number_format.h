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
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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

} // namespace ledgerine::xlsx
