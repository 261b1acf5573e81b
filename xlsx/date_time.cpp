#include "xlsx/date_time.h"

#include "base/ascii.h"
#include "base/text_rules.h"
#include "errors/errors.h"
#include "platform/system.h"

#include <charconv>
#include <cmath>

namespace ledgerine::xlsx {
namespace {

constexpr int64_t secondsPerDay = 86400;
// The day table starts small, so a sheet with a few dates does not clear a large one, and
// doubles whenever it is half full, up to about 45 years of distinct days.
constexpr size_t firstClockDays = 64;
constexpr size_t clockDays = 16384;

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr int64_t epoch1900 = daysFromCivil(1899, 12, 30);
constexpr int64_t epoch1904 = daysFromCivil(1904, 1, 1);

// Spreadsheet day fractions × 24 × 3600, each product rounded to double as the rules say.
double daySeconds(double v) {
    double hours = v * 24.0;
    return hours * 3600.0;
}

// Two digits of 0-99 at p; returns the position after them.
char* put2(char* p, int64_t v) {
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
    return p + 2;
}

// Four digits, or a sign and all digits for a year outside 0-9999; at most 21 bytes.
char* putYear(char* p, int64_t year) {
    if (year >= 0 && year <= 9999) {
        return put2(put2(p, year / 100), year % 100);
    }
    char digits[24];
    uint64_t magnitude = year < 0 ? 0 - static_cast<uint64_t>(year) : static_cast<uint64_t>(year);
    auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    size_t n = static_cast<size_t>(end - digits);
    *p++ = year < 0 ? '-' : '+';
    for (; n < 4; ++n)
        *p++ = '0';
    for (const char* d = digits; d < end; ++d)
        *p++ = *d;
    return p;
}

using base::isDigit;

bool digitsAt(std::string_view s, size_t pos, size_t n) {
    if (pos + n > s.size()) return false;
    for (size_t i = pos; i < pos + n; ++i)
        if (!isDigit(s[i])) return false;
    return true;
}

// YYYY-MM-DD, optionally THH:MM[:SS[.fraction]] and Z or ±HH[:MM]: the texts spreadsheet
// programs write in d cells.
bool isIsoDate(std::string_view s) {
    size_t i = 0;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) i = 1;
    size_t yearStart = i;
    while (i < s.size() && isDigit(s[i]))
        ++i;
    if (i - yearStart < 4) return false;
    if (i >= s.size() || s[i] != '-' || !digitsAt(s, i + 1, 2) || i + 3 >= s.size() ||
        s[i + 3] != '-' || !digitsAt(s, i + 4, 2))
        return false;
    i += 6;
    if (i == s.size()) return true;
    if (s[i] != 'T' && s[i] != ' ') return false;
    ++i;
    if (!digitsAt(s, i, 2) || i + 2 >= s.size() || s[i + 2] != ':' || !digitsAt(s, i + 3, 2))
        return false;
    i += 5;
    if (i < s.size() && s[i] == ':') {
        if (!digitsAt(s, i + 1, 2)) return false;
        i += 3;
        if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
            size_t f = ++i;
            while (i < s.size() && isDigit(s[i]))
                ++i;
            if (i == f) return false;
        }
    }
    if (i == s.size()) return true;
    if (s[i] == 'Z') return i + 1 == s.size();
    if (s[i] != '+' && s[i] != '-') return false;
    if (!digitsAt(s, i + 1, 2)) return false;
    i += 3;
    if (i == s.size()) return true;
    if (s[i] == ':') ++i;
    return digitsAt(s, i, 2) && i + 2 == s.size();
}

// The standard offset in force at 1970-01-01T00:00:00Z. Where daylight saving time was on then
// (southern summers), it is the offset of the last instant before without it; its amount is
// not always an hour.
int32_t standardOffset1970() {
    platform::LocalOffset at1970 = platform::localOffsetAt(0);
    if (!at1970.dst) return at1970.seconds;
    for (int64_t week = 1; week <= 53; ++week) {
        platform::LocalOffset earlier = platform::localOffsetAt(-week * 7 * secondsPerDay);
        if (!earlier.dst) return earlier.seconds;
    }
    return at1970.seconds - 3600;
}

} // namespace

DateSerial parseDateSerial(std::string_view text) {
    size_t p = text.find('.');
    if (p == std::string_view::npos) p = text.size();
    DateSerial out;
    out.days = base::parseInteger(text.substr(0, p));
    if (p < text.size()) {
        double s = std::round(daySeconds(base::parseFloat(text.substr(p))));
        // Far beyond any calendar: refuse rather than let the count wrap.
        if (!(std::fabs(s) < 1e15)) throw errors::overflowError();
        out.seconds = static_cast<int64_t>(s);
    }
    return out;
}

