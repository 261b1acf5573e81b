/*
 * Table-driven tests for the sheet-name pattern matcher and for choosing which sheets of a
 * workbook to process. matchesPattern is checked on exact names, "*" and "?" wildcards, letter
 * case and multi-byte UTF-8 names, where "?" must take one whole character and not one byte.
 * selectSheets is then checked against a fixed set of tabs in every visibility state. The
 * selection's patterns and its boolean member filter the listed names, and the result follows the
 * order of the listing rather than the tab order.
 */
#include "driver/selection.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ledgerine::driver {
namespace {

using xlsx::SheetState;
using xlsx::SheetTab;

// Each row gives the expected answer for one pattern and name pair. The whole name must be
// covered, so a trailing space or a missing letter fails the match.
TEST(MatchesPattern, Wildcards) {
    struct Case {
        std::string pattern;
        std::string name;
        bool matches;
    };
    // A star cannot reorder letters: "*a*b*" fails on "xbyaz" because the b comes before the a.
    // "*?" still needs one character, which the empty name lacks.
    const Case cases[] = {
        {"Data", "Data", true},
        {"Data", "data", false}, // letter case matters
        {"Data", "Data ", false},
        {"Data", "Dat", false},
        {"", "", true},
        {"", "x", false},
        {"*", "", true},
        {"*", "anything at all", true},
        {"Q*", "Q1", true},
        {"Q*", "Q", true},
        {"Q*", "q1", false},
        {"*1", "Q1", true},
        {"*1", "Q12", false},
        {"Q?", "Q1", true},
        {"Q?", "Q", false},
        {"Q?", "Q12", false},
        {"?", "", false},
        {"*a*b*", "xaybz", true},
        {"*a*b*", "xbyaz", false},
        {"a*b*c", "abbbc", true},
        {"a*b*c", "abcbd", false},
        {"**", "x", true},
        {"*?", "", false},
        {"Sales *", "Sales 2019", true},
        // "?" stands for one character, whatever its number of bytes.
        {"?bersicht",
         "\xC3\x9C"
         "bersicht",
         true},
        {"??bersicht",
         "\xC3\x9C"
         "bersicht",
         false},
        {"\xE3\x83\x87??", "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF", true}, // データ
        {"?", "\xF0\x9F\x93\x8A", true},                                  // one emoji
        {"*\xE3\x82\xBF", "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF", true},
        // A byte that starts no sequence is one character of its own.
        {"??", "\x80\x80", true},
    };
    // The pattern and name are streamed on failure so that a broken row can be told apart from the
    // others.
    for (const Case& c : cases)
        EXPECT_EQ(matchesPattern(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
}

// Q2 is Hidden and Q3 VeryHidden, so each of the three visibility states is present.
TEST(SheetSelection, PatternsAndHiddenSheets) {
    const std::vector<SheetTab> tabs = {{"Summary", SheetState::Visible},
                                        {"Q1", SheetState::Visible},
                                        {"Q2", SheetState::Hidden},
                                        {"Q3", SheetState::VeryHidden},
                                        {"Notes", SheetState::Visible}};
    // Listing order differs from the tab order; the result keeps the order given.
    const std::vector<std::string> names = {"Notes", "Q3", "Q1", "Summary", "Q2"};
    struct Case {
        SheetSelection selection;
        std::vector<std::string> selected;
        bool active;
    };
    // An empty selection is inactive and passes every listed name through. Patterns or the flag
    // make it active. With the flag set, only Visible tabs remain: "Q*" yields just Q1, and
    // selecting Q2 alone yields nothing. A pattern that matches no name gives an empty list, not
    // all names.
    const Case cases[] = {
        {{}, names, false},
        {{{}, true}, {"Notes", "Q1", "Summary"}, true},
        {{{"Q*"}, false}, {"Q3", "Q1", "Q2"}, true},
        {{{"Q*"}, true}, {"Q1"}, true},
        {{{"Summary", "Notes"}, false}, {"Notes", "Summary"}, true},
        {{{"Q2"}, true}, {}, true},
        {{{"Nothing"}, false}, {}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.selection.active(), c.active);
        // Only the first pattern is printed, which is enough to tell the rows apart.
        EXPECT_EQ(selectSheets(c.selection, names, tabs), c.selected)
            << (c.selection.patterns.empty() ? "" : c.selection.patterns[0]);
    }
}

} // namespace
} // namespace ledgerine::driver
