/*
 * Reads a worksheet's XML events into cells and lays them on a grid. scanWorksheet walks the
 * events, tracks the row and column of each c (numbering those without r from the previous ones)
 * and hands each cell to a sink. In parseSheet the sink collects every cell, which is then sorted
 * and de-duplicated into a RawSheet of slot indexes. In loadSheet the sink is FusedBuilder, which
 * writes texts straight into a Sheet while cells arrive in row-major order and switches to
 * collecting and sorting when they do not. Both paths size the grid with makeGrid, from the
 * dimension and the Bounds of every cell seen, and filter cells with kept.
 */
#include "xlsx/worksheet.h"

#include "base/ascii.h"
#include "base/checked.h"
#include "base/error_place.h"
#include "base/interruption.h"
#include "errors/errors.h"
#include "xlsx/cells.h"
#include "xlsx/shared_strings.h"
#include "xlsx/xml_reader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace ledgerine::xlsx {
namespace {

// ElementStart is a tag with no attributes; ElementOpen is one whose attributes follow as events.
bool isStartKind(XmlEventKind k) {
    return k == XmlEventKind::ElementStart || k == XmlEventKind::ElementOpen;
}

// The dimension's range as read; only a range of more than one cell counts.
struct Dimension {
    bool range = false;
    int32_t row1 = 0, column1 = 0, row2 = 0, column2 = 0;
    // Set only when both directions are reversed, as with rows -1 and columns -1. Its slot count
    // is positive, so it passes the check in readDimensionRef and is raised later by checkColumns
    // or toSheet.
    int32_t negativeColumns = 0; // a range reversed in both directions
};

void readDimensionRef(std::string_view ref, Dimension& d) {
    // Resets first, so a later ref attribute replaces everything an earlier one set.
    d = Dimension{};
    CellReference a, b;
    size_t pos = readCellReference(ref, 0, a);
    bool colon = pos < ref.size() && ref[pos] == ':';
    if (colon) ++pos;
    readCellReference(ref, pos, b);
    int32_t column1 = columnNumber(a.letters);
    int32_t column2 = columnNumber(b.letters);
    // Counts are end minus start plus one, with overflow checked. A1:C4 gives rows 4 and, when C
    // lies two columns after A, columns 3, for 12 slots.
    int32_t rows = base::checkedAdd(base::checkedSub(b.row, a.row), 1);
    int32_t columns = base::checkedAdd(base::checkedSub(column2, column1), 1);
    int32_t slots = base::checkedMul(rows, columns);
    // Only a range reversed in exactly one direction is negative here: rows -1 with columns 3
    // gives -3 and raises, while a zero count gives 0 and passes.
    if (slots < 0) throw errors::rangeError(slots, 0, INT32_MAX);
    if (!colon || (rows == 1 && columns == 1)) return; // one cell names no range
    // Both reversed: remembered rather than raised. A zero count in either direction leaves no
    // range.
    if (rows < 0 && columns < 0) {
        d.negativeColumns = columns;
    } else if (rows > 0 && columns > 0) {
        d.range = true;
        d.row1 = a.row, d.column1 = column1, d.row2 = b.row, d.column2 = column2;
    }
}

void readDimension(XmlReader& reader, Dimension& d) {
    forEachAttribute(reader, [&](std::string_view name, std::string_view value) {
        if (name == "ref") readDimensionRef(value, d);
    });
}

// A row's r: a plain decimal number within 32 bits, else none (the row follows the last).
bool readRowNumber(std::string_view text, int32_t& out) {
    std::optional<uint64_t> v = base::plainNumber(text, 10);
    // A value above INT32_MAX is refused, so the row is numbered as following the previous one.
    if (!v || *v > INT32_MAX) return false;
    out = static_cast<int32_t>(*v);
    return true;
}

// Where the cells lie and which came last, for the grid and for trim.
struct Bounds {
    bool any = false;
    int32_t minRow = 0, maxRow = 0, minColumn = 0, maxColumn = 0;
    CellPlace last;

    // last is the latest arrival, not the largest place; trim cuts after it.
    void add(CellPlace p) {
        if (!any) {
            any = true;
            minRow = maxRow = p.row;
            minColumn = maxColumn = p.column;
        } else {
            minRow = std::min(minRow, p.row), maxRow = std::max(maxRow, p.row);
            minColumn = std::min(minColumn, p.column), maxColumn = std::max(maxColumn, p.column);
        }
        last = p;
    }
};

struct Grid {
    int32_t firstRow = 0, firstColumn = 0, rows = 0, columns = 0;
    int32_t negativeColumns = 0;
    int64_t keptSlots = -1; // with trim: slots from this one on are cut; -1 keeps all

