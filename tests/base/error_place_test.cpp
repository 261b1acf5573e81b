/*
 * Tests place marks, which record where an error arose: each PlaceMark names a workbook, sheet or
 * cell through a callback, and the place is noted only when an exception unwinds through the mark.
 * takeErrorPlace hands over the noted place and leaves it empty, and clearErrorPlace resets it
 * before each test.
 */
#include "base/error_place.h"
#include "errors/errors.h"

#include <gtest/gtest.h>
#include <string>

namespace ledgerine::base {
namespace {

using errors::IOError;
using errors::KeyError;
using errors::Reason;
using errors::ValueError;

using Part = PlacePart;

void convert(bool fail) {
    PlaceMark workbook(Part::Workbook, [] { return std::string("Q1.xlsx"); });
    PlaceMark sheet(Part::Sheet, [] { return std::string("Data"); });
    int row = 6;
    // The callback captures row by reference, so its text shows row as it is when the callback
    // runs, not when the mark is made.
    PlaceMark cell(Part::Cell, [&] { return "C" + std::to_string(row); });
    ++row;
    if (fail) throw ValueError("invalid integer: x");
}

TEST(ErrorPlace, MarksNoteTheirPartOnlyWhileAnErrorLeavesThem) {
    clearErrorPlace();
    convert(false);
    // Leaving the marks normally records nothing.
    EXPECT_TRUE(takeErrorPlace().empty());

    try {
        convert(true);
        ADD_FAILURE() << "no error";
    } catch (const ValueError&) {
        ErrorPlace place = takeErrorPlace();
        EXPECT_EQ(place.workbook, "Q1.xlsx");
        EXPECT_EQ(place.sheet, "Data");
        // The description is made as the error passes, with the state of that moment.
        EXPECT_EQ(place.cell, "C7");
    }
    EXPECT_TRUE(takeErrorPlace().empty());
}

TEST(ErrorPlace, TheInnermostMarkOfAPartWins) {
    clearErrorPlace();
    try {
        PlaceMark outer(Part::Sheet, [] { return std::string("outer"); });
        PlaceMark inner(Part::Sheet, [] { return std::string("inner"); });
        // Both marks are for the sheet; the inner one's name is the one kept.
        throw IOError("cannot open: x");
    } catch (const IOError&) {
        EXPECT_EQ(takeErrorPlace().sheet, "inner");
    }
}

TEST(ErrorPlace, AnErrorCaughtInsideAMarkLeavesItAlone) {
    clearErrorPlace();
    {
        PlaceMark mark(Part::Workbook, [] { return std::string("Q1.xlsx"); });
        try {
            throw KeyError("key not found: x");
        } catch (const KeyError&) {
        }
    }
    EXPECT_TRUE(takeErrorPlace().empty());
}

TEST(ErrorPlace, AReasonTravelsBesideTheMessage) {
    // The Reason is kept apart in reason() and never appears in report(); with no Reason given,
    // reason() is empty.
    IOError e("cannot open: a.csv", Reason{"Permission denied"});
    EXPECT_EQ(e.report(), "cannot open: a.csv [IOError]");
    EXPECT_EQ(e.reason(), "Permission denied");
    EXPECT_EQ(IOError("cannot open: a.csv").reason(), "");
}

} // namespace
} // namespace ledgerine::base
