/*
 * Stores a sheet's cells compactly. Cells arrive in row-major order and each is appended as a
 * variable-length record to a chain of byte blocks, while rows_ keeps each row's number, cell
 * count, block and starting offset. A record is a head byte holding kind bits, a step flag and a
 * short length, then an optional kind byte, a varint column step, a varint length and the text.
 * room() keeps all of a row's records in one block, so text, rowKinds and dropFrom find the row by
 * binary search and decode its records in order with readCell. Public calls take grid coordinates,
 * which rowOrigin_ and columnOrigin_ shift to stored ones.
 */
#include "xlsx/sheet.h"

#include "base/ascii.h"
#include "base/checked.h"
#include "base/short_copy.h"
#include "base/text_rules.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace ledgerine::xlsx {
namespace {

// Seven bits a byte, low first, the top bit set on every byte but the last; returns the end.
char* writeVarint(char* p, uint64_t v) {
    // 300 is written as 0xAC 0x02. A 64-bit value takes at most 10 bytes.
    while (v >= 0x80) {
        *p++ = static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    *p++ = static_cast<char>(v);
    return p;
}

// Only Formula cells carry the second text that fnvalue() exposes.
bool hasTwoTexts(SheetDataKind k) {
    return k == SheetDataKind::Formula;
}

constexpr size_t blockSize = size_t{1} << 20;

} // namespace

FieldDefect::FieldDefect(const std::string& field)
    : std::logic_error("'" + field +
                       "' is not accessible using discriminant 'kind' of type 'SheetData'") {}

// Every kind keeps its main text in first_. The kind name only decides whether access is allowed,
// and asking with any other kind raises FieldDefect.
std::string& SheetData::field(SheetDataKind k, const char* name) {
    if (kind_ != k) throw FieldDefect(name);
    return first_;
}

const std::string& SheetData::cfield(SheetDataKind k, const char* name) const {
    if (kind_ != k) throw FieldDefect(name);
    return first_;
}

std::string& SheetData::fnvalue() {
    if (!hasTwoTexts(kind_)) throw FieldDefect("fnvalue");
    return second_;
}

const std::string& SheetData::fnvalue() const {
    if (!hasTwoTexts(kind_)) throw FieldDefect("fnvalue");
    return second_;
}

void Sheet::append(int32_t row, int32_t column, SheetDataKind kind, std::string_view text) {
    // Rejects negative grid positions, then shifts them by the origins into stored positions.
    if (row < 0 || column < 0) throw std::logic_error("Sheet::append: negative position");
    appendAt(row + rowOrigin_, column + columnOrigin_, kind, text);
}

std::string& Sheet::room(size_t n) {
    // A block's size is its zero-filled capacity, and tail_ marks its written end. The current
    // block is reused while size - tail_ still holds n.
    if (!blocks_.empty() && blocks_.back().size() - tail_ >= n) return blocks_.back();
    // A new block; the current row's bytes move along so the row stays in one block.
    size_t moved = 0;
    // Only a row that already has cells in the last block has bytes to move. A row with no cells
    // is just repointed below.
    bool rowOpen =
        !rows_.empty() && rows_.back().cells > 0 && rows_.back().block + 1 == blocks_.size();
    if (rowOpen) moved = tail_ - rows_.back().offset;
    // The first blocks are smaller (64 KiB, doubling), so a small sheet is not made to fill and
    // clear a whole block; from the fifth on they are full size.
    size_t size = blockSize >> (4 - std::min<size_t>(blocks_.size(), 4));
    std::string block(std::max(size, moved + n), '\0');
    if (!blocks_.empty()) {
        // The old block is cut at the open row's start, or at its tail, so the moved bytes live
        // only in the new block and its unused zero tail is released.
        size_t kept = rowOpen ? rows_.back().offset : tail_;
        block.replace(0, moved, blocks_.back(), kept, moved);
        blocks_.back().resize(kept);
    }
    // Rows store their block index in 32 bits.
    if (blocks_.size() >= UINT32_MAX) throw std::length_error("Sheet: too many blocks");
    blocks_.push_back(std::move(block));
    tail_ = moved;
    // A row with no cells yet also points at the new block's start, where its first record will
    // go.
    if (!rows_.empty() && (rowOpen || rows_.back().cells == 0)) {
        rows_.back().block = static_cast<uint32_t>(blocks_.size() - 1);
        rows_.back().offset = 0;
    }
    return blocks_.back();
}

void Sheet::appendAt(int32_t row, int32_t column, SheetDataKind kind, std::string_view text) {
    if (column < 0) throw std::logic_error("Sheet::append: negative column");
    // A new row must not precede the last one. It starts at the current tail, and lastColumn_ = -1
    // makes the first column c a step of c.
    if (rows_.empty() || rows_.back().row != row) {
        if (!rows_.empty() && rows_.back().row > row)
            throw std::logic_error("Sheet::append: rows out of order");
        uint32_t block = blocks_.empty() ? 0 : static_cast<uint32_t>(blocks_.size() - 1);
        uint32_t offset = static_cast<uint32_t>(tail_);
        rows_.push_back(RowEntry{row, 0, block, offset});
        lastColumn_ = -1;
    } else if (column <= lastColumn_) {
        throw std::logic_error("Sheet::append: columns out of order");
    }
    // 21 bytes cover the head and kind bytes, a step below 2^31 (at most 5 varint bytes) and a
    // 64-bit length (at most 10).
    std::string& arena = room(text.size() + 21);
    char* p = arena.data() + tail_;
    // Counts the columns skipped since the previous cell. Column 5 after 2 gives step 2, and
    // adjacent cells give 0 and write no step varint.
    auto step = static_cast<uint64_t>(column - lastColumn_ - 1);
    // A length below longLength fits in the head byte. At longLength the full length follows as a
    // varint.
    size_t length = std::min(text.size(), longLength);
    auto k = static_cast<uint8_t>(kind);
    // A separate kind byte is written when the kind uses bits 0x70, or when its low bits would
    // read as the kindFollows marker. Otherwise the low bits and the 0x80 bit fit in the head.
    bool kindByte = (k & 0x70) != 0 || (k & kindBits) == kindFollows;
    uint8_t head = kindByte ? kindFollows
                            : static_cast<uint8_t>((k & kindBits) | ((k & 0x80) ? kindTopBit : 0));
    *p++ = static_cast<char>(head | (step ? stepFollows : 0) | (length << lengthShift));
    if (kindByte) *p++ = static_cast<char>(k);
    if (step) p = writeVarint(p, step);
    if (length == longLength) p = writeVarint(p, text.size());
    base::copyShort(p, text.data(), text.size()); // an empty view may be null: nothing is read
    tail_ = static_cast<size_t>(p + text.size() - arena.data());
    lastColumn_ = column;
    ++rows_.back().cells;
    ++cellCount_;
}

void Sheet::shrink() {
    // Shrinking copies the row list, and the copy and the original are held at once, at the
    // very moment the grid is largest: a large list is shrunk only when much of it is spare.
    if (rows_.size() * sizeof(RowEntry) < (size_t{4} << 20) ||
        rows_.capacity() - rows_.size() > rows_.size() / 4)
        rows_.shrink_to_fit();
    if (!blocks_.empty()) {
        // Cuts the last block to its written bytes before its capacity is released.
        blocks_.back().resize(tail_);
        blocks_.back().shrink_to_fit();
    }
    blocks_.shrink_to_fit();
}

// Counts capacities, not sizes, because spare room is memory held too.
size_t Sheet::storageBytes() const {
    size_t bytes = blocks_.capacity() * sizeof(std::string);
    for (const std::string& b : blocks_)
        bytes += b.capacity();
    return bytes + rows_.capacity() * sizeof(RowEntry) + colType.capacity() * sizeof(SheetDataKind);
}

// Only row entries and the cell count change. The blocks keep their bytes.
void Sheet::dropRowsBefore(int32_t gridRow) {
    int64_t limit = int64_t{gridRow} + rowOrigin_;
    size_t n = 0;
    while (n < rows_.size() && rows_[n].row < limit) {
        cellCount_ -= rows_[n].cells;
        ++n;
    }
    rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(n));
}

