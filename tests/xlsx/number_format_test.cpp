#include "xlsx/number_format.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ledgerine::xlsx {
namespace {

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
    const char* last = code.data();
    bool firstSection = true;
    do {
        if (!firstSection) out += "|";
        firstSection = false;
        bool firstToken = true;
        while (scanner.next(token)) {
            EXPECT_GE(token.text.data(), last) << code;
            EXPECT_LE(token.text.data() + token.text.size(), code.data() + code.size()) << code;
            last = token.text.data() + token.text.size();
            if (!firstToken) out += " ";
            firstToken = false;
            out += kindName(token.kind);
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
    for (const TokenCase& c : cases)
        EXPECT_EQ(tokens(c.code), c.expected) << c.code;
}

TEST(FormatScanner, NextSectionPassesOverTheRest) {
    FormatScanner scanner("\"x;y\"0;[;]#;@");
    FormatToken token;
    ASSERT_TRUE(scanner.nextSection());
    ASSERT_TRUE(scanner.nextSection());
    ASSERT_TRUE(scanner.next(token));
    EXPECT_EQ(token.kind, FormatTokenKind::Other);
    EXPECT_EQ(token.text, "@");
    EXPECT_FALSE(scanner.next(token));
    EXPECT_FALSE(scanner.nextSection());
    EXPECT_FALSE(scanner.nextSection());
    EXPECT_FALSE(scanner.next(token));
}

} // namespace
} // namespace ledgerine::xlsx
