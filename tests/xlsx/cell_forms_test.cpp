/*
 * Tests the date and time patterns of cell forms and the shortest-number rewrite.
 * DatePattern::parse is checked for which codes each scope accepts and for giving its pattern text
 * back. format is checked on a fixed civil time and offset, and then on spreadsheet serials
 * through formatDate and formatTime in the Europe/Berlin zone. shortestNumber is checked for
 * rewriting only texts with a point or an exponent, and only when the shorter form differs.
 */
#include "errors/errors.h"
#include "support/local_zone.h"
#include "xlsx/cell_forms.h"

#include <gtest/gtest.h>
#include <string>

namespace ledgerine::xlsx {
namespace {

using Scope = DatePattern::Scope;

// The fields 2019-07-01 09:05:03 have single digits where zero padding shows.
const CivilTime sample{2019, 7, 1, 9, 5, 3};

// The offset is in seconds east of UTC: 7200 is written "+02:00" by %z.
std::string formatted(const DatePattern& p, const CivilTime& civil = sample,
                      int32_t offset = 7200) {
    std::string out = "";
    p.format(civil, offset, out);
    return out;
}

TEST(DatePattern, CodesAndLiterals) {
    struct Case {
        std::string pattern;
        Scope scope;
        std::string text; // "(invalid)" when the pattern is refused
    };
    // %% writes one percent sign, and other bytes, multi-byte UTF-8 included, are copied as they
    // are. Date codes and %z are refused in Time scope.
    const Case cases[] = {
        {"%Y-%m-%dT%H:%M:%S%z", Scope::Date, "2019-07-01T09:05:03+02:00"},
        {"%Y-%m-%d", Scope::Date, "2019-07-01"},
        {"%d.%m.%Y %H:%M", Scope::Date, "01.07.2019 09:05"},
        {"%m/%d/%Y", Scope::Date, "07/01/2019"},
        {"100%% on %d", Scope::Date, "100% on 01"},
        {"no codes", Scope::Date, "no codes"},
        {"", Scope::Date, ""},
        {"%z%z", Scope::Date, "+02:00+02:00"},
        {"\xC3\x9C%Y", Scope::Date,
         "\xC3\x9C"
         "2019"},
        {"%H:%M:%S", Scope::Time, "09:05:03"},
        {"%Hh%M", Scope::Time, "09h05"},
        {"%%%H", Scope::Time, "%09"},
        // Codes outside the subset, a lone "%" at the end, date codes in a time pattern.
        {"%y", Scope::Date, "(invalid)"},
        {"%b %d", Scope::Date, "(invalid)"},
        {"%Y%", Scope::Date, "(invalid)"},
        {"%", Scope::Date, "(invalid)"},
        {"%E", Scope::Date, "(invalid)"},
        {"%Y", Scope::Time, "(invalid)"},
        {"%d", Scope::Time, "(invalid)"},
        {"%z", Scope::Time, "(invalid)"},
    };
    for (const Case& c : cases) {
        auto p = DatePattern::parse(c.pattern, c.scope);
        // A refused pattern gives no value and is compared as "(invalid)"; an accepted one must
        // also give back its pattern text byte for byte.
        EXPECT_EQ(p ? formatted(*p) : "(invalid)", c.text) << c.pattern;
        if (p) {
            EXPECT_EQ(p->text(), c.pattern);
        }
    }
}

TEST(DatePattern, DefaultsGiveTheStoredForm) {
    EXPECT_EQ(formatted(DatePattern::defaultDate()), "2019-07-01T09:05:03+02:00");
    EXPECT_EQ(formatted(DatePattern::defaultTime()), "09:05:03");
    // A default CellForms carries the same two default patterns and leaves numbers as stored.
    CellForms forms;
    EXPECT_EQ(forms.date.text(), "%Y-%m-%dT%H:%M:%S%z");
    EXPECT_EQ(forms.time.text(), "%H:%M:%S");
    EXPECT_EQ(forms.numbers, NumberForm::Stored);
}

TEST(DatePattern, YearsAndOffsetsAtTheirEdges) {
    // Years under 1000 are padded to four digits, negative years get "-" and four digits, and
    // years past 9999 get "+": 10000 gives "+10000". Offsets keep their minutes: 19800 s is 5 h 30
    // min, so "+05:30", and -34200 gives "-09:30".
    const DatePattern p = *DatePattern::parse("%Y|%z", Scope::Date);
    struct Case {
        int64_t year;
        int32_t offset;
        std::string text;
    };
    const Case cases[] = {
        {1900, 0, "1900|+00:00"},        {99, -18000, "0099|-05:00"},
        {0, 19800, "0000|+05:30"},       {-44, -3600, "-0044|-01:00"},
        {10000, 45900, "+10000|+12:45"}, {9999, -34200, "9999|-09:30"},
    };
    for (const Case& c : cases) {
        CivilTime civil = sample;
        civil.year = c.year;
        EXPECT_EQ(formatted(p, civil, c.offset), c.text) << c.year;
    }
}

// The patterns are applied to the fields the date and time rules make, so the calendar,
// rounding and offsets are theirs; the default patterns give their texts byte for byte.
TEST(DatePattern, AppliedToSerials) {
    // The test is skipped when the zone cannot be made local.
    if (!testing::useLocalZone("Europe/Berlin")) GTEST_SKIP() << "no Europe/Berlin here";
    const DatePattern dayFirst = *DatePattern::parse("%d.%m.%Y %H:%M (%z)", Scope::Date);
    const DatePattern hours = *DatePattern::parse("%Hh%M", Scope::Time);
    struct Case {
        std::string serial;
        std::string date; // with dayFirst
        std::string time; // with hours; empty for serials beyond the time rule
    };
    // 43466.999999999 rounds up to midnight of the next day, 02.01.2019. Serial 0 is 30.12.1899,
    // so 0.75 is 18:00 that day, and 2958466 reaches year 10000, written with a "+".
    const Case cases[] = {
        {"43647.5", "01.07.2019 12:00 (+02:00)", ""},
        {"43466.999999999", "02.01.2019 00:00 (+01:00)", ""},
        {"41026.479166666664", "27.04.2012 11:30 (+02:00)", ""},
        {"0.75", "30.12.1899 18:00 (+01:00)", "18h00"},
        {"0.479166666664", "30.12.1899 11:30 (+01:00)", "11h30"},
        {"1.999999999", "01.01.1900 00:00 (+01:00)", "00h00"},
        {"2958466", "01.01.+10000 00:00 (+01:00)", ""},
    };
    for (const Case& c : cases) {
        LocalClock clock;
        std::string out, plain;
        formatDate(c.serial, false, clock, dayFirst, out);
        EXPECT_EQ(out, c.date) << c.serial;
        // The default pattern must give exactly what the pattern-free overload gives, for dates
        // here and for times below.
        formatDate(c.serial, false, clock, DatePattern::defaultDate(), out);
        formatDate(c.serial, false, clock, plain);
        EXPECT_EQ(out, plain) << c.serial;
        if (!c.time.empty()) {
            formatTime(c.serial, hours, out);
            EXPECT_EQ(out, c.time) << c.serial;
            formatTime(c.serial, DatePattern::defaultTime(), out);
            formatTime(c.serial, plain);
            EXPECT_EQ(out, plain) << c.serial;
        }
        // A pattern that writes every field the default writes, in another spelling.
        formatDate(c.serial, false, clock,
                   *DatePattern::parse("%Y-%m-%dT%H:%M:%S%z%%", Scope::Date), out);
        // The extra %% adds one "%" at the end, so out is plain with "%" appended.
        formatDate(c.serial, false, clock, plain);
        EXPECT_EQ(out, plain + "%") << c.serial;
    }
    // ISO texts stay as stored; the rules' errors stay theirs.
    LocalClock clock;
    std::string out;
    formatDate("2019-07-01", false, clock, dayFirst, out);
    EXPECT_EQ(out, "2019-07-01");
    EXPECT_THROW(formatDate("x", false, clock, dayFirst, out), errors::ValueError);
    EXPECT_THROW(formatTime("-0.5", hours, out), errors::RangeError);
}

TEST(ShortestNumber, OnlyTextsWithAPointOrAnExponent) {
    struct Case {
        std::string stored;
        std::string written; // the stored text when it stays
    };
    // A rewritten text is the shortest decimal that reads back to the same double:
    // 0.10299999999999999 becomes 0.103, and 2.0 loses its trailing zero to become 2. 1.5e400 is
    // beyond the double range and stays.
    const Case cases[] = {
        {"0.10299999999999999", "0.103"},
        {"8323.3799999999992", "8323.38"},
        {"-8323.3799999999992", "-8323.38"},
        // Not the double 27.3: its shortest text is itself.
        {"27.299999999999997", "27.299999999999997"},
        {"1.5", "1.5"},
        {"1.50", "1.5"},
        {"2.0", "2"},
        {"0.0", "0"},
        {".5", ".5"},
        {"100.00000000000001", "100.00000000000001"},
        {"1234567.8899999999", "1234567.89"},
        {"100.09999999999999", "100.1"},
        {"0.00012300000000000001", "0.000123"},
        // An exponent keeps its letter, its "+" and its digit count.
        {"1.0000000000000001E-3", "1E-3"},
        {"1.2300000000000001E-04", "1.23E-04"},
        {"6.0000000000000002E+23", "6E+23"},
        {"1.2345678901234501E-5", "1.2345678901234501E-5"},
        {"2.5000000000000001e-05", "2.5e-05"},
        {"1E+20", "1E+20"},
        {"12.5E3", "12.5E3"},
        // Integer texts, and every text that is no plain number, as stored.
        {"12345678901234567890", "12345678901234567890"},
        {"-7", "-7"},
        {"", ""},
        {" 41.5", " 41.5"},
        {"+1.25000000000000001", "+1.25000000000000001"},
        {"1.2.3", "1.2.3"},
        {"1e", "1e"},
        {"1.5e400", "1.5e400"},
        {"nan", "nan"},
        {"-inf", "-inf"},
        {"0x1.8p1", "0x1.8p1"},
        {"1,5", "1,5"},
        {"abc", "abc"},
    };
    for (const Case& c : cases) {
        std::string out = "(untouched)";
        // shortestNumber returns true exactly when the text changes. When it returns false, out
        // must keep the "(untouched)" marker.
        bool changed = shortestNumber(c.stored, out);
        EXPECT_EQ(changed ? out : c.stored, c.written) << c.stored;
        EXPECT_EQ(changed, c.written != c.stored) << c.stored;
        if (!changed) {
            EXPECT_EQ(out, "(untouched)") << c.stored;
        }
    }
}

} // namespace
} // namespace ledgerine::xlsx
