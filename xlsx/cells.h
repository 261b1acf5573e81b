// Cell value conversion: reads one worksheet cell (a c element) into a SheetData, turning date
// and time numbers into their final texts on the way (date_time.h), and turns a SheetData into
// the text the output gets.
//
// A cell's kind does not depend on attribute order: a type t other than "n" decides; without
// t, or with t="n", the style s decides (a present s is still looked up, with its errors). A
// value is the whole text of the cell's own v element wherever it stands inside c; reading
// never goes past the cell's end. A d cell holding an ISO 8601 date keeps that text.
//
// Values as displayed (a display context): number, date and time cells become what their
// style's number format shows (number_format.h) in place of the date and time rules, which then
// raise nothing; a value that is no finite number stays as stored; error cells keep their error
// text.
//
// Raises: UnKnownSheetDataKindError "unsupport sheet data kind"; ValueError "invalid integer:
// ", "invalid float: ", "cannot interpret as a bool: " + text; IndexError for a style or shared
// string index outside its list; RangeError for a negative time of day and for numbers beyond
// 32 bits; OverflowError for a cell reference or a date beyond range.
#pragma once

#include "xlsx/cell_forms.h"
#include "xlsx/date_time.h"
#include "xlsx/number_format.h"
#include "xlsx/sheet.h"
#include "xlsx/styles.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ledgerine::xlsx {

class XmlReader;
class SharedStrings;

SheetDataKind parseDataKind(std::string_view type);

// The kind a number cell of each style gets: Date or Time for those classes, else Num.
std::vector<SheetDataKind> styleKinds(const StyleFormats& formats);

// A cell's worksheet position: row number and column number (A = 1).
struct CellPlace {
    int32_t row = 0;
    int32_t column = 0;
    bool operator==(const CellPlace&) const = default;
};

// The cell's reference as a spreadsheet shows it: column letters and row number ("C7").
std::string cellName(CellPlace place);

// The display format of every cell style, for values written as a spreadsheet shows them: each
// distinct format parsed once. A cell without a style has the first style's format (General
// when there are no styles), as spreadsheet programs read it.
class StyleDisplays {
public:
    explicit StyleDisplays(const StyleFormats& formats);
    // The format of a style index of formats (which must be in range).
    const DisplayFormat& style(size_t index) const { return formats_[styles_[index]]; }
    const DisplayFormat& unstyled() const { return styles_.empty() ? general_ : style(0); }

private:
    std::vector<DisplayFormat> formats_;
    std::vector<uint32_t> styles_;
    DisplayFormat general_;
};

struct CellContext {
    const std::vector<SheetDataKind>& styleKinds;
    bool date1904 = false;
    LocalClock& clock;
    const CellForms* forms = nullptr; // the stored forms when null
    CellPlace* at = nullptr;          // kept at the place of the cell being read, when given
    // Whether a formula cell's record keeps its formula text; no output shows it, so a reader
    // that only writes texts passes it over (it can be large).
    bool keepFormulas = true;
    // Values as displayed when set: number, date and time cells through their styles' formats,
    // error cells their error text (booleans are left to cellText).
    const StyleDisplays* display = nullptr;
    // Whether number cells change at all (shortest numbers, or display set): decided once, so
    // that a number cell of the stored form costs one test.
    bool numbersRewritten = false;
};

// Reads the c element at the reader's current event (its ElementOpen or ElementStart) into
// out. fallback is the place of a cell without r (a negative column: none, OverflowError). Returns
// the cell's place. The reader stops at the cell's end tag; when the cell's end is missing and an
// element that cannot belong to it comes (another c or row start, the end of row or sheetData),
// pending is set and the reader stays on that event for the caller.
CellPlace parseCell(XmlReader& reader, CellPlace fallback, const CellContext& context,
                    SheetData& out, bool& pending);
// The same for one cell, with its own clock (tests, small uses).
std::pair<CellPlace, SheetData> parseCell(XmlReader& reader, const StyleFormats& formats,
                                          bool date1904);

// The output text of a record; views into the record or the list. displayed: the record was read
// with a display context, and booleans are written TRUE and FALSE, errors as their text.
std::string_view cellText(const SheetData& data, const SharedStrings& strings,
                          bool displayed = false);
// The same from a record's kind and its value text (fnvalue for Formula).
std::string_view cellText(SheetDataKind kind, std::string_view value, const SharedStrings& strings,
                          bool displayed = false);
// cellText where it cannot raise (a boolean of 0, 1, true or false, a shared string index of
// plain digits within the list, every other kind): true with out set; false where the full
// rules are needed.
bool plainCellText(SheetDataKind kind, std::string_view value, const SharedStrings& strings,
                   bool displayed, std::string_view& out);
// The value text cellText works on: fnvalue for Formula, the one text for other kinds.
std::string_view valueText(const SheetData& data);

} // namespace ledgerine::xlsx
