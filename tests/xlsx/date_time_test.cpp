#include "errors/errors.h"
#include "support/local_zone.h"
#include "xlsx/date_time.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ledgerine::xlsx {
namespace {

using testing::useLocalZone;

// The date rule's text for a serial, read with a clock of its own as each load has.
std::string formattedDate(std::string_view serial, bool date1904) {
    LocalClock clock;
    std::string out;
    formatDate(serial, date1904, clock, out);
    return out;
}

struct DateCase {
    const char* zone;
    const char* serial;
    const char* text;
    bool date1904 = false;
};

// Serials of the 1900 system unless marked; each group's comment says what it shows.
const std::vector<DateCase> dateCases = {
    // The clock time is the serial's own in winter and summer; the offset is the zone's.
    {"Europe/Berlin", "43466", "2019-01-01T00:00:00+01:00"},
    {"Europe/Berlin", "43466.75", "2019-01-01T18:00:00+01:00"},
    {"Europe/Berlin", "43647", "2019-07-01T00:00:00+02:00"},
    {"Europe/Berlin", "1", "1899-12-31T00:00:00+01:00"},
    // Seconds rounded to the nearest: 11:30 stored a little short, half a second either way,
    // and a fraction that rounds up to the next day's midnight.
    {"Europe/Berlin", "41026.479166666664", "2012-04-27T11:30:00+02:00"},
    {"Europe/Berlin", "43466.00000579", "2019-01-01T00:00:01+01:00"},
    {"Europe/Berlin", "43466.00000578", "2019-01-01T00:00:00+01:00"},
    {"Europe/Berlin", "43555.999999999", "2019-04-01T00:00:00+02:00"},
    // Around the spring change (02:00 -> 03:00): a skipped clock time keeps its clock time and
    // the offset of before the change.
    {"Europe/Berlin", "43555.08332175926", "2019-03-31T01:59:59+01:00"},
    {"Europe/Berlin", "43555.104166666664", "2019-03-31T02:30:00+01:00"},
    {"Europe/Berlin", "43555.125", "2019-03-31T03:00:00+02:00"},
    // Around the autumn change (03:00 -> 02:00): a repeated clock time is its first occurrence.
    {"Europe/Berlin", "43765.104166666664", "2019-10-27T02:30:00+02:00"},
    {"Europe/Berlin", "43765.125", "2019-10-27T03:00:00+01:00"},
    // Before 1970 the standard offset of 1970, even in a summer with daylight saving time.
    {"Europe/Berlin", "17715", "1948-07-01T00:00:00+01:00"},
    {"Europe/Berlin", "25569", "1970-01-01T00:00:00+01:00"},
    // After 2038, and years of five digits.
    {"Europe/Berlin", "73051", "2100-01-01T00:00:00+01:00"},
    {"Europe/Berlin", "73232.5", "2100-07-01T12:00:00+02:00"},
    {"Europe/Berlin", "2958466", "+10000-01-01T00:00:00+01:00"},
    {"Europe/Berlin", "2958648", "+10000-07-01T00:00:00+02:00"},
    {"Europe/Berlin", "2147483647.5", "+5881510-07-10T12:00:00+02:00"},
    {"Europe/Berlin", "-2147483648", "-5877711-06-20T00:00:00+01:00"},
    // The 1904 system: its own epoch, the same calendar and zone rules.
    {"Europe/Berlin", "43466", "2023-01-02T00:00:00+01:00", true},
    {"Europe/Berlin", "42185", "2019-07-01T00:00:00+02:00", true},
    {"Europe/Berlin", "0.5", "1904-01-01T12:00:00+01:00", true},
    // A zone at UTC in winter: dates stay on their own day.
    {"Europe/London", "42379", "2016-01-10T00:00:00+00:00"},
    {"Europe/London", "43647.5", "2019-07-01T12:00:00+01:00"},
    {"Europe/London", "17715", "1948-07-01T00:00:00+01:00"}, // 1970 was on +01:00 all year
    // Zones whose offset changed since 1970 get the offset of the date's own time.
    {"Asia/Singapore", "43466", "2019-01-01T00:00:00+08:00"},
    {"Asia/Singapore", "29221", "1980-01-01T00:00:00+07:30"},
    {"Asia/Singapore", "29951.96875", "1981-12-31T23:15:00+07:30"},
    {"Asia/Singapore", "29951.989583333332", "1981-12-31T23:45:00+07:30"}, // skipped
    {"Asia/Singapore", "29952.010416666668", "1982-01-01T00:15:00+08:00"},
    {"Pacific/Apia", "40906.5", "2011-12-29T12:00:00-10:00"},
    {"Pacific/Apia", "40907.5", "2011-12-30T12:00:00-10:00"}, // the whole day was skipped
    {"Pacific/Apia", "40908.5", "2011-12-31T12:00:00+14:00"},
    {"Pacific/Apia", "43647", "2019-07-01T00:00:00+13:00"},
    {"Europe/Moscow", "41091", "2012-07-01T00:00:00+04:00"},
    {"Europe/Moscow", "42186", "2015-07-01T00:00:00+03:00"},
    {"Europe/Moscow", "40629.104166666664", "2011-03-27T02:30:00+03:00"}, // skipped
    {"Europe/Moscow", "41938.0625", "2014-10-26T01:30:00+04:00"},         // repeated
    // West of UTC: negative offsets, and the changes at 02:00 local.
    {"America/New_York", "43466.75", "2019-01-01T18:00:00-05:00"},
    {"America/New_York", "43647", "2019-07-01T00:00:00-04:00"},
    {"America/New_York", "21916.5", "1960-01-01T12:00:00-05:00"},
    {"America/New_York", "43534.104166666664", "2019-03-10T02:30:00-05:00"}, // skipped
    {"America/New_York", "43772.0625", "2019-11-03T01:30:00-04:00"},         // repeated
    {"America/New_York", "43772.083333333336", "2019-11-03T02:00:00-05:00"},
    // Changes at midnight: the skipped hour starts the day, the repeated one ends the day before.
    {"America/Sao_Paulo", "43408.020833333336", "2018-11-04T00:30:00-03:00"},
    {"America/Sao_Paulo", "43408.041666666664", "2018-11-04T01:00:00-02:00"},
    {"America/Sao_Paulo", "43512.979166666664", "2019-02-16T23:30:00-02:00"},
    {"America/Sao_Paulo", "43513", "2019-02-17T00:00:00-03:00"},
    {"UTC", "25569", "1970-01-01T00:00:00+00:00"},
    {"UTC", "43647.5", "2019-07-01T12:00:00+00:00"},
    {"UTC", "-1.5", "1899-12-29T12:00:00+00:00"},
    {"Asia/Kolkata", "43466", "2019-01-01T00:00:00+05:30"},
    // Half-hour daylight saving time (+10:30, +11:00 in summer).
    {"Australia/Lord_Howe", "43466", "2019-01-01T00:00:00+11:00"},
    {"Australia/Lord_Howe", "43647", "2019-07-01T00:00:00+10:30"},
    {"Australia/Lord_Howe", "43744.09375", "2019-10-06T02:15:00+10:30"},        // skipped
    {"Australia/Lord_Howe", "43562.072916666664", "2019-04-07T01:45:00+11:00"}, // repeated
    {"Australia/Lord_Howe", "43562.083333333336", "2019-04-07T02:00:00+10:30"},
    // Daylight saving time in force at 1970-01-01T00:00:00Z: before 1970, the standard offset
    // of that time, whatever the size of the daylight shift.
    {"America/Santo_Domingo", "21916", "1960-01-01T00:00:00-05:00"},
    {"Australia/Hobart", "23743.5", "1965-01-01T12:00:00+10:00"},
};

TEST(DateRule, SerialsInSeveralZones) {
    for (const DateCase& c : dateCases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.serial);
        if (!useLocalZone(c.zone)) continue;
        EXPECT_EQ(formattedDate(c.serial, c.date1904), c.text);
    }
}

