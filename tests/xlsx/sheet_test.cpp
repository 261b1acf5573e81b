/*
 * Checks the Sheet cell store and the cell-reference readers. Cells go in through append or
 * appendAt in strictly increasing row-major order, and come back out through text, forEachCell,
 * data, rowKinds and storedCells. appendAt takes worksheet positions, which a later setOrigin
 * makes relative. dropFrom and dropRowsBefore then remove stored cells from a point onward or
 * before a row. SheetData ties its field accessors to the current kind, and columnNumber and
 * readCellReference turn letters and digits into numbers.
 */
#include "errors/errors.h"
#include "xlsx/sheet.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ledgerine::xlsx {
namespace {

using K = SheetDataKind;

// A default Sheet holds no cells and no column kinds, and reading a position that holds no cell
// gives an empty string rather than an error.
TEST(Sheet, EmptyShapeHasNoData) {
    Sheet s;
    EXPECT_TRUE(s.data().empty());
    EXPECT_TRUE(s.colType.empty());
    EXPECT_EQ(s.text(0, 0), "");
}

TEST(Sheet, ManyCellsAcrossBlocks) {
    // Rows of seven cells, some longer than a block, so rows move to fresh blocks whole.
    Sheet s;
    s.shape = {40000, 7};
    // Rows where r % 3 == 0 step by two, so they hold only columns 0, 2, 4 and 6; every other row
    // holds all seven.
    for (int32_t r = 0; r < 40000; ++r)
        for (int32_t c = 0; c < 7; c += (r % 3 == 0 ? 2 : 1))
            s.append(r, c, K::Num,
                     r == 20000 && c == 3 ? std::string(3u << 20, 'x')
                                          : std::to_string(r) + ":" + std::to_string(c));
    size_t seen = 0;
    bool ordered = true;
    int32_t lastRow = -1, lastColumn = -1;
    s.forEachCell([&](const Sheet::CellView& v) {
        // Each visited cell must come strictly after the previous one, so forEachCell must walk
        // rows upward and columns upward within a row.
        if (v.row < lastRow || (v.row == lastRow && v.column <= lastColumn)) ordered = false;
        std::string expected = v.row == 20000 && v.column == 3
                                   ? std::string(3u << 20, 'x')
                                   : std::to_string(v.row) + ":" + std::to_string(v.column);
        if (v.text != expected) ordered = false;
        lastRow = v.row, lastColumn = v.column;
        ++seen;
    });
    EXPECT_TRUE(ordered);
    // The visit count matches storedCells, so the gaps in every third row are never visited.
    EXPECT_EQ(seen, s.storedCells());
    EXPECT_EQ(s.text(39999, 6), "39999:6");
    EXPECT_EQ(s.text(3, 1), ""); // every third row skips odd columns
    // 3u << 20 is 3,145,728 bytes, and all of them come back intact.
    EXPECT_EQ(s.text(20000, 3).size(), 3u << 20);
}

// Every length of text comes back byte for byte, whatever way it is copied in, and a cell's
// copy never reaches into its neighbours.
TEST(Sheet, TextsOfEveryLengthKeepTheirBytes) {
    Sheet s;
    std::vector<std::string> texts;
    // Builds 41 texts of lengths 0 through 40, each starting at a different letter, so adjacent
    // cells never share their content.
    for (size_t n = 0; n <= 40; ++n) {
        std::string t;
        for (size_t i = 0; i < n; ++i)
            t += static_cast<char>('a' + (n + i) % 26);
        texts.push_back(t);
    }
    s.shape = {2, static_cast<int32_t>(texts.size())};
    for (int32_t r = 0; r < 2; ++r)
        for (size_t c = 0; c < texts.size(); ++c)
            s.append(r, static_cast<int32_t>(c), K::Num, texts[r == 0 ? c : texts.size() - 1 - c]);
    for (int32_t r = 0; r < 2; ++r)
        for (size_t c = 0; c < texts.size(); ++c)
            EXPECT_EQ(s.text(r, static_cast<int32_t>(c)), texts[r == 0 ? c : texts.size() - 1 - c])
                << r << " " << c;
}

TEST(Sheet, WorksheetPositionsAndOrigin) {
    Sheet s;
    // These are raw worksheet positions, so row -2 is accepted; only setOrigin later makes them
    // relative.
    s.appendAt(-2, 0, K::Num, "a");
    s.appendAt(5, 3, K::SharedString, "b");
    s.appendAt(5, 4, K::Boolean, "c");
    s.appendAt(6, 2, K::Num, "d");
    // A position at or before the last one breaks the order; the next one keeps it.
    EXPECT_THROW(s.appendAt(6, 2, K::Num, "x"), std::logic_error);
    EXPECT_THROW(s.appendAt(5, 9, K::Num, "x"), std::logic_error);
    s.appendAt(6, 3, K::Num, "e");
    // setOrigin(-2, 0) shifts each stored position by two rows: worksheet (5, 3) reads as (7, 3)
    // and (6, 3) as (8, 3).
    s.setOrigin(-2, 0);
    s.shape = {9, 5};
    EXPECT_EQ(s.text(0, 0), "a");
    EXPECT_EQ(s.text(7, 3), "b");
    EXPECT_EQ(s.text(8, 3), "e");
    // rowKinds gives one kind per column of the row, with Initial where no cell is stored.
    EXPECT_EQ(s.rowKinds(7, 5),
              (std::vector<K>{K::Initial, K::Initial, K::Initial, K::SharedString, K::Boolean}));
    // Stored cells are (0,0), (7,3), (7,4), (8,2) and (8,3); dropFrom(7, 4) removes (7,4) and
    // everything after it in row order, leaving two.
    s.dropFrom(7, 4);
    EXPECT_EQ(s.text(7, 4), "");
    EXPECT_EQ(s.text(8, 2), "");
    EXPECT_EQ(s.text(8, 3), "");
    EXPECT_EQ(s.storedCells(), 2u);
    // dropRowsBefore(1) removes row 0, so only (7, 3) is left.
    s.dropRowsBefore(1);
    EXPECT_EQ(s.text(0, 0), "");
    EXPECT_EQ(s.storedCells(), 1u);
}

TEST(Sheet, OrderIsEnforced) {
    Sheet s;
    s.append(1, 1, K::Num, "x");
    // Each rejected position is not after (1, 1): the same cell, an earlier row, and a negative
    // row all throw std::logic_error.
    EXPECT_THROW(s.append(1, 1, K::Num, "y"), std::logic_error);
    EXPECT_THROW(s.append(0, 5, K::Num, "y"), std::logic_error);
    EXPECT_THROW(s.append(-1, 0, K::Num, "y"), std::logic_error);
}

// setKind decides which accessors may be used; after switching from Formula to Num, nvalue reads
// empty, and reading bvalue under Num throws FieldDefect naming the field, the discriminant and
// the type.
TEST(SheetData, FieldsFollowTheKind) {
    SheetData d;
    EXPECT_EQ(d.kind(), K::Initial);
    d.setKind(K::Formula);
    d.fvalue() = "A1";
    d.fnvalue() = "2";
    EXPECT_EQ(d.fnvalue(), "2");
    d.setKind(K::Num);
    EXPECT_EQ(d.nvalue(), "");
    try {
        (void)d.bvalue();
        FAIL();
    } catch (const FieldDefect& e) {
        EXPECT_STREQ(e.what(),
                     "'bvalue' is not accessible using discriminant 'kind' of type 'SheetData'");
    }
}

TEST(CellReference, Columns) {
    // Letters form a base-26 number with digits 1 to 26: AA is 1*26+1 = 27, XFD is 24*676+6*26+4 =
    // 16384, and the empty string gives 0.
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"", 0}, {"A", 1}, {"Z", 26}, {"AA", 27}, {"AZ", 52}, {"BA", 53}, {"XFD", 16384}};
    for (const auto& [letters, n] : cases)
        EXPECT_EQ(columnNumber(letters), n) << letters;
}