int64_t serialSeconds(const DateSerial& serial, bool date1904) {
    int64_t epoch = date1904 ? epoch1904 : epoch1900;
    return (epoch + serial.days) * secondsPerDay + serial.seconds;
}

CivilTime civilTime(int64_t seconds) {
    int64_t z = floorDiv(seconds, secondsPerDay);
    int64_t secs = seconds - z * secondsPerDay;
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    CivilTime t;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = yoe + era * 400 + (t.month <= 2);
    t.hour = static_cast<int>(secs / 3600);
    t.minute = static_cast<int>(secs % 3600 / 60);
    t.second = static_cast<int>(secs % 60);
    return t;
}

LocalClock::LocalClock() : offset1970_(standardOffset1970()) {}

int32_t LocalClock::offsetAt(int64_t localSeconds) {
    if (localSeconds - offset1970_ < 0) return offset1970_;
    // Most days have one offset throughout: one lookup serves every date of such a day.
    if (days_.empty()) days_.resize(firstClockDays);
    int64_t day = floorDiv(localSeconds, secondsPerDay);
    // The size is a power of two.
    Day* slot = &days_[static_cast<uint64_t>(day) & (days_.size() - 1)];
    if (slot->day != day) {
        if (slot->day == INT64_MIN && ++filled_ * 2 > days_.size() && days_.size() < clockDays) {
            // Half full: doubled (the days it holds keep distinct slots).
            std::vector<Day> grown(days_.size() * 2);
            for (const Day& d : days_)
                if (d.day != INT64_MIN)
                    grown[static_cast<uint64_t>(d.day) & (grown.size() - 1)] = d;
            days_.swap(grown);
            slot = &days_[static_cast<uint64_t>(day) & (days_.size() - 1)];
            if (slot->day != INT64_MIN) --filled_;
        }
        platform::LocalDayOffset offsets = platform::localOffsetOfDay(day);
        *slot = {day, offsets.seconds, offsets.constant};
    }
    return slot->constant ? slot->offset : platform::localOffsetAtLocalTime(localSeconds);
}

LocalDateTime localDateTime(std::string_view serial, bool date1904, LocalClock& clock) {
    int64_t local = serialSeconds(parseDateSerial(serial), date1904);
    return {civilTime(local), clock.offsetAt(local)};
}

void writeDateTime(const LocalDateTime& t, std::string& out) {
    // Written straight into out (dates are written for every date cell): bytes stored one by
    // one and then copied again in wider pieces stall the copy's loads.
    constexpr size_t longest = 48;
    if (out.size() < longest) out.resize(longest);
    char* text = out.data();
    char* p = putYear(text, t.civil.year);
    *p++ = '-';
    p = put2(p, t.civil.month);
    *p++ = '-';
    p = put2(p, t.civil.day);
    *p++ = 'T';
    p = put2(p, t.civil.hour);
    *p++ = ':';
    p = put2(p, t.civil.minute);
    *p++ = ':';
    p = put2(p, t.civil.second);
    *p++ = t.offset < 0 ? '-' : '+';
    int32_t a = t.offset < 0 ? -t.offset : t.offset;
    p = put2(p, a / 3600);
    *p++ = ':';
    p = put2(p, a % 3600 / 60);
    out.resize(static_cast<size_t>(p - text));
}

void appendYear(std::string& out, int64_t year) {
    char text[24];
    out.append(text, static_cast<size_t>(putYear(text, year) - text));
}

bool isIsoDateText(std::string_view text) {
    return isIsoDate(text);
}

void formatDate(std::string_view serial, bool date1904, LocalClock& clock, std::string& out) {
    if (isIsoDate(serial)) {
        out.assign(serial);
        return;
    }
    writeDateTime(localDateTime(serial, date1904, clock), out);
}

ClockTime clockTime(std::string_view value) {
    double x = std::round(daySeconds(base::parseFloat(value)));
    int32_t s = (x >= -2147483648.0 && x <= 2147483647.0) ? static_cast<int32_t>(x) : INT32_MIN;
    ClockTime t;
    t.hour = (s % 86400) / 3600;
    t.minute = (s % 3600) / 60;
    t.second = s % 60;
    if (t.hour < 0 || t.hour > 23) throw errors::rangeError(t.hour, 0, 23);
    if (t.minute < 0 || t.minute > 59) throw errors::rangeError(t.minute, 0, 59);
    if (t.second < 0 || t.second > 60) throw errors::rangeError(t.second, 0, 60);
    return t;
}

void writeClockTime(const ClockTime& t, std::string& out) {
    out.resize(8);
    char* p = put2(out.data(), t.hour);
    *p++ = ':';
    p = put2(p, t.minute);
    *p++ = ':';
    put2(p, t.second);
}

void formatTime(std::string_view value, std::string& out) {
    writeClockTime(clockTime(value), out);
}

} // namespace ledgerine::xlsx