    // A row-major index in 64 bits. With firstRow 1, firstColumn 1 and 3 columns, place (2, 2) is
    // slot 1 * 3 + 1 = 4.
    int64_t slot(CellPlace p) const {
        return (int64_t{p.row} - firstRow) * columns + (int64_t{p.column} - firstColumn);
    }
};

Grid makeGrid(const Dimension& d, const Bounds& b, bool trim) {
    Grid g;
    g.negativeColumns = d.negativeColumns;
    // The dimension range, when there is one, is the start. The cells' bounding box extends it, so
    // a cell outside the declared range still fits.
    if (d.range || b.any) {
        int32_t r1 = d.range ? d.row1 : b.minRow, r2 = d.range ? d.row2 : b.maxRow;
        int32_t c1 = d.range ? d.column1 : b.minColumn, c2 = d.range ? d.column2 : b.maxColumn;
        if (b.any) {
            r1 = std::min(r1, b.minRow), r2 = std::max(r2, b.maxRow);
            c1 = std::min(c1, b.minColumn), c2 = std::max(c2, b.maxColumn);
        }
        g.firstRow = r1, g.firstColumn = c1;
        g.rows = base::checkedAdd(base::checkedSub(r2, r1), 1);
        g.columns = base::checkedAdd(base::checkedSub(c2, c1), 1);
        // The product is discarded; the call is made only for its overflow error.
        base::checkedMul(g.rows, g.columns); // every slot index must fit 32 bits
    }
    if (trim) {
        // Reached only with neither a range nor a cell, since otherwise columns is at least 1.
        if (g.columns == 0) throw errors::DivByZeroError("division by zero");
        // Keeps every slot up to the last arrived cell and rounds rows up. With 3 columns and the
        // last cell at slot 4, n is 5, rows is (5 + 2) / 3 = 2 and keptSlots is 5. With a range
        // but no cells, n is 1.
        int64_t n = (b.any ? g.slot(b.last) : 0) + 1;
        g.rows = static_cast<int32_t>((n + g.columns - 1) / g.columns);
        g.keptSlots = n;
    }
    return g;
}

bool kept(const Grid& g, CellPlace p, bool skipHeaders) {
    // The header row is the grid's first row, whether or not a cell lies there.
    if (skipHeaders && p.row == g.firstRow) return false;
    return g.keptSlots < 0 || g.slot(p) < g.keptSlots;
}

bool before(CellPlace a, CellPlace b) {
    return a.row < b.row || (a.row == b.row && a.column < b.column);
}

// Reads the worksheet's cells, handing each to sink(place, record).
template <class Sink>
void scanWorksheet(XmlReader& reader, const std::vector<SheetDataKind>& kinds, bool date1904,
                   const CellForms& forms, bool keepFormulas, const StyleDisplays* display,
                   Dimension& dimension, Sink&& sink) {
    LocalClock clock;
    CellPlace at;
    bool inCell = false;
    // While a cell is being parsed, errors take that cell's name as their place; outside a cell
    // the place text is empty.
    base::PlaceMark mark(base::PlacePart::Cell,
                         [&] { return inCell ? cellName(at) : std::string(); });
    CellContext context{
        kinds, date1904,     clock,   &forms,
        &at,   keepFormulas, display, display || forms.numbers == NumberForm::Shortest};
    SheetData data;
    // pending means a helper has already read ahead to an event, so the next turn examines that
    // event instead of advancing.
    bool inData = false, seenRow = false, pending = false;
    int32_t row = 1, previousColumn = 0;
    for (;;) {
        if (!pending) reader.nextEvent();
        pending = false;
        XmlEventKind k = reader.kind();
        if (k == XmlEventKind::EndOfInput) return;
        if (!inData) {
            if (!isStartKind(k)) continue;
            std::string_view n = localName(reader.name());
            // A dimension is read only when it has attributes.
            if (n == "dimension" && k == XmlEventKind::ElementOpen) {
                readDimension(reader, dimension);
                // readDimension leaves the reader on the event after the attributes, and the next
                // turn must see it.
                pending = true;
            } else if (n == "sheetData") {
                inData = true;
            }
            continue;
        }
        if (k == XmlEventKind::ElementEnd) {
            // The end of sheetData finishes the scan; nothing after it is read.
            if (localName(reader.name()) == "sheetData") return;
            continue;
        }
        if (!isStartKind(k)) continue;
        std::string_view n = localName(reader.name());
        if (n == "c") {
            // A c without r follows the previous cell of its row. After column INT32_MAX there is
            // no next column, and -1 is passed instead.
            CellPlace fallback{row, previousColumn < INT32_MAX ? previousColumn + 1 : -1};
            inCell = true;
            CellPlace place = parseCell(reader, fallback, context, data, pending);
            // The next c without r follows this one, wherever its r placed it.
            previousColumn = place.column;
            sink(place, data);
            inCell = false;
        } else if (n == "row") {
            // Checked once per row, so a long sheet can be stopped between rows.
            base::stopIfInterrupted();
            int32_t number = 0;
            bool numbered = false;
            if (k == XmlEventKind::ElementOpen) {
                forEachAttribute(reader, [&](std::string_view name, std::string_view value) {
                    if (name == "r") numbered = readRowNumber(value, number);
                });
                // When attribute reading stopped on something other than the closing ">", that
                // event is examined next.
                if (reader.kind() != XmlEventKind::ElementClose) pending = true;
            }
            // The row number is r when it is readable, 1 for the first row, and otherwise the
            // previous row plus one, with overflow checked. A row with r="5" followed by one
            // without r gives 5 and 6.
            row = numbered ? number : seenRow ? base::checkedAdd(row, 1) : 1;
            seenRow = true;
            // Resetting to 0 makes the first c without r in this row column 1.
            previousColumn = 0;
        }
    }
}

// Cells that came out of row-major order: kept with their arrival number, sorted at the end.
// The kind's top bit marks a value text that still has to become its output text.
constexpr uint8_t rawFlag = 0x80;

// One collected cell. order is its arrival number, and its text lies at offset for length bytes in
// the shared arena, so no string is kept per cell.
struct LooseCell {
    CellPlace place;
    uint32_t order;
    uint8_t kind;
    uint32_t length;
    uint64_t offset;
};

class LooseCells {
public:
    void add(CellPlace p, uint8_t kind, std::string_view text) {
        cells_.push_back(LooseCell{p, static_cast<uint32_t>(cells_.size()), kind,
                                   static_cast<uint32_t>(text.size()), arena_.size()});
        arena_.append(text);
    }
    // Sorted row-major, a later arrival replacing an earlier one at the same place.
    template <class F> void forEachSorted(F&& f) {
        std::sort(cells_.begin(), cells_.end(), [](const LooseCell& a, const LooseCell& b) {
            if (a.place.row != b.place.row) return a.place.row < b.place.row;
            if (a.place.column != b.place.column) return a.place.column < b.place.column;
            // Ties at one place sort by arrival, so the last of each run is the latest cell.
            return a.order < b.order;
        });
        for (size_t i = 0; i < cells_.size(); ++i) {
            // Only the last of each run of equal places is passed: of cells at B2 arriving third
            // and seventh, only the seventh is passed.
            if (i + 1 < cells_.size() && cells_[i + 1].place == cells_[i].place) continue;
            const LooseCell& c = cells_[i];
            f(c.place, c.kind, std::string_view(arena_).substr(c.offset, c.length));
        }
    }

private:
    std::vector<LooseCell> cells_;
    std::string arena_;
};

void checkColumns(const Grid& g) {
    if (g.negativeColumns < 0) throw errors::rangeError(g.negativeColumns, 0, INT32_MAX);
}

// The streaming builder: cells in row-major order go straight into the sheet's arena as
// their output texts; anything else falls back to collecting and sorting.
class FusedBuilder {
public:
    FusedBuilder(const SharedStrings& strings, bool displayed)
        : strings_(strings), displayed_(displayed) {}

