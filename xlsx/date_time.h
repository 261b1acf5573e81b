// Serial dates and times of date and time cells, in two steps: the serial text becomes calendar
// and clock fields (a date also gets the local zone's offset in force at it), then the fields
// become text.
//
// Dates: the whole days are added to the epoch's date (1899-12-30, or 1904-01-01 in the 1904
// system) as calendar days and the seconds to that day's midnight, so the clock time is the
// serial's own. The offset is the local zone's at that local time, daylight saving included;
// before 1970 it is the standard offset in force at 1970-01-01T00:00:00Z. Seconds are rounded
// to the nearest whole second, half away from zero (86400 of them are the next day).
//
// Raises: ValueError "invalid integer: " + the whole-day text or "invalid float: " + the
// fraction or time text; OverflowError for a day fraction beyond any calendar; RangeError for a
// time whose seconds count is negative or beyond 32 bits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ledgerine::xlsx {

struct DateSerial {
    int32_t days = 0;
    int64_t seconds = 0;
};
// Whole days before the first "." (integer text); seconds = the fraction from there (float
// text) × 24 × 3600, rounded.
DateSerial parseDateSerial(std::string_view text);

// A calendar date (proleptic Gregorian) and clock time, with no zone.
struct CivilTime {
    int64_t year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Seconds since 1970-01-01T00:00:00 on the same calendar and clock: the serial's days after
// its system's epoch date, its seconds after that day's midnight.
int64_t serialSeconds(const DateSerial& serial, bool date1904);
CivilTime civilTime(int64_t seconds);

// The local zone's offsets for local date-times, remembered per day for one load.
class LocalClock {
public:
    LocalClock();
    // The offset (seconds east of UTC) in force at a local time in seconds since
    // 1970-01-01T00:00:00 local.
    int32_t offsetAt(int64_t localSeconds);

private:
    struct Day {
        int64_t day = INT64_MIN;
        int32_t offset = 0;
        bool constant = false;
    };
    int32_t offset1970_ = 0;
    std::vector<Day> days_;
    size_t filled_ = 0; // slots holding a day
};

// A local date-time with the offset written after it.
struct LocalDateTime {
    CivilTime civil;
    int32_t offset = 0;
};
LocalDateTime localDateTime(std::string_view serial, bool date1904, LocalClock& clock);
// YYYY-MM-DDTHH:MM:SS+HH:MM; a year beyond four digits as "+" and all its digits.
void writeDateTime(const LocalDateTime& t, std::string& out);
// Appends a year as writeDateTime writes it.
void appendYear(std::string& out, int64_t year);
// An ISO 8601 date or date-time text, as some programs store in d cells.
bool isIsoDateText(std::string_view text);

// The date rule: out = the serial's local date-time as text. An ISO 8601 date or date-time text
// (as some programs store in d cells) is kept as it is.
void formatDate(std::string_view serial, bool date1904, LocalClock& clock, std::string& out);

// The time rule: a day fraction's time of day; whole days are dropped.
struct ClockTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
};
ClockTime clockTime(std::string_view value);
// HH:MM:SS
void writeClockTime(const ClockTime& t, std::string& out);
void formatTime(std::string_view value, std::string& out);

} // namespace ledgerine::xlsx