// One clock for a whole load: what it remembers of one day never leaks into another, in
// either order of the dates.
TEST(DateRule, OneClockServesEveryDateOfAZone) {
    for (bool reversed : {false, true}) {
        for (size_t i = 0; i < dateCases.size();) {
            const char* zone = dateCases[i].zone;
            size_t end = i;
            while (end < dateCases.size() && std::string(dateCases[end].zone) == zone)
                ++end;
            if (useLocalZone(zone)) {
                LocalClock clock;
                for (size_t k = i; k < end; ++k) {
                    const DateCase& c = dateCases[reversed ? end - 1 - (k - i) : k];
                    SCOPED_TRACE(std::string(zone) + " " + c.serial);
                    std::string text;
                    formatDate(c.serial, c.date1904, clock, text);
                    EXPECT_EQ(text, c.text);
                }
            }
            i = end;
        }
    }
}

// A clock that has seen many days (its table grown, later days taking the slots of earlier
// ones) gives every date what a fresh clock gives it, change days included, in either order.
TEST(DateRule, ClockWithManyDaysAgreesWithAFreshOne) {
    if (!useLocalZone("Europe/Berlin")) GTEST_SKIP() << "no zone data";
    std::vector<std::string> serials;
    for (int i = 0; i < 20000; ++i)
        serials.push_back(std::to_string(25569 + i) + ".125");
    for (bool reversed : {false, true}) {
        LocalClock clock;
        for (size_t k = 0; k < serials.size(); ++k) {
            const std::string& serial = serials[reversed ? serials.size() - 1 - k : k];
            std::string text;
            formatDate(serial, false, clock, text);
            ASSERT_EQ(text, formattedDate(serial, false)) << serial;
        }
    }
}