// Removes every cell at or after (gridRow, gridColumn) in row-major order: all later rows, then
// the cells of that row from the column on. kept is the number of leading cells whose column lies
// below it, and a row left empty is removed.
void Sheet::dropFrom(int32_t gridRow, int32_t gridColumn) {
    int64_t row = int64_t{gridRow} + rowOrigin_;
    int64_t column = int64_t{gridColumn} + columnOrigin_;
    while (!rows_.empty() && rows_.back().row > row) {
        cellCount_ -= rows_.back().cells;
        rows_.pop_back();
    }
    if (rows_.empty() || rows_.back().row != row) return;
    RowEntry& r = rows_.back();
    const std::string& arena = blocks_[r.block];
    size_t pos = r.offset;
    StoredCell cell{-1, SheetDataKind::Initial, 0, 0};
    uint32_t kept = 0;
    for (; kept < r.cells; ++kept) {
        readCell(arena, pos, cell);
        if (cell.column >= column) break;
    }
    cellCount_ -= r.cells - kept;
    r.cells = kept;
    if (kept == 0) rows_.pop_back();
}

const Sheet::RowEntry* Sheet::findRow(int64_t row) const {
    // Rows are few compared with cells; a binary search finds the row.
    size_t lo = 0, hi = rows_.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (rows_[mid].row < row)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo == rows_.size() || rows_[lo].row != row ? nullptr : &rows_[lo];
}

