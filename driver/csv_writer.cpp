/*
 * Writes one sheet grid as a CSV file. CsvOutput collects the bytes in a one-chunk buffer and
 * writes it out whenever it fills. writeCsv visits only the stored cells and tracks the row and
 * column reached. For each cell it first writes the line feeds and separators needed to get there,
 * then pads the last row and any trailing empty rows at the end. The path overload wraps the
 * open-file overload in a PartialFile, so a file cut short by a stop request is deleted. Every
 * chunk write first checks for a stop request.
 */
#include "driver/csv_writer.h"

#include "base/interruption.h"
#include "errors/errors.h"
#include "platform/fs.h"
#include "platform/system.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace ledgerine::driver {
namespace {

constexpr size_t chunkBytes = size_t{1} << 20;

// The file's bytes gather in a buffer of one chunk, written out whenever it is full.
class CsvOutput {
public:
    CsvOutput(platform::File& file, std::string_view separator, Quoting quoting)
        : file_(file), separator_(separator), quoting_(quoting), buffer_(new char[chunkBytes]) {
        // Only the separator's first byte is marked; needsQuotes then compares the whole separator
        // at that position. With Quoting::None the table stays all false.
        if (quoting_ == Quoting::Minimal) {
            special_[static_cast<unsigned char>('"')] = true;
            special_[static_cast<unsigned char>('\r')] = true;
            special_[static_cast<unsigned char>('\n')] = true;
            if (!separator_.empty()) special_[static_cast<unsigned char>(separator_[0])] = true;
        }
    }

    void raw(std::string_view bytes) { put(bytes.data(), bytes.size()); }

    // count separators; a long run (an empty stretch of a wide row) goes out in chunks.
    void separators(int64_t count) {
        // A one-byte separator is filled with memset a chunk at a time: 3,000,000 separators into
        // an empty buffer go out as 1,048,576, 1,048,576 and 902,848.
        if (separator_.size() == 1) {
            if (count == 1) {
                byte(separator_[0]);
                return;
            }
            while (count > 0) {
                if (used_ == chunkBytes) drain();
                size_t room = chunkBytes - used_;
                size_t n = count < static_cast<int64_t>(room) ? static_cast<size_t>(count) : room;
                std::memset(buffer_.get() + used_, separator_[0], n);
                used_ += n;
                count -= static_cast<int64_t>(n);
            }
            return;
        }
        for (; count > 0; --count)
            put(separator_.data(), separator_.size());
    }

    void cell(std::string_view text) {
        if (quoting_ == Quoting::Minimal && needsQuotes(text)) {
            byte('"');
            size_t start = 0;
            // Each double quote is copied along with the text before it, then doubled: a"b gives
            // put("a\""), byte('"'), put("b"), so "a""b" once the outer quotes are added.
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] != '"') continue;
                put(text.data() + start, i + 1 - start);
                byte('"');
                start = i + 1;
            }
            put(text.data() + start, text.size() - start);
            byte('"');
        } else {
            put(text.data(), text.size());
        }
    }

    void lineEnd() { byte('\n'); }

    void finish() {
        drain();
        bool closed = file_.close();
        if (!closed)
            throw errors::IOError("cannot write string to file",
                                  errors::Reason{platform::lastFileErrorText()});
    }