// Plain digits are read directly; everything else by the integer prefix rule, with its errors.
TEST(CellReference, LettersAndRow) {
    struct Case {
        std::string text;
        std::string letters;
        int32_t row;
        size_t used;
    };
    // Each case lists the letters and row read and how many characters were used. Only capital
    // letters count, so a1 reads nothing. A sign, leading zeros and underscores between digits are
    // taken, and a trailing underscore is still used. Reading stops at any other character, so
    // B2:D5 uses two.
    const std::vector<Case> cases = {
        {"B3", "B", 3, 2},
        {"XFD1048576", "XFD", 1048576, 10},
        {"A123456789", "A", 123456789, 10},
        {"A2147483647", "A", 2147483647, 11},
        {"A0012", "A", 12, 5},
        {"A1_000", "A", 1000, 6},
        {"A12_", "A", 12, 4},
        {"A+5", "A", 5, 3},
        {"A-5", "A", -5, 3},
        {"B2:D5", "B", 2, 2},
        {"A12x", "A", 12, 3},
        {"A", "A", 0, 1},
        {"a1", "", 0, 0},
        {"", "", 0, 0},
    };
    for (const Case& c : cases) {
        CellReference ref;
        EXPECT_EQ(readCellReference(c.text, 0, ref), c.used) << c.text;
        EXPECT_EQ(ref.letters, c.letters) << c.text;
        EXPECT_EQ(ref.row, c.row) << c.text;
    }
    CellReference ref;
    // 2147483648 is one past the int32 maximum and raises RangeError, while twenty digits are
    // rejected earlier as an invalid integer with ValueError.
    EXPECT_THROW(readCellReference("A2147483648", 0, ref), errors::RangeError);
    EXPECT_THROW(readCellReference("A99999999999999999999", 0, ref), errors::ValueError);
}

} // namespace
} // namespace ledgerine::xlsx