std::vector<SheetDataKind> Sheet::rowKinds(int32_t gridRow, int32_t columns) const {
    // A non-positive columns gives an empty result. Columns with no cell stay Initial, and cells
    // shifted outside 0..columns-1 are ignored.
    std::vector<SheetDataKind> kinds(static_cast<size_t>(columns > 0 ? columns : 0),
                                     SheetDataKind::Initial);
    const RowEntry* found = findRow(int64_t{gridRow} + rowOrigin_);
    if (!found) return kinds;
    const RowEntry& r = *found;
    const std::string& arena = blocks_[r.block];
    size_t pos = r.offset;
    StoredCell cell{-1, SheetDataKind::Initial, 0, 0};
    for (uint32_t i = 0; i < r.cells; ++i) {
        readCell(arena, pos, cell);
        int64_t j = int64_t{cell.column} - columnOrigin_;
        if (j >= 0 && j < static_cast<int64_t>(kinds.size()))
            kinds[static_cast<size_t>(j)] = cell.kind;
    }
    return kinds;
}

// Scans the row's records in order and stops early once a column passes the target, as columns
// rise. The view points into the block's bytes.
std::string_view Sheet::text(int32_t row, int32_t column) const {
    column = static_cast<int32_t>(int64_t{column} + columnOrigin_);
    const RowEntry* found = findRow(int64_t{row} + rowOrigin_);
    if (!found) return {};
    const RowEntry& r = *found;
    const std::string& arena = blocks_[r.block];
    size_t pos = r.offset;
    StoredCell cell{-1, SheetDataKind::Initial, 0, 0};
    for (uint32_t i = 0; i < r.cells; ++i) {
        readCell(arena, pos, cell);
        if (cell.column == column) return std::string_view(arena.data() + cell.text, cell.length);
        if (cell.column > column) break;
    }
    return {};
}

std::vector<std::string> Sheet::data() const {
    // Flat row-major grid of shape.rows * shape.columns texts, computed in 64 bits. Cells whose
    // index falls past its end are skipped.
    std::vector<std::string> out(static_cast<size_t>(
        shape.rows > 0 && shape.columns > 0 ? int64_t{shape.rows} * shape.columns : 0));
    forEachCell([&](const CellView& c) {
        size_t i = static_cast<size_t>(int64_t{c.row} * shape.columns + c.column);
        if (i < out.size()) out[i] = std::string(c.text);
    });
    return out;
}

// Letters count from 1 in base 26, so "AB" gives 1 * 26 + 2 = 28. Empty letters give 0.
int32_t columnNumber(std::string_view letters) {
    int32_t v = 0;
    for (char ch : letters)
        v = base::checkedAdd(base::checkedMul(v, 26), static_cast<int32_t>(ch - 'A' + 1));
    return v;
}

// Returns the number of characters consumed. For "B12:" it sets letters "B" and row 12, and
// returns 3.
size_t readCellReference(std::string_view text, size_t pos, CellReference& out) {
    size_t start = pos;
    while (pos < text.size() && text[pos] >= 'A' && text[pos] <= 'Z')
        ++pos;
    out.letters = text.substr(start, pos - start);
    out.row = 0;
    // Nearly every reference ends in a few plain digits, which cannot leave 32 bits: read them
    // here; a sign, an underscore or a longer number takes the integer prefix rule.
    size_t end = pos;
    int32_t row = 0;
    // At most nine digits, so the row stays below 10^9 and fits in 32 bits.
    while (end < text.size() && end - pos < 9 && base::isDigit(text[end])) {
        row = row * 10 + (text[end] - '0');
        ++end;
    }
    // The fast read stands only when a digit follows the letters and the digits end the text or
    // meet neither a digit nor '_'. Ten digits or a trailing underscore take parseIntegerPrefix.
    bool plain =
        end > pos && (end == text.size() || (!base::isDigit(text[end]) && text[end] != '_'));
    if (plain) {
        out.row = row;
        return end - start;
    }
    pos += base::parseIntegerPrefix(text, pos, out.row);
    return pos - start;
}

} // namespace ledgerine::xlsx