private:
    bool needsQuotes(std::string_view text) const {
        const size_t n = text.size();
        for (size_t i = 0; i < n; ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (!special_[c]) continue;
            if (c == '"' || c == '\r' || c == '\n') return true;
            // With a multi-byte separator, its first byte alone does not force quotes; the whole
            // separator must follow.
            if (text.substr(i, separator_.size()) == separator_) return true;
        }
        return false;
    }

    void byte(char c) {
        if (used_ == chunkBytes) drain();
        buffer_[used_++] = c;
    }

    void put(const char* bytes, size_t n) {
        // Text that does not fit flushes the buffer first; text larger than a whole chunk skips
        // the buffer and is written directly.
        if (n > chunkBytes - used_) {
            drain();
            if (n > chunkBytes) {
                writeOut(bytes, n);
                return;
            }
        }
        if (n > 0) std::memcpy(buffer_.get() + used_, bytes, n); // an empty text may be null
        used_ += n;
    }

    void drain() {
        // Checking here lets a stop request end a long write between chunks. The Interruption then
        // leaves PartialFile's done false.
        base::stopIfInterrupted();
        writeOut(buffer_.get(), used_);
        used_ = 0;
    }

    void writeOut(const char* bytes, size_t n) {
        if (n > 0 && file_.write(bytes, n) != n)
            throw errors::IOError("cannot write string to file",
                                  errors::Reason{platform::lastFileErrorText()});
    }

    platform::File& file_;
    std::string_view separator_;
    Quoting quoting_;
    std::array<bool, 256> special_{};
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
};

// A file being written: removed when the writing stops because the user asked to stop (a file
// cut short by another failure keeps what was written). Made before the file is opened, so
// the file is closed before it is removed.
struct PartialFile {
    const std::string& path;
    bool done = false;
    ~PartialFile() {
        // Only a stop request removes the file; any other exception leaves the written bytes in
        // place.
        if (done || !platform::interrupted()) return;
        try {
            platform::removeTree(path);
        } catch (const errors::Error&) {
            // Nothing better can be done on the way out; the interruption goes on.
        }
    }
};

} // namespace

void writeCsv(const xlsx::Sheet& sheet, const std::string& path, std::string_view separator,
              Quoting quoting, bool bom) {
    PartialFile partial{path};
    std::unique_ptr<platform::File> file = platform::openWrite(path);
    if (!file)
        throw errors::IOError("cannot open: " + path,
                              errors::Reason{platform::lastFileErrorText()});
    writeCsv(sheet, *file, separator, quoting, bom);
    // Set only after the inner writeCsv returns, so a throw from writing or closing skips it.
    partial.done = true;
}

void writeCsv(const xlsx::Sheet& sheet, platform::File& file, std::string_view separator,
              Quoting quoting, bool bom) {
    CsvOutput out(file, separator, quoting);
    if (bom) out.raw("\xEF\xBB\xBF");

    // Negative dimensions count as 0. A row holds columns-1 separators, so a 0-column row is a
    // bare line feed.
    const int32_t rows = sheet.shape.rows > 0 ? sheet.shape.rows : 0;
    const int32_t columns = sheet.shape.columns > 0 ? sheet.shape.columns : 0;
    const int64_t gapsPerRow = columns > 0 ? columns - 1 : 0;
    const int64_t slots = int64_t{rows} * columns;

    // Position reached: the row being written and the separators already written in it.
    int32_t row = 0;
    int64_t written = 0;
    auto endRow = [&] {
        // Pads the row to its full width: with 4 columns and the last cell at column 1, this
        // writes 3-1 = 2 separators.
        out.separators(gapsPerRow - written);
        out.lineEnd();
        ++row;
        written = 0;
    };

    sheet.forEachCell([&](const xlsx::Sheet::CellView& c) {
        // The position only moves forward, so cells must arrive row by row and left to right. A
        // cell outside the grid raises indexError with its flat index, row*columns+column, against
        // the slot count.
        if (c.row >= rows || c.column >= columns)
            throw errors::indexError(int64_t{c.row} * columns + c.column, slots);
        // A cell at row 3 after row 0 calls endRow three times, closing row 0 and emitting rows 1
        // and 2 as empty lines.
        while (row < c.row)
            endRow();
        out.separators(c.column - written);
        written = c.column;
        out.cell(c.text);
    });
    // Closes the current row and any empty rows after the last cell. With 0 rows nothing is
    // written at all.
    while (row < rows)
        endRow();
    out.finish();
}

} // namespace ledgerine::driver
