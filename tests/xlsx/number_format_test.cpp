/*
 * Checks two parts of the xlsx number-format code. FormatScanner splits a format code into typed
 * tokens grouped into ";"-separated sections, and DisplayFormat renders a number or a text as a
 * spreadsheet shows it. Scanner cases are flattened by tokens() into one compact string each, so a
 * whole scan is compared at once. Render cases are tables of code, value and expected text, run
 * through expectRendered and grouped by feature. renderGeneral is checked on its own at the end.
 */
#include "xlsx/number_format.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace ledgerine::xlsx {
namespace {

// Gives each token kind a short name so the expected strings in the case table stay compact. A
// value outside the listed kinds falls through the switch and gives "?".
std::string_view kindName(FormatTokenKind kind) {
    switch (kind) {
    case FormatTokenKind::Literal:
        return "lit";
    case FormatTokenKind::Pad:
        return "pad";
    case FormatTokenKind::Fill:
        return "fill";
    case FormatTokenKind::Elapsed:
        return "elapsed";
    case FormatTokenKind::Condition:
        return "cond";
    case FormatTokenKind::Locale:
        return "locale";
    case FormatTokenKind::Bracket:
        return "bracket";
    case FormatTokenKind::DateTime:
        return "dt";
    case FormatTokenKind::AmPm:
        return "ampm";
    case FormatTokenKind::Digit:
        return "digit";
    case FormatTokenKind::Other:
        return "other";
    }
    return "?";
}

// Every token as kind'text', separated by spaces; sections separated by "|". Also checks that
// every token's text lies inside the code, after the previous token's.
std::string tokens(std::string_view code) {
    std::string out;
    FormatScanner scanner(code);
    FormatToken token;
    // The position where the previous token ended, starting at the code's first byte. The two
    // checks below use it to require that tokens point into the code, in order, without
    // overlapping.
    const char* last = code.data();
    bool firstSection = true;
    // A do-while, so the first section is emitted even for an empty code: "" gives "" and ";"
    // gives "|". nextSection is asked only after next has drained a section, so n separators give
    // n + 1 sections.
    do {
        if (!firstSection) out += "|";
        firstSection = false;
        bool firstToken = true;
        // next returns false at the end of the current section, not at the end of the code: "0;"
        // gives "digit'0'|", and the empty second section is reached only through nextSection.
        while (scanner.next(token)) {
            EXPECT_GE(token.text.data(), last) << code;
            EXPECT_LE(token.text.data() + token.text.size(), code.data() + code.size()) << code;
            last = token.text.data() + token.text.size();
            if (!firstToken) out += " ";
            firstToken = false;
            out += kindName(token.kind);
            // Token text excludes the delimiters, so a quoted "$" shows as lit'$', and [Red] shows
            // as bracket'Red'.
            out += "'" + std::string(token.text) + "'";
        }
    } while (scanner.nextSection());
    return out;
}

struct TokenCase {
    std::string code;
    std::string expected;
};

TEST(FormatScanner, Tokens) {
    // Quoted text is one Literal. A backslash escapes the next character, and _ and * take the
    // next character as Pad and Fill. Brackets become Locale when they start with $, Condition
    // when they start with a comparison, and Elapsed for a run of one time letter ([HH], not
    // [hm]). Anything else in brackets is Bracket. Date letters group by runs of one letter in
    // either case ("YYyy"). "am" alone is not an AM/PM marker, but "A/P" is, even when followed by
    // "x".
    const std::vector<TokenCase> cases = {
        {"0.0", "digit'0' other'.' digit'0'"},
        {"#,##0.00", "digit'#' other',' digit'#' digit'#' digit'0' other'.' digit'0' digit'0'"},
        {"\"$\"#,##0", "lit'$' digit'#' other',' digit'#' digit'#' digit'0'"},
        {"0 \"€\"", "digit'0' other' ' lit'€'"},
        {"0 €", "digit'0' other' ' other'€'"},
        {"[Red]0", "bracket'Red' digit'0'"},
        {"[Color10]0", "bracket'Color10' digit'0'"},
        {"[$€-407]0", "locale'$€-407' digit'0'"},
        {"[$-409]mmmm d, yyyy", "locale'$-409' dt'mmmm' other' ' dt'd' other',' other' ' dt'yyyy'"},
        {"[Blue][<=100]0;0.0", "bracket'Blue' cond'<=100' digit'0'|digit'0' other'.' digit'0'"},
        {"[h]:mm:ss", "elapsed'h' other':' dt'mm' other':' dt'ss'"},
        {"[HH]:[MM]:[ss]", "elapsed'HH' other':' elapsed'MM' other':' elapsed'ss'"},
        {"[hm]", "bracket'hm'"},
        {"yyyy-mm-dd", "dt'yyyy' other'-' dt'mm' other'-' dt'dd'"},
        {"YYyy-Mm", "dt'YYyy' other'-' dt'Mm'"},
        {"hh:mm AM/PM", "dt'hh' other':' dt'mm' other' ' ampm'AM/PM'"},
        {"h a/p", "dt'h' other' ' ampm'a/p'"},
        {"h A/Px", "dt'h' other' ' ampm'A/P' other'x'"},
        {"am", "other'a' dt'm'"},
        {"mm:ss.0", "dt'mm' other':' dt'ss' other'.' digit'0'"},
        {"0.0E+00", "digit'0' other'.' digit'0' other'E' other'+' digit'0' digit'0'"},
        {"# ?\?/??", "digit'#' other' ' digit'?' digit'?' other'/' digit'?' digit'?'"},
        {"0.0%", "digit'0' other'.' digit'0' other'%'"},
        {"@", "other'@'"},
        {"General", "other'G' other'e' other'n' other'e' other'r' other'a' other'l'"},
        {"\\d0.0", "lit'd' digit'0' other'.' digit'0'"},
        {"0.0 \"days\"", "digit'0' other'.' digit'0' other' ' lit'days'"},
        {"_(\"$\"* #,##0_)",
         "pad'(' lit'$' fill' ' digit'#' other',' digit'#' digit'#' digit'0' pad')'"},
        {"_€*€\\€", "pad'€' fill'€' lit'€'"},
        // A ";" that is quoted, escaped, padded or bracketed separates nothing.
        {"\"a;b\"0;\\;_;*;[<;]", "lit'a;b' digit'0'|lit';' pad';' fill';' cond'<;'"},
        {"\"\"0", "lit'' digit'0'"},
        {"[]0", "bracket'' digit'0'"},
        // Sections: one more than separators.
        {"", ""},
        {";", "|"},
        {";;;", "|||"},
        {"0;", "digit'0'|"},
        {";0", "|digit'0'"},
        // Malformed codes: quotes and brackets run to the end, a final escape stands for nothing.
        {"0 \"abc", "digit'0' other' ' lit'abc'"},
        {"\"a;b", "lit'a;b'"},
        {"[Red0.00;0", "bracket'Red0.00;0'"},
        {"[h", "elapsed'h'"},
        {"0\\", "digit'0' lit''"},
        {"0_", "digit'0' pad''"},
        {"0*", "digit'0' fill''"},
        {"\\", "lit''"},
        {"\xFF\xC3", "other'\xFF' other'\xC3'"},
        {"\\\xE2\x82", "lit'\xE2' other'\x82'"},
    };
    // Each case streams its code on failure, so a mismatch names the format that scanned wrongly.
    for (const TokenCase& c : cases)
        EXPECT_EQ(tokens(c.code), c.expected) << c.code;
}

// nextSection may be called without draining the current section: it passes over the rest of it.
// ";" inside "x;y" and inside [;] separates nothing, so two calls land on the third section "@".
TEST(FormatScanner, NextSectionPassesOverTheRest) {
    FormatScanner scanner("\"x;y\"0;[;]#;@");
    FormatToken token;
    ASSERT_TRUE(scanner.nextSection());
    ASSERT_TRUE(scanner.nextSection());
    ASSERT_TRUE(scanner.next(token));
    EXPECT_EQ(token.kind, FormatTokenKind::Other);
    EXPECT_EQ(token.text, "@");
    // Past the last section, next and nextSection both keep returning false, however often they
    // are asked.
    EXPECT_FALSE(scanner.next(token));
    EXPECT_FALSE(scanner.nextSection());
    EXPECT_FALSE(scanner.nextSection());
    EXPECT_FALSE(scanner.next(token));
}

// ---- DisplayFormat
//
// The expected texts are what LibreOffice Calc shows for these codes and values (its CSV export
// of cell contents as shown, en-US), except where a comment gives LibreOffice's text: there the
// common convention of spreadsheet programs is followed instead.

struct RenderCase {
    std::string_view code;
    double value;
    std::string_view expected;
};

// Builds a fresh DisplayFormat for every case and passes date1904 to render, so the same helper
// runs both date systems. A failure names both the code and the value.
void expectRendered(const std::vector<RenderCase>& cases, bool date1904 = false) {
    for (const RenderCase& c : cases)
        EXPECT_EQ(DisplayFormat(c.code).render(c.value, date1904), c.expected)
            << c.code << " with " << c.value;
}

TEST(DisplayFormat, RequiredExamples) {
    // One case per major kind of format: a thousands separator with literal currency, a percent
    // (0.256 is multiplied by 100), a date, elapsed hours, a 12-hour clock, a negative section and
    // a fraction.
    const std::vector<RenderCase> cases = {
        {"#,##0.00 \"€\"", 1234.5, "1,234.50 €"},
        {"0.0%", 0.256, "25.6%"},
        {"dd/mm/yyyy", 43647, "01/07/2019"},
        {"[h]:mm:ss", 1.5, "36:00:00"},
        {"h:mm AM/PM", 0.75, "6:00 PM"},
        {"#,##0.00;(#,##0.00)", -1234.5, "(1,234.50)"},
        {"# ?/?", 0.5, " 1/2"},
    };
    expectRendered(cases);
}

// Two sections: the second takes negative numbers without a sign; three: the third takes zero;
// conditions pick sections; colours are ignored.
TEST(DisplayFormat, SectionsConditionsAndColours) {
    // 0.01 takes the first section because only an exact zero reaches the third. An empty section
    // shows nothing. The sign after a condition depends on the condition: -3 under [<=0] shows
    // "A3", but under [<>0] it shows "-A3", and -50 under [<=-5] shows "-A50". With [>100] first,
    // 50 falls to the third section and -3 to the second, unsigned.
    const std::vector<RenderCase> cases = {
        {"#,##0.00;(#,##0.00)", -1234.5, "(1,234.50)"},
        {"#,##0.00;(#,##0.00)", 1234.5, "1,234.50"},
        {"0;0;\"zero\"", 0, "zero"},
        {"0.0;-0.0;\"zero\"", 0.01, "0.0"},
        {"0;;", -5, ""},
        {";0", 5, ""},
        {"0;-0;;@", 0, ""},
        {"[>=100]\"big\";[<0]\"neg\";\"small\"", 150, "big"},
        {"[>=100]\"big\";[<0]\"neg\";\"small\"", -3, "neg"},
        {"[>=100]\"big\";[<0]\"neg\";\"small\"", 50, "small"},
        {"[<=0]\"A\"0;\"B\"0.0", -3, "A3"},
        {"[<>0]\"A\"0;\"B\"0.0", -3, "-A3"},
        {"[<>0]\"A\"0;\"B\"0.0", 0, "B0.0"},
        {"[>100]\"A\"0;\"B\"0.0;\"C\"0.00", 50, "C50.00"},
        {"[>100]\"A\"0;\"B\"0.0;\"C\"0.00", -3, "B3.0"},
        {"[=0]\"A\"0;\"B\"0.0", 0, "A0"},
        {"[<=-5]\"A\"0;\"B\"0.0", -50, "-A50"},
        {"[Red]0.00", 5, "5.00"},
        {"[Color10]0.00;[Blue]-0.00", -5, "-5.00"},
        {"[RED]#,##0;[GREEN]#,##0", -1234, "1,234"},
    };
    expectRendered(cases);
}

// A minus sign only where a shown digit is not zero, and only from the first section.
TEST(DisplayFormat, MinusSign) {
    // -0.4 under "0" rounds to a shown 0, so it has no sign. -0.05 under "0.0" rounds away from
    // zero to 0.1 and keeps its sign. The minus goes ahead of the whole text, before a locale
    // currency ("-€ 1,234.50"). A section with no digits shows none. -0.001 is not exactly zero,
    // so it takes the second section of "0;0;"zero"" and shows "0".
    const std::vector<RenderCase> cases = {
        {"0", -0.4, "0"},
        {"0.0", -0.05, "-0.1"},
        {"0.0%", -0.0001, "0.0%"},
        {"000", -5, "-005"},
        {"[$€-407] #,##0.00", -1234.5, "-€ 1,234.50"},
        {"#,##0.00;(#,##0.00)", -0.001, "(0.00)"},
        {"\"x\"", -5, "x"},
        {"0;0;\"zero\"", -0.001, "0"},
        {"General", -1234.5, "-1234.5"},
        {"0.00;-General", -1.5, "-1.5"},
    };
    expectRendered(cases);
}

TEST(DisplayFormat, LiteralText) {
    // Characters such as $ - + ( ) : ! ^ & ' ~ { } < > = and space show as themselves without
    // escaping. _x leaves one space in place of x, and *x adds nothing. A trailing _ or * with
    // nothing after it also adds nothing. A lone section containing @ is a text section, so a
    // number ignores it, literal included, and shows as General. A quoted digit is plain text
    // ("0"0" gives "50").
    const std::vector<RenderCase> cases = {
        {"0 \"kg\"", 5, "5 kg"},
        {"\\$0", 5, "$5"},
        {"$0", 5, "$5"},
        {"\\(0\\)", 5, "(5)"},
        {"0_)", 5, "5 "},
        {"0*x", 5, "5"},
        {"_(* #,##0_)", 1234, " 1,234 "},
        {"0.00\\%", 5, "5.00%"},
        {"\"Total: \"0", 5, "Total: 5"},
        {"$-+():!^&'~{}<>= 0", 5, "$-+():!^&'~{}<>= 5"},
        {"@", 1234.5, "1234.5"},
        {"\"x\"@", 1234.5, "1234.5"},
        {"0\"0\"", 5, "50"},
        {"**0", 5, "5"},
        {"0_", 5, "5"},
    };
    expectRendered(cases);
}

// 0 shows a zero, # nothing, ? a space; half away from zero on the 15-digit decimal form.
TEST(DisplayFormat, DigitPlaceholders) {
    // 2.675 is held slightly below itself as a double, yet it shows 2.68, because rounding works
    // on the 15-digit form. A trailing comma divides by 1000 each time ("#,##0," turns 1234567
    // into 1,235), while a comma between placeholders groups thousands. Digits beyond the 15th
    // significant one show as zeros. An all-# integer part shows nothing for 0 (".5"), but the
    // integer digits still appear when they are nonzero (".00" with 1.5 gives "1.50").
    const std::vector<RenderCase> cases = {
        {"0000", 5, "0005"},
        {"#", 0, ""},
        {"#.##", 0.5, ".5"},
        {"0.##", 5, "5"},
        {"?.?\?", 1.5, "1.5 "},
        {"?.?\?", 1, "1.  "},
        {"0.0?", 1, "1.0 "},
        {"#,##0", 1234567.5, "1,234,568"},
        {"0,000", 5, "0,005"},
        {"#,###", 0, ""},
        {"000-00-0000", 123456789, "123-45-6789"},
        {"(###) ###-####", 5551234567, "(555) 123-4567"},
        {"#,##0,", 1234567, "1,235"},
        {"#,##0,,\"M\"", 1234567890, "1,235M"},
        {"0.0,", 1234, "1.2"},
        {"0%", -0.5, "-50%"},
        {"0.0%", 0.256, "25.6%"},
        {"0 %", 0.5, "50 %"},
        {"0.00", 1.005, "1.01"},
        {"0.00", 2.675, "2.68"},
        {"0", 0.5, "1"},
        {"0", 2.5, "3"},
        {"0", -0.5, "-1"},
        {"0", 1.2345678901234567e+19, "12345678901234600000"},
        {"#,##0.00", 1000000000000000, "1,000,000,000,000,000.00"},
        {"0.000000000000000000", 0.1, "0.100000000000000000"},
        {".00", 0.5, ".50"},
        {".00", 1.5, "1.50"},
        {"0.", 5, "5"},
        {"#.0#", 0.25, ".25"},
        {"#,##0.000", 0.0005, "0.001"},
        {"0.0", 59.95, "60.0"},
        {"#,##0", -0.4, "0"},
    };
    expectRendered(cases);
}

TEST(DisplayFormat, Scientific) {
    // E+ always shows the exponent sign; E- shows it only for negative exponents (12345 under
    // 0.00E-00 gives "1.23E04"). With ##0 before the point, the exponent is a multiple of three:
    // 12345 gives 12.3E+3 and 0.00012 gives 120.0E-6. Rounding can carry into the next power
    // (999900 gives 1.00E+06), and the exponent widens past its placeholders when it needs to
    // (1E+100).
    const std::vector<RenderCase> cases = {
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.00E+00", 0.000123, "1.23E-04"},
        {"0.00E+00", 0, "0.00E+00"},
        {"0.00E+00", -12345, "-1.23E+04"},
        {"0.00E-00", 0.000123, "1.23E-04"},
        {"0.00E-00", 12345, "1.23E04"},
        {"0.00e+00", 12345, "1.23e+04"},
        {"##0.0E+0", 12345, "12.3E+3"},
        {"##0.0E+0", 0.00012, "120.0E-6"},
        {"##0.0E+0", 1234567, "1.2E+6"},
        {"0.0E+0", 1e+100, "1.0E+100"},
        {"0.00E+00", 999900, "1.00E+06"},
        {"00.0E+00", 12345, "01.2E+04"},
        {"0.0##E+0", 12345, "1.235E+4"},
        {"0E+0", 5, "5E+0"},
        {"0.00E+00", 1e-300, "1.00E-300"},
    };
    expectRendered(cases);
}

TEST(DisplayFormat, Fractions) {
    // When the fraction is zero, ? placeholders keep its width as spaces ("2    "), and 0.99
    // rounds to a whole 1. With ? denominators, the best denominator of that many digits is
    // chosen: 3.14159265 gives 14/99 with two digits and 16/113 with three. A written number fixes
    // the denominator (/8, /100, /4). Without a whole-number part, improper fractions show (1.5
    // gives 3/2). # placeholders drop a zero fraction entirely ("# #/#" with 2 gives "2").
    const std::vector<RenderCase> cases = {
        {"# ?/?", 0.5, " 1/2"},
        {"# ?/?", 1.5, "1 1/2"},
        {"# ?/?", 2, "2    "},
        {"# ?/?", 0, "0    "},
        {"# ?/?", -1.5, "-1 1/2"},
        {"# ?/?", 0.99, "1    "},
        {"# ?\?/?\?", 1.5, "1  1/2 "},
        {"# ?\?/?\?", 3.14159265, "3 14/99"},
        {"# ?\?\?/?\?\?", 3.14159265, "3  16/113"},
        {"?/?", 1.5, "3/2"},
        {"?/?", 0, "0/1"},
        {"# ?/8", 0.5, " 4/8"},
        {"# ?/100", 0.333, " 33/100"},
        {"# ?/4", 0.875, " 3/4"},
        {"# ?/4", 0.99, "1   "},
        {"0 ?/?", 0.5, "0 1/2"},
        {"# #/#", 2, "2"},
        {"# #/#", 0.5, "1/2"},
        {"?/? \"x\"", 0.5, "1/2 x"},
        {"#,##0 ?/?", 1234.25, "1,234 1/4"},
    };
    expectRendered(cases);
}

// 15 significant digits, plain from 1E-9 to below 1E+15.
TEST(DisplayFormat, General) {
    // Up to 15 significant digits, with trailing zeros dropped, so 0.30000000000000004 shows as
    // 0.3 and 2/3 ends in ...667. A magnitude of 1E+15 or more, or below 1E-9, switches to
    // scientific form, with as many exponent digits as needed and no padding ("1E-10", "1E+100").
    // "General" is matched in any case and may stand among literal text.
    const std::vector<RenderCase> cases = {
        {"General", 0.1, "0.1"},
        {"General", 123456789012345, "123456789012345"},
        {"General", 1e-09, "0.000000001"},
        {"General", 1e-10, "1E-10"},
        {"General", -1.23456789012345e-12, "-1.23456789012345E-12"},
        {"General", 0.3333333333333333, "0.333333333333333"},
        {"General", 0.6666666666666666, "0.666666666666667"},
        {"General", 1e15, "1E+15"},     // LibreOffice: 1000000000000000
        {"General", 1.5e20, "1.5E+20"}, // LibreOffice: 1.5E+020
        {"General", 0.30000000000000004, "0.3"},
        {"General", 0, "0"},
        {"General", 1e+100, "1E+100"},
        {"General", 1234.5, "1234.5"},
        {"\"$\"General", 5, "$5"},
        {"General\" kg\"", 5.5, "5.5 kg"},
        {"general", 0.1, "0.1"},
    };
    expectRendered(cases);
}

// The 1900 system as spreadsheet programs show it: serial 60 is 1900-02-29.
TEST(DisplayFormat, Dates) {
    // Serial 1 is 1900-01-01, and serial 0 shows as day 0 of January. 60 is the nonexistent 29
    // February 1900, so weekdays before March 1900 follow that calendar: 1 is a Sunday and 60 a
    // Wednesday. A fraction close enough to 1 rounds into the next day (43647.9999999999 gives
    // 2019-07-02). mmmmm shows the month's initial. y and yy show two digits, yyy and yyyy four.
    const std::vector<RenderCase> cases = {
        {"dd/mm/yyyy", 43647, "01/07/2019"},
        {"yyyy-mm-dd", 60, "1900-02-29"}, // LibreOffice: a day earlier up to here
        {"yyyy-mm-dd", 61, "1900-03-01"},
        {"yyyy-mm-dd", 59, "1900-02-28"},
        {"yyyy-mm-dd", 1, "1900-01-01"},
        {"yyyy-mm-dd", 0, "1900-01-00"},
        {"yyyy-mm-dd", -1, "1899-12-29"},
        {"yyyy-mm-dd", 366, "1900-12-31"},
        {"m/d/yy", 43647, "7/1/19"},
        {"d-mmm-yy", 43647, "1-Jul-19"},
        {"mmmm d, yyyy", 43647, "July 1, 2019"},
        {"dddd", 43647, "Monday"},
        {"ddd, mmm d", 43647, "Mon, Jul 1"},
        {"mmmmm", 43466, "J"},
        {"yy", 43647, "19"},
        {"y yy yyy yyyy", 43647, "19 19 2019 2019"}, // LibreOffice: y 19 19y 2019
        {"dd.mm.yyyy", 43647, "01.07.2019"},
        {"yyyy\"年\"m\"月\"d\"日\"", 43647, "2019年7月1日"},
        {"m mm mmm mmmm mmmmm", 43647, "7 07 Jul July J"},
        {"d dd ddd dddd", 43647, "1 01 Mon Monday"},
        {"dddd", 1, "Sunday"},
        {"dddd", 60, "Wednesday"},
        {"yyyy-mm-dd", 2958465, "9999-12-31"},
        {"yyyy-mm-dd", 43647.9999999999, "2019-07-02"},
        {"mm/dd/yyyy", 36526, "01/01/2000"},
        {"YYYY-MM-DD", 43647, "2019-07-01"},
    };
    expectRendered(cases);
}

// Clock times are cut to the shown second, elapsed times rounded.
TEST(DisplayFormat, Times) {
    // 0.7499999 of a day is 17:59:59.99, which h:mm cuts to 17:59. 0.99999537 is 86399.6 s:
    // [h]:mm:ss rounds it up to 24:00:00, while h:mm:ss shows 23:59:59, yet a date plus a time
    // rounds it into the next day. Fractional-second digits round (10.6666 s shows as 10.67). A
    // negative clock time wraps within the day (-0.25 gives 18:00:00), while an elapsed time keeps
    // its sign. m after h or before s means minutes. a/p keeps its written case, while am/pm shows
    // as upper case.
    const std::vector<RenderCase> cases = {
        {"[h]:mm:ss", 1.5, "36:00:00"},
        {"[h]:mm:ss", -1.5, "-36:00:00"},
        {"h:mm AM/PM", 0.75, "6:00 PM"},
        {"hh:mm AM/PM", 0, "12:00 AM"},
        {"hh:mm AM/PM", 0.5, "12:00 PM"},
        {"h:mm a/p", 0.75, "6:00 p"},
        {"h:mm A/P", 0.25, "6:00 A"}, // LibreOffice: 6:00 a
        {"h:mm:ss", 0.99999999, "23:59:59"},
        {"h:mm:ss", -0.25, "18:00:00"},
        {"h:mm", 0.7499999, "17:59"},
        {"h:mm", 0.75046296, "18:00"},
        {"mm:ss.00", 0.000123456, "00:10.67"},
        {"h:mm:ss.000", 0.5123456789, "12:17:46.667"},
        {"[m]:ss", 0.5, "720:00"},
        {"[s]", 0.5, "43200"},
        {"[mm]:ss", 0.01, "14:24"},
        {"[hh]:mm", 2.5, "60:00"},
        {"h hh m mm s ss", 43647.0423, "1 01 0 00 54 54"},
        {"yyyy-mm-dd hh:mm:ss", 43647.99999999, "2019-07-02 00:00:00"},
        {"yyyy-mm-dd hh:mm:ss", 43647.479166666664, "2019-07-01 11:30:00"},
        {"h:mm:ss", 43647.479166666664, "11:30:00"},
        {"h:mm:ss.0", 0.4791661458333333, "11:29:59.9"},
        {"hh:mm:ss.0", 0.500001, "12:00:00.1"},
        {"AM/PM h", 0.75, "PM 6"},
        {"h AM/PM", 0, "12 AM"},
        {"mm/dd/yyyy hh:mm AM/PM", 43647.5, "07/01/2019 12:00 PM"},
        {"dddd, mmmm dd, yyyy hh:mm:ss", 43647.75, "Monday, July 01, 2019 18:00:00"},
        {"h:m", 0.5104, "12:14"},
        {"m:ss", 0.0104, "14:58"},
        {"[h]", 2.5, "60"},
        {"s", 0.0001, "8"},
        {"[h]:mm:ss", 0.9999953703703705, "24:00:00"},
        {"h:mm:ss", 0.9999953703703705, "23:59:59"},
        {"yyyy-mm-dd hh:mm", 43647.99999537037, "2019-07-02 00:00"},
        {"HH:MM:SS", 0.75, "18:00:00"},
        {"h:mm:ss am/pm", 0.75, "6:00:00 PM"},
    };
    expectRendered(cases);
}

// English conventions whatever the locale tag; its currency text is kept.
TEST(DisplayFormat, LocaleAndCurrency) {
    // [$text-tag] keeps the text before the hyphen as literal currency, and the tag changes
    // neither separators nor date order (5.5 under [$-407] stays "5.50"). A tag alone, or a
    // bracket such as [DBNum1], shows nothing. Under [$-F800] the day shows unpadded even though
    // the code has dd.
    const std::vector<RenderCase> cases = {
        {"[$€-407]#,##0.00", 1234.5, "€1,234.50"},
        {"[$USD] #,##0", 1234, "USD 1,234"},
        {"#,##0.00 [$€-407]", -1234.5, "-1,234.50 €"},
        {"[$-409]mmmm d, yyyy", 43647, "July 1, 2019"},
        {"[$-F800]dddd, mmmm dd, yyyy", 43647, "Monday, July 1, 2019"},
        {"[$-F400]h:mm:ss AM/PM", 0.75, "6:00:00 PM"}, // LibreOffice: 06:00:00 PM
        {"[$-407]0.00", 5.5, "5.50"},                  // LibreOffice: 5,50
        {"[$£-809]#,##0", 5, "£5"},
        {"[$$-409]#,##0.00", 5, "$5.00"},
        {"[$-409]h:mm:ss AM/PM;@", 0.75, "6:00:00 PM"},
        {"[DBNum1]0", 5, "5"},
    };
    expectRendered(cases);
}

TEST(DisplayFormat, Date1904) {
    // In the 1904 system serial 0 is 1904-01-01, a Friday. The same serial lands four years and a
    // day later than in the 1900 system (43466 is 2019-01-01 there and 2023-01-02 here). Negative
    // serials count back from it, and elapsed times are unaffected.
    const std::vector<RenderCase> cases = {
        {"yyyy-mm-dd", 0, "1904-01-01"}, {"yyyy-mm-dd", 43466, "2023-01-02"},
        {"dddd", 0, "Friday"},           {"yyyy-mm-dd hh:mm", 1.5, "1904-01-02 12:00"},
        {"dddd", 43466, "Monday"},       {"yyyy-mm-dd", -1, "1903-12-31"},
        {"[h]:mm", 1.5, "36:00"},
    };
    expectRendered(cases, true);
}

// The id is text because lookup is on the exact string, so "014" finds nothing even though "14"
// does.
struct IdCase {
    std::string_view id;
    double value;
    std::string_view expected;
};

// The built-in formats as a spreadsheet program in an en-US locale shows them; the East Asian
// date ids as ISO dates.
TEST(DisplayFormat, BuiltinIds) {
    // The accounting ids (5-8, 37-44) end in a space from _) on positives and zero, and some of
    // them show a bare "-" for zero. 45 and 47 show minutes and seconds of 0.0123 days. 23 and 82
    // have no built-in code and fall back to General.
    const std::vector<IdCase> cases = {
        {"0", 1234.5, "1234.5"},
        {"1", 1234.5, "1235"},
        {"2", 1234.567, "1234.57"},
        {"3", 1234567.5, "1,234,568"},
        {"4", -1234.5, "-1,234.50"},
        {"5", 1234.5, "$1,235 "},
        {"5", -1234.5, "($1,235)"},
        {"6", -1234.5, "($1,235)"},
        {"7", 1234.5, "$1,234.50 "},
        {"7", -1234.5, "($1,234.50)"},
        {"8", -1234.5, "($1,234.50)"},
        {"9", 0.256, "26%"},
        {"10", 0.256, "25.60%"},
        {"11", 12345, "1.23E+04"},
        {"12", 0.5, " 1/2"},
        {"13", 0.333, "  1/3 "},
        {"14", 43647, "7/1/2019"},
        {"15", 43647, "1-Jul-19"},
        {"16", 43647, "1-Jul"},
        {"17", 43647, "Jul-19"},
        {"18", 0.75, "6:00 PM"},
        {"19", 0.75, "6:00:00 PM"},
        {"20", 0.75, "18:00"},
        {"21", 0.75, "18:00:00"},
        {"22", 43647.75, "7/1/2019 18:00"},
        {"37", 1234, "1,234 "},
        {"37", -1234, "(1,234)"},
        {"38", -1234, "(1,234)"},
        {"39", 1234.5, "1,234.50 "},
        {"40", -1234.5, "(1,234.50)"},
        {"41", 1234, " 1,234 "},
        {"41", -1234, " (1,234)"},
        {"41", 0, " - "},
        {"42", 1234, " $1,234 "},
        {"42", 0, " $- "},
        {"43", 1234.5, " 1,234.50 "},
        {"43", 0, " -   "},
        {"44", -1234.5, " $(1,234.50)"},
        {"44", 0, " $-   "},
        {"45", 0.0123, "17:42"},
        {"46", 1.5, "36:00:00"},
        {"47", 0.0123456, "17:46.7"},
        {"48", 12345, "12.3E+3"},
        {"49", 1234.5, "1234.5"},
        {"27", 43647.75, "2019-07-01"}, // LibreOffice: 7/1/2019
        {"31", 1234.5, "1903-05-18"},   // LibreOffice: 5/18/1903
        {"32", 43647.75, "18:00:00"},
        {"36", 43647, "2019-07-01"}, // LibreOffice: 7/1/2019
        {"50", 43647, "2019-07-01"}, // LibreOffice: 7/1/2019
        {"58", 43647, "2019-07-01"}, // LibreOffice: 7/1/2019
        {"59", 1234.5, "1235"},
        {"60", 1234.5, "1234.50"},
        {"62", 1234.5, "1,234.50"},
        {"63", 1234.5, "$1,235 "},
        {"67", 0.5, "50%"},
        {"69", 0.5, " 1/2"},
        {"70", 1234.5, "1234  1/2 "},
        {"71", 43647, "2019-07-01"}, // LibreOffice: 7/1/2019
        {"73", 43647, "1-Jul-19"},
        {"76", 0.75, "18:00"},
        {"78", 43647.75, "2019-07-01 18:00"}, // LibreOffice: 7/1/2019 18:00
        {"79", 0.0123, "17:42"},
        {"80", 1.5, "36:00:00"},
        {"81", 0.0123456, "17:46.7"},
        {"23", 1234.5, "1234.5"},
        {"82", 1234.5, "1234.5"},
    };
    for (const IdCase& c : cases) {
        std::string_view code = builtinDisplayCode(c.id);
        // An empty code means the id has no built-in format, and the default-constructed
        // DisplayFormat renders as General.
        DisplayFormat format = code.empty() ? DisplayFormat() : DisplayFormat(code);
        EXPECT_EQ(format.render(c.value), c.expected) << "id " << c.id << " with " << c.value;
    }
    // A leading zero does not match "14", and id 164 has no built-in code.
    EXPECT_EQ(builtinDisplayCode("014"), "");
    EXPECT_EQ(builtinDisplayCode("164"), "");
}

TEST(DisplayFormat, ValuesBeyondAnyFormat) {
    const double inf = std::numeric_limits<double>::infinity();
    const DisplayFormat number("#,##0.00");
    // Infinities and NaN give "#NUM!" whatever the format.
    EXPECT_EQ(number.render(inf), "#NUM!");
    EXPECT_EQ(number.render(-inf), "#NUM!");
    EXPECT_EQ(number.render(std::nan("")), "#NUM!");
    // Negative zero shows without a sign.
    EXPECT_EQ(number.render(-0.0), "0.00");
    // 309 integer digits, 15 of them significant, with separators.
    std::string big = number.render(std::numeric_limits<double>::max());
    // Only the first 15 digits are significant (179769313486232), and zeros follow them.
    EXPECT_EQ(big.substr(0, 20), "179,769,313,486,232,");
    // 309 integer digits need ceil(309/3) - 1 = 102 thousands separators, plus the point and two
    // decimals.
    EXPECT_EQ(big.size(), 309u + 102u + 3u);
    // A serial beyond any calendar is shown in General.
    EXPECT_EQ(DisplayFormat("yyyy-mm-dd").render(1e300), "1E+300");
    // An elapsed time too large for the format also falls back to General, keeping its sign.
    EXPECT_EQ(DisplayFormat("[h]:mm").render(-1e12), "-1000000000000");
    EXPECT_EQ(DisplayFormat("# ?/?").render(1e300).substr(0, 4), "1000");
    EXPECT_EQ(DisplayFormat("?/?").render(1e20), "100000000000000000000/1");
    // The percent multiplies 1e307 by 100, which overflows a double to infinity, so the result is
    // #NUM!.
    EXPECT_EQ(DisplayFormat("0.0%").render(1e307), "#NUM!");
    EXPECT_EQ(DisplayFormat("# ?/?%").render(-1e307), "#NUM!");
    // Scaling 1e308 to eighths overflows in the same way; 1e20 under "?/?" still fits and shows
    // whole over 1.
    EXPECT_EQ(DisplayFormat("?/8").render(1e308), "#NUM!");
}

TEST(DisplayFormat, MalformedCodesStillRender) {
    // "0.0.0" treats the first point as the decimal point and the second as literal, so 5.25 puts
    // 2, then ".", then 5. "0;0;0;0;0" renders -5 from the second section, unsigned. "E+0" has no
    // mantissa digit before it, so E+ is literal text.
    const std::vector<RenderCase> cases = {
        {"", 5, "5"},             // no code: General
        {"[Red]", -5, "-5"},      // colour alone: General
        {"0 \"abc", 5, "5 abc"},  // the quote runs to the end
        {"[Red0.00;0", 5, "5"},   // so does the bracket
        {"\\", 5, "5"},           // an escape of nothing
        {"0;0;0;0;0", -5, "5"},   // a fifth section means nothing
        {"[>;]0", 5, "5"},        // a condition without a number is ignored
        {"0.0.0", 5.25, "5.2.5"}, // a second point is literal
        {"E+0", 5, "E+5"},        // no mantissa: literal
        {"0/", 5, "5/"},          // no denominator: literal
        {"[hh", 1.5, "36"},       // an unclosed elapsed part
    };
    expectRendered(cases);
}

TEST(DisplayFormat, TextValues) {
    std::string out;
    // With four sections, a text takes the fourth; its _) adds one trailing space.
    DisplayFormat("0;-0;0;\"t:\"@_)").renderText("abc", out);
    EXPECT_EQ(out, "t:abc ");
    out.clear();
    DisplayFormat("\"x\"@").renderText("abc", out);
    EXPECT_EQ(out, "xabc");
    out.clear();
    // A format with no text section shows the text unchanged, as do "0.00" and a two-section
    // numeric format.
    DisplayFormat("0.00").renderText("abc", out);
    EXPECT_EQ(out, "abc");
    out.clear();
    DisplayFormat("0;-0").renderText("abc", out);
    EXPECT_EQ(out, "abc");
}

TEST(DisplayFormat, IsGeneral) {
    // isGeneral is true for the default format, an empty code or a single section that is exactly
    // General in any case.
    EXPECT_TRUE(DisplayFormat().isGeneral());
    EXPECT_TRUE(DisplayFormat("General").isGeneral());
    EXPECT_TRUE(DisplayFormat("GENERAL").isGeneral());
    EXPECT_TRUE(DisplayFormat("").isGeneral());
    EXPECT_FALSE(DisplayFormat("0").isGeneral());
    // A second section, or a literal beside General, makes it false, even though each section
    // renders like General.
    EXPECT_FALSE(DisplayFormat("General;-General").isGeneral());
    EXPECT_FALSE(DisplayFormat("General\" kg\"").isGeneral());
}

TEST(DisplayGeneral, FifteenSignificantDigits) {
    const std::vector<std::pair<double, std::string_view>> cases = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.3"},
        {123456789012345, "123456789012345"},
        {999999999999999.9, "1E+15"},
        {1.23456789012345678e15, "1.23456789012346E+15"},
        {1e-9, "0.000000001"},
        {9.99999999999999e-10, "9.99999999999999E-10"},
        {1.5e-300, "1.5E-300"},
        {8323.3799999999992, "8323.38"},
    };
    // renderGeneral is called on a fresh string each time, so the comparison sees only this
    // value's text.
    for (const auto& [value, expected] : cases) {
        std::string out;
        // 999999999999999.9 rounds to 1E+15 at 15 digits and then switches to scientific form.
        // 8323.3799999999992 rounds its run of 9s up to 8323.38.
        renderGeneral(value, out);
        EXPECT_EQ(out, expected) << value;
    }
}

} // namespace
} // namespace ledgerine::xlsx
