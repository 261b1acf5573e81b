// How the reader writes date, time and number cells, beyond their stored form: a date pattern
// and a time pattern (a strftime subset), and the number form. The defaults give exactly the
// stored-form output: "%Y-%m-%dT%H:%M:%S%z" for dates, "%H:%M:%S" for times, numbers as
// stored. A pattern is parsed once (per batch) and then applied to every cell.
//
// Pattern codes: %Y the year (at least four digits; "-" before a year below 0, "+" before one
// above 9999), %m %d %H %M %S two digits each, %z the UTC offset as +HH:MM or -HH:MM, %% one
// "%". Every other byte is written as it is. A time pattern takes %H %M %S and %% only.
// Raises nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ledgerine::xlsx {

// A local date and time with its offset east of UTC in seconds.
struct DateFields {
    int64_t year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int32_t offset = 0;
};

class DatePattern {
public:
    enum class Scope { Date, Time };

    // The compiled pattern, or nullopt when text holds a "%" sequence that scope does not
    // know (or a lone "%" at the end). Any text, the empty one included, is otherwise a
    // pattern.
    static std::optional<DatePattern> parse(std::string_view text, Scope scope);
    static const DatePattern& defaultDate();
    static const DatePattern& defaultTime();

    // Appends the text of fields to out.
    void format(const DateFields& fields, std::string& out) const;
    const std::string& text() const { return text_; }

private:
    enum class Code : uint8_t { Literal, Year, Month, Day, Hour, Minute, Second, Offset };
    struct Piece {
        Code code;
        uint32_t start = 0; // a literal's bytes in literals_
        uint32_t length = 0;
    };
    std::string text_;
    std::string literals_;
    std::vector<Piece> pieces_;
};

enum class NumberForm { Stored, Shortest };

struct CellForms {
    DatePattern date = DatePattern::defaultDate();
    DatePattern time = DatePattern::defaultTime();
    NumberForm numbers = NumberForm::Stored;
};

// The shortest text that reads back as the same double as stored, for a stored text that holds
// a decimal point or an exponent and reads entirely as a finite number ("-", digits, ".",
// digits, "e" or "E", sign, digits). A text without an exponent gets plain digits
// (0.10299999999999999 -> 0.103); one with an exponent keeps the exponent's letter, its "+"
// and its digit count (1.0000000000000001E-3 -> 1E-3). False, out untouched, when stored
// qualifies not or is already as short.
bool shortestNumber(std::string_view stored, std::string& out);

} // namespace ledgerine::xlsx