// Every quarter of an hour on the days of both changes, through one clock: the offset
// switches exactly at the change, skipped times keep the earlier offset and repeated times
// take their first one.
TEST(DateRule, ChangeDaysQuarterHourByQuarterHour) {
    struct ChangeDay {
        const char* zone;
        int serialDay;
        int changeMinute; // the first clock minute with the later offset
        const char* before;
        const char* after;
    };
    const std::vector<ChangeDay> days = {
        {"Europe/Berlin", 43555, 3 * 60, "+01:00", "+02:00"},
        {"Europe/Berlin", 43765, 3 * 60, "+02:00", "+01:00"},
        {"Australia/Lord_Howe", 43744, 2 * 60 + 30, "+10:30", "+11:00"},
        {"Australia/Lord_Howe", 43562, 2 * 60, "+11:00", "+10:30"},
        {"America/Sao_Paulo", 43408, 60, "-03:00", "-02:00"},
    };
    for (const ChangeDay& d : days) {
        if (!useLocalZone(d.zone)) continue;
        CivilTime date = civilTime(serialSeconds({d.serialDay, 0}, false));
        LocalClock clock;
        for (int minute = 0; minute < 24 * 60; minute += 15) {
            char serial[40];
            std::snprintf(serial, sizeof serial, "%.17g", d.serialDay + minute / 1440.0);
            char expected[64];
            std::snprintf(expected, sizeof expected, "%04d-%02d-%02dT%02d:%02d:00%s",
                          static_cast<int>(date.year), date.month, date.day, minute / 60,
                          minute % 60, minute < d.changeMinute ? d.before : d.after);
            SCOPED_TRACE(std::string(d.zone) + " " + serial);
            std::string text;
            formatDate(serial, false, clock, text);
            EXPECT_EQ(text, expected);
        }
    }
}

TEST(DateRule, HonoursTheZoneOfEachCall) {
    if (!useLocalZone("UTC")) GTEST_SKIP() << "the local zone is the system's";
    EXPECT_EQ(formattedDate("25569", false), "1970-01-01T00:00:00+00:00");
    useLocalZone("Asia/Kolkata");
    EXPECT_EQ(formattedDate("43466", false), "2019-01-01T00:00:00+05:30");
    useLocalZone("Europe/Berlin");
}

TEST(DateRule, Errors) {
    struct ErrorCase {
        std::string serial;
        std::string error;
    };
    const std::vector<ErrorCase> cases = {
        {"", "ValueError: invalid integer: "},
        {" 43466", "ValueError: invalid integer:  43466"},
        {"43466.5x", "ValueError: invalid float: .5x"},
        {"7.", "ValueError: invalid float: ."},
        {"1.5e300", "OverflowError: over- or underflow"},
        {"2147483648",
         "RangeError: value out of range: 2147483648 notin -2147483648 .. 2147483647"},
    };
    useLocalZone("Europe/Berlin");
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.serial);
        try {
            formattedDate(c.serial, false);
            ADD_FAILURE() << "no error";
        } catch (const errors::Error& e) {
            EXPECT_EQ(e.name() + ": " + e.message(), c.error);
        }
    }
}

