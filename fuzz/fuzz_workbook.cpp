// Loads a fixed workbook package whose worksheet, shared strings and styles parts come from
// the fuzzer's bytes (in that order, split at the first three "\n@@\n"), through parseExcel;
// and checks that the streamed worksheet reader agrees with the two-step one on the same
// bytes. A fourth part, when present, holds number format codes, one a line: the styles part
// then gives style i the i-th code (custom id 164 + i) and the styles after them the built-in
// ids 0 to 82, and the third part follows those inside the styles part. Errors of the
// program's hierarchy are fine; a crash, a hang, a cell outside its sheet's shape, a style
// whose class is not its format's, a temporary directory left behind or two readers that
// disagree is a finding. The worksheet is also read with values as displayed: where both forms
// load, they must fill the same cells of the same shape.
#include "base/paths.h"
#include "errors/errors.h"
#include "platform/fs.h"
#include "xlsx/loading.h"
#include "xlsx/package.h"
#include "xlsx/shared_strings.h"
#include "xlsx/styles.h"
#include "xlsx/worksheet.h"
#include "xlsx/xml_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <zip.h>

namespace {

using namespace ledgerine;

// The folder that loads unpack in (TEMP points there), made on the first input and removed at
// the end, so that a load's directory left behind shows; dates are read in one fixed zone.
const std::string& scratch() {
    static platform::PrivateTempFolder folder("ledgerine-fuzz-workbook-");
    static const bool set = [] {
#ifdef _WIN32
        _putenv_s("TEMP", folder.path().c_str());
        _putenv_s("TZ", "Europe/Berlin");
#else
        setenv("TEMP", folder.path().c_str(), 1);
        setenv("TZ", "Europe/Berlin", 1);
#endif
        return true;
    }();
    (void)set;
    return folder.path();
}

void addEntry(zip_t* z, const char* name, std::string_view bytes) {
    // libzip frees the copy after writing it; it never frees an empty buffer.
    void* copy = nullptr;
    if (!bytes.empty()) {
        copy = std::malloc(bytes.size());
        std::memcpy(copy, bytes.data(), bytes.size());
    }
    zip_source_t* src = zip_source_buffer(z, copy, bytes.size(), copy ? 1 : 0);
    if (!src || zip_file_add(z, name, src, ZIP_FL_OVERWRITE) < 0) std::abort();
}

bool insideShape(const xlsx::Sheet& s) {
    bool ok = true;
    s.forEachCell([&](const xlsx::Sheet::CellView& c) {
        if (c.row < 0 || c.row >= s.shape.rows || c.column < 0 || c.column >= s.shape.columns)
            ok = false;
    });
    return ok;
}

std::string outcome(const std::function<xlsx::Sheet()>& load) {
    try {
        xlsx::Sheet s = load();
        if (!insideShape(s)) std::abort();
        std::string out = std::to_string(s.shape.rows) + "x" + std::to_string(s.shape.columns);
        for (auto k : s.colType)
            out += char('0' + static_cast<int>(k));
        s.forEachCell([&](const xlsx::Sheet::CellView& c) {
            out += "|" + std::to_string(c.row) + "," + std::to_string(c.column) + "=";
            out += c.text;
        });
        return out;
    } catch (const errors::Error& e) {
        return e.report();
    }
}

// The shape and the filled places of a sheet, or the error that stopped its load.
std::string layout(const std::function<xlsx::Sheet()>& load, bool& loaded) {
    loaded = false;
    try {
        xlsx::Sheet s = load();
        if (!insideShape(s)) std::abort();
        loaded = true;
        std::string out = std::to_string(s.shape.rows) + "x" + std::to_string(s.shape.columns);
        s.forEachCell([&](const xlsx::Sheet::CellView& c) {
            out += "|" + std::to_string(c.row) + "," + std::to_string(c.column);
        });
        return out;
    } catch (const errors::Error& e) {
        return e.report();
    }
}

// A styles part whose first styles name the codes (one a line) and the next ones the
// built-in ids 0 to 82; rest goes in before the end.
std::string stylesFromCodes(std::string_view codes, std::string_view rest) {
    std::string numFmts, xfs;
    int id = 164;
    for (;;) {
        size_t end = codes.find('\n');
        std::string_view code = codes.substr(0, end);
        numFmts += "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"";
        for (char c : code) {
            switch (c) {
            case '&':
                numFmts += "&amp;";
                break;
            case '<':
                numFmts += "&lt;";
                break;
            case '"':
                numFmts += "&quot;";
                break;
            default:
                numFmts += c;
            }
        }
        numFmts += "\"/>";
        xfs += "<xf numFmtId=\"" + std::to_string(id++) + "\"/>";
        if (end == std::string_view::npos) break;
        codes.remove_prefix(end + 1);
    }
    for (int builtin = 0; builtin <= 82; ++builtin)
        xfs += "<xf numFmtId=\"" + std::to_string(builtin) + "\"/>";
    return "<styleSheet><numFmts>" + numFmts + "</numFmts><cellXfs>" + xfs + "</cellXfs>" +
           std::string(rest) + "</styleSheet>";
}

// Every style's class is its format's: the code's class, or the id's when it has no code.
void checkClasses(const xlsx::StyleFormats& formats) {
    if (formats.formats().size() > formats.size()) std::abort();
    for (const xlsx::NumberFormat& f : formats.formats()) {
        bool coded = f.custom || !f.code.empty();
        xlsx::FormatClass cls = coded ? xlsx::formatClass(f.code) : xlsx::codelessClass(f.id);
        if (f.cls != cls) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& folder = scratch(); // first, so that every input reads dates in one zone
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string_view parts[4];
    int count = 0;
    for (; count < 3; ++count) {
        size_t cut = bytes.find("\n@@\n");
        if (cut == std::string_view::npos) break;
        parts[count] = bytes.substr(0, cut);
        bytes.remove_prefix(cut + 4);
    }
    parts[count] = bytes;
    // Owned copies: an empty view may have no data pointer at all.
    const std::string sheetXml(parts[0]), sstXml(parts[1]);
    const std::string stylesXml =
        count == 3 ? stylesFromCodes(parts[3], parts[2]) : std::string(parts[2]);

    // The worksheet alone: both reading paths must give the same sheet or the same error.
    xlsx::StyleFormats formats;
    xlsx::SharedStrings strings;
    try {
        xlsx::XmlReader st(stylesXml, xlsx::XmlOptions{true, false, false});
        formats = xlsx::parseStyles(st);
        checkClasses(formats);
        xlsx::XmlReader ss(sstXml, xlsx::XmlOptions{true, false, false});
        strings = xlsx::parseSharedStrings(ss, false);
    } catch (const errors::Error&) {
    }
    for (bool trim : {false, true}) {
        for (bool skip : {false, true}) {
            std::string a = outcome([&] {
                xlsx::XmlReader r(sheetXml, xlsx::XmlOptions{true, false, false});
                return xlsx::loadSheet(r, formats, false, strings, true, skip, trim);
            });
            std::string b = outcome([&] {
                xlsx::XmlReader r(sheetXml, xlsx::XmlOptions{true, false, false});
                xlsx::RawSheet raw = xlsx::parseSheet(r, formats, false, trim);
                return xlsx::toSheet(raw, strings, true, skip);
            });
            if (a != b) std::abort();
        }
    }
    bool storedLoaded = false, displayedLoaded = false;
    std::string stored = layout(
        [&] {
            xlsx::XmlReader r(sheetXml, xlsx::XmlOptions{true, false});
            return xlsx::loadSheet(r, formats, false, strings, true, false, false);
        },
        storedLoaded);
    std::string displayed = layout(
        [&] {
            xlsx::XmlReader r(sheetXml, xlsx::XmlOptions{true, false});
            xlsx::CellForms forms;
            forms.values = xlsx::ValueForm::Displayed;
            return xlsx::loadSheet(r, formats, false, strings, true, false, false, forms);
        },
        displayedLoaded);
    if (storedLoaded && displayedLoaded && stored != displayed) std::abort();

    // The whole load through a package.
    std::string path = base::joinPath(folder, "input.xlsx");
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) std::abort();
    addEntry(z, "[Content_Types].xml",
             "<Types><Override PartName=\"/xl/workbook.xml\" ContentType=\"a\"/>"
             "<Override PartName=\"/xl/styles.xml\" ContentType=\"a\"/>"
             "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"a\"/>"
             "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"a\"/></Types>");
    addEntry(z, "xl/workbook.xml",
             "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"4\" r:id=\"rId1\"/>"
             "</sheets></workbook>");
    addEntry(z, "xl/_rels/workbook.xml.rels",
             "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
             "</Relationships>");
    addEntry(z, "xl/worksheets/sheet1.xml", sheetXml);
    addEntry(z, "xl/sharedStrings.xml", sstXml);
    addEntry(z, "xl/styles.xml", stylesXml);
    if (zip_close(z) < 0) std::abort();
    try {
        auto sheets = xlsx::parseExcel(path, "", true, false, false, false);
        for (const auto& entry : sheets)
            if (!insideShape(entry.value)) std::abort();
    } catch (const errors::Error&) {
    }
    platform::FolderListing listing(folder);
    platform::FolderEntry entry;
    while (listing.next(entry))
        if (entry.name.starts_with(xlsx::tempDirectoryPrefix)) std::abort();
    return 0;
}