    // Every cell extends the bounds, including one that writes nothing, so the grid covers it.
    void operator()(CellPlace p, const SheetData& data) {
        bounds_.add(p);
        SheetDataKind kind = data.kind();
        std::string_view value = valueText(data);
        if (!loose_) {
            // The direct path holds only while each cell lies strictly after the previous one. A
            // cell at the same place or earlier needs sorting and replacement, so everything moves
            // to the loose list.
            if (!anyCell_ || before(previous_, p)) {
                anyCell_ = true;
                previous_ = p;
                // An Initial cell writes nothing but still moves previous_ forward.
                if (kind == SheetDataKind::Initial) return;
                std::string_view text;
                if (plainCellText(kind, value, strings_, displayed_, text)) {
                    sheet_.appendAt(p.row, p.column, kind, text);
                } else {
                    // Text that plainCellText cannot give here is stored as the raw value, with
                    // rawFlag in its kind. flagged_ makes finish convert it in row-major order.
                    flagged_ = true;
                    sheet_.appendAt(
                        p.row, p.column,
                        static_cast<SheetDataKind>(static_cast<uint8_t>(kind) | rawFlag), value);
                }
                return;
            }
            goLoose();
        }
        // Cells added after going loose are always stored raw and converted in finish.
        looseCells_.add(p, static_cast<uint8_t>(kind) | rawFlag, value);
    }

