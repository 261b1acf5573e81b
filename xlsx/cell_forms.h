// How the reader writes date, time and number cells: a date pattern and a time pattern (a
// strftime subset), and the number form. The defaults, "%Y-%m-%dT%H:%M:%S%z" for dates,
// "%H:%M:%S" for times and numbers as stored, give exactly what the date and time rules write
// by themselves. A pattern is parsed once (per batch) and then applied to every cell.
//
// Pattern codes: %Y the year (at least four digits; "-" before a year below 0, "+" before one
// above 9999), %m %d %H %M %S two digits each, %z the UTC offset as +HH:MM or -HH:MM, %% one
// "%". Every other byte is written as it is. A time pattern takes %H %M %S and %% only.
// Raises nothing but what the date and time rules raise.
#pragma once

#include "xlsx/date_time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ledgerine::xlsx {

class DatePattern {
public:
    enum class Scope { Date, Time };

    // The compiled pattern, or nullopt when text holds a "%" sequence that scope does not
    // know (or a lone "%" at the end). Any text, the empty one included, is otherwise a
    // pattern.
    static std::optional<DatePattern> parse(std::string_view text, Scope scope);
    static const DatePattern& defaultDate();
    static const DatePattern& defaultTime();

    // Appends the text of a date-time with its offset east of UTC, in seconds.
    void format(const CivilTime& civil, int32_t offset, std::string& out) const;
    const std::string& text() const { return text_; }
    // True for the default pattern of its scope, which the plain rules write faster.
    bool standard() const { return standard_; }

private:
    enum class Code : uint8_t { Literal, Year, Month, Day, Hour, Minute, Second, Offset };
    struct Piece {
        Code code;
        uint32_t start = 0; // a literal's bytes in literals_
        uint32_t length = 0;
    };
    std::string text_;
    bool standard_ = false;
    std::string literals_;
    std::vector<Piece> pieces_;
};

// The date rule (formatDate of date_time.h) with a pattern: out = the serial's local date-time
// as pattern writes it; an ISO 8601 date text is kept as it is. Raises what formatDate raises.
void formatDate(std::string_view serial, bool date1904, LocalClock& clock,
                const DatePattern& pattern, std::string& out);
// The time rule (formatTime of date_time.h) with a pattern. Raises what formatTime raises.
void formatTime(std::string_view value, const DatePattern& pattern, std::string& out);

enum class NumberForm { Stored, Shortest };

// How number, date, time, boolean and error cells are written: as stored (the forms above,
// booleans true and false, errors empty) or as displayed (through their styles' number formats
// as a spreadsheet program shows them, booleans TRUE and FALSE, errors as their text; the date
// and time patterns and the number form then have no part in it).
enum class ValueForm { Stored, Displayed };

struct CellForms {
    DatePattern date = DatePattern::defaultDate();
    DatePattern time = DatePattern::defaultTime();
    NumberForm numbers = NumberForm::Stored;
    ValueForm values = ValueForm::Stored;
};

// The shortest text that reads back as the same double as stored, for a stored text that holds
// a decimal point or an exponent and reads entirely as a finite number ("-", digits, ".",
// digits, "e" or "E", sign, digits). A text without an exponent gets plain digits
// (0.10299999999999999 -> 0.103); one with an exponent keeps the exponent's letter, its "+"
// and its digit count (1.0000000000000001E-3 -> 1E-3). False, out untouched, when stored
// qualifies not or is already as short.
bool shortestNumber(std::string_view stored, std::string& out);

} // namespace ledgerine::xlsx