TEST(DateRule, IsoTextsAreKept) {
    for (const char* text : {"2019-01-01", "2019-01-01T00:00:00", "2019-01-01 12:30",
                             "2019-01-01T12:30:15.25Z", "2019-01-01T12:30:15+02:00"})
        EXPECT_EQ(formattedDate(text, false), text);
}

TEST(ParseDateSerial, WholeDaysAndRoundedSeconds) {
    struct SerialCase {
        std::string text;
        int32_t days;
        int64_t seconds;
    };
    const std::vector<SerialCase> cases = {
        {"43466", 43466, 0}, {"43466.75", 43466, 64800},           {"0.3", 0, 25920},
        {"-1.5", -1, 43200}, {"41026.479166666664", 41026, 41400}, {"1.99999999", 1, 86400},
    };
    for (const SerialCase& c : cases) {
        DateSerial s = parseDateSerial(c.text);
        EXPECT_EQ(s.days, c.days) << c.text;
        EXPECT_EQ(s.seconds, c.seconds) << c.text;
    }
}

// Calendar arithmetic alone, as formats that render a serial without a zone use it.
TEST(CivilTime, FromSerialSeconds) {
    struct CivilCase {
        DateSerial serial;
        bool date1904;
        CivilTime civil;
    };
    const std::vector<CivilCase> cases = {
        {{1, 0}, false, {1899, 12, 31, 0, 0, 0}},
        {{60, 0}, false, {1900, 2, 28, 0, 0, 0}},
        {{61, 0}, false, {1900, 3, 1, 0, 0, 0}},
        {{43524, 86399}, false, {2019, 2, 28, 23, 59, 59}},
        {{43524, 86400}, false, {2019, 3, 1, 0, 0, 0}},
        {{0, 0}, true, {1904, 1, 1, 0, 0, 0}},
        {{59, 0}, true, {1904, 2, 29, 0, 0, 0}},
        {{-1, 3600}, false, {1899, 12, 29, 1, 0, 0}},
        {{2958465, 0}, false, {9999, 12, 31, 0, 0, 0}},
    };
    for (const CivilCase& c : cases) {
        CivilTime t = civilTime(serialSeconds(c.serial, c.date1904));
        SCOPED_TRACE(std::to_string(c.serial.days) + "+" + std::to_string(c.serial.seconds));
        EXPECT_EQ(t.year, c.civil.year);
        EXPECT_EQ(t.month, c.civil.month);
        EXPECT_EQ(t.day, c.civil.day);
        EXPECT_EQ(t.hour, c.civil.hour);
        EXPECT_EQ(t.minute, c.civil.minute);
        EXPECT_EQ(t.second, c.civil.second);
    }
}

TEST(TimeRule, Table) {
    struct TimeCase {
        std::string value;
        std::string text; // or "Name: message"
    };
    const std::vector<TimeCase> cases = {
        {"0", "00:00:00"},
        {"0.5", "12:00:00"},
        {"0.75", "18:00:00"},
        {"1.5", "12:00:00"}, // whole days dropped
        {"0.3", "07:12:00"}, // 25919.999999999996 seconds in double precision
        {"0.479166666664", "11:30:00"},
        {"0.99999999", "00:00:00"}, // rounds to a whole day, which is dropped
        {"0.00000578", "00:00:00"},
        {"0.00000579", "00:00:01"},
        {"1e-300", "00:00:00"},
        {"-0.5", "RangeError: value out of range: -12 notin 0 .. 23"},
        {"-0.00001", "RangeError: value out of range: -1 notin 0 .. 60"},
        {"30000", "RangeError: value out of range: -3 notin 0 .. 23"},
        {"nan", "RangeError: value out of range: -3 notin 0 .. 23"},
        {"noon", "ValueError: invalid float: noon"},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.value);
        try {
            std::string text;
            formatTime(c.value, text);
            EXPECT_EQ(text, c.text);
        } catch (const errors::Error& e) {
            EXPECT_EQ(e.name() + ": " + e.message(), c.text);
        }
    }
}

} // namespace
} // namespace ledgerine::xlsx