    Sheet finish(const Dimension& d, bool header, bool skipHeaders, bool trim) {
        Grid g = makeGrid(d, bounds_, trim);
        // Raised before any text is converted, so this error comes ahead of every cell's error.
        checkColumns(g);
        // A flagged sheet is also rebuilt through the loose path, so conversions and their errors
        // happen in sorted order.
        if (loose_ || flagged_) {
            if (!loose_) goLoose();
            Sheet rebuilt;
            CellPlace at;
            base::PlaceMark mark(base::PlacePart::Cell, [&] { return cellName(at); });
            looseCells_.forEachSorted([&](CellPlace p, uint8_t kind, std::string_view text) {
                if (!kept(g, p, skipHeaders)) return;
                auto k = static_cast<SheetDataKind>(kind & ~rawFlag);
                if (k == SheetDataKind::Initial) return;
                // at is set before cellText, so an error is placed at this cell.
                at = p;
                rebuilt.appendAt(p.row, p.column, k,
                                 (kind & rawFlag) ? cellText(k, text, strings_, displayed_) : text);
            });
            sheet_ = std::move(rebuilt);
        } else {
            // The direct path with trim turns keptSlots into a grid row and column: 5 with 3
            // columns gives row 1, column 2, and cells from there on are dropped.
            if (g.keptSlots >= 0 && g.columns > 0) {
                int64_t rowAt = g.keptSlots / g.columns, columnAt = g.keptSlots % g.columns;
                // rowAt and columnAt count from the grid's first row and column, so the origin is
                // set before dropFrom.
                sheet_.setOrigin(g.firstRow, g.firstColumn);
                sheet_.dropFrom(static_cast<int32_t>(rowAt), static_cast<int32_t>(columnAt));
            }
        }
        sheet_.setOrigin(g.firstRow, g.firstColumn);
        Sheet out = std::move(sheet_);
        // With a header, column kinds come from the row after it. They are read while the origin
        // is still the grid's first row.
        out.colType = out.rowKinds(header || skipHeaders ? 1 : 0, g.columns);
        out.shape = Shape{g.rows, g.columns};
        out.header = header;
        if (skipHeaders) {
            // Only the direct path still holds the header row; the loose path left it out through
            // kept.
            if (!loose_ && !flagged_) out.dropRowsBefore(1);
            out.setOrigin(base::checkedAdd(g.firstRow, 1), g.firstColumn);
            // One row fewer, never below 0.
            out.shape.rows = std::max(g.rows - 1, 0);
            out.header = false;
        }
        out.shrink();
        return out;
    }

private:
    // Moves the cells appended so far into the loose list (in order, so they sort first).
    void goLoose() {
        loose_ = true;
        sheet_.forEachCell([&](const Sheet::CellView& c) {
            // Kinds keep rawFlag where it was set, so texts that were already converted are not
            // converted again.
            looseCells_.add(CellPlace{c.row, c.column}, static_cast<uint8_t>(c.kind), c.text);
        });
        sheet_ = Sheet();
    }

    const SharedStrings& strings_;
    const bool displayed_;
    Sheet sheet_;
    Bounds bounds_;
    CellPlace previous_;
    bool anyCell_ = false, loose_ = false, flagged_ = false;
    LooseCells looseCells_;
};

} // namespace

RawSheet parseSheet(XmlReader& reader, const StyleFormats& styleFormats, bool date1904, bool trim) {
    std::vector<SheetDataKind> kinds = styleKinds(styleFormats);
    Dimension d;
    Bounds bounds;
    struct Arrived {
        CellPlace place;
        SheetData data;
    };
    std::vector<Arrived> arrived;
    // Formulas are kept and no display forms are used, so each record carries the stored values.
    scanWorksheet(reader, kinds, date1904, CellForms{}, true, nullptr, d,
                  [&](CellPlace p, const SheetData& data) {
                      bounds.add(p);
                      arrived.push_back(Arrived{p, data});
                  });
    Grid g = makeGrid(d, bounds, trim);
    // stable_sort keeps arrival order among cells at the same place, so the last of each run is
    // the latest.
    std::stable_sort(arrived.begin(), arrived.end(),
                     [](const Arrived& a, const Arrived& b) { return before(a.place, b.place); });
    RawSheet raw;
    raw.shape = Shape{g.rows, g.columns};
    raw.firstRow = g.firstRow;
    raw.firstColumn = g.firstColumn;
    raw.date1904 = date1904;
    // A dimension reversed in both directions is not raised here; toSheet raises it.
    raw.negativeColumns = g.negativeColumns;
    for (size_t i = 0; i < arrived.size(); ++i) {
        // Duplicates are dropped before the kept and Initial checks, so a later Initial cell still
        // hides an earlier cell at its place.
        if (i + 1 < arrived.size() && arrived[i + 1].place == arrived[i].place) continue;
        if (!kept(g, arrived[i].place, false)) continue;
        if (arrived[i].data.kind() == SheetDataKind::Initial) continue;
        // The cast holds because makeGrid checked rows × columns against 32 bits.
        raw.cells.push_back(RawSheet::Slot{static_cast<int32_t>(g.slot(arrived[i].place)),
                                           std::move(arrived[i].data)});
    }
    return raw;
}

RawSheet parseSheet(const std::string& path, const StyleFormats& styleFormats, bool date1904,
                    bool trim) {
    auto reader = XmlReader::openFile(path, XmlOptions{true, false, false});
    RawSheet raw = parseSheet(*reader, styleFormats, date1904, trim);
    reader->close();
    return raw;
}

Sheet toSheet(const RawSheet& raw, const SharedStrings& sharedStrings, bool header,
              bool skipHeaders) {
    // Raised before any cell is converted, as checkColumns does in loadSheet.
    if (raw.negativeColumns < 0) throw errors::rangeError(raw.negativeColumns, 0, INT32_MAX);
    int32_t columns = raw.shape.columns;
    Sheet sheet;
    sheet.shape = raw.shape;
    sheet.header = header && !skipHeaders;
    if (skipHeaders) sheet.shape.rows = std::max(raw.shape.rows - 1, 0);
    sheet.colType.assign(static_cast<size_t>(std::max(columns, 0)), SheetDataKind::Initial);
    // With a header row, kinds come from the second grid row: with 4 columns, that is slots 4 to
    // 7.
    int64_t kindsFrom = header || skipHeaders ? columns : 0;
    // skipHeaders drops the first row's slots and moves the rest up one row. With 4 columns, slot
    // 9 becomes index 5, which is row 1, column 1.
    int64_t skipped = skipHeaders ? columns : 0;
    for (const RawSheet::Slot& s : raw.cells) {
        if (s.index >= kindsFrom && s.index < kindsFrom + columns)
            sheet.colType[static_cast<size_t>(s.index - kindsFrom)] = s.data.kind();
        if (s.index < skipped) continue;
        int64_t i = s.index - skipped;
        // columns is at least 1 whenever a cell exists, so the division is defined.
        sheet.append(static_cast<int32_t>(i / columns), static_cast<int32_t>(i % columns),
                     s.data.kind(), cellText(s.data, sharedStrings));
    }
    sheet.shrink();
    return sheet;
}

Sheet loadSheet(XmlReader& reader, const StyleFormats& styleFormats, bool date1904,
                const SharedStrings& sharedStrings, bool header, bool skipHeaders, bool trim,
                const CellForms& forms) {
    std::vector<SheetDataKind> kinds = styleKinds(styleFormats);
    Dimension d;
    const bool displayed = forms.values == ValueForm::Displayed;
    std::optional<StyleDisplays> display;
    // Display forms are built from the styles only when values are wanted as displayed.
    if (displayed) display.emplace(styleFormats);
    FusedBuilder builder(sharedStrings, displayed);
    // builder is passed as an lvalue, so finish sees all the state the scan left in it.
    scanWorksheet(reader, kinds, date1904, forms, false, display ? &*display : nullptr, d, builder);
    return builder.finish(d, header, skipHeaders, trim);
}

Sheet loadSheet(const std::string& path, const StyleFormats& styleFormats, bool date1904,
                const SharedStrings& sharedStrings, bool header, bool skipHeaders, bool trim,
                const CellForms& forms) {
    auto reader = XmlReader::openFile(path, XmlOptions{true, false, false});
    Sheet sheet =
        loadSheet(*reader, styleFormats, date1904, sharedStrings, header, skipHeaders, trim, forms);
    reader->close();
    return sheet;
}

} // namespace ledgerine::xlsx
