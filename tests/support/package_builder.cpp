/*
 * Builds ZIP-packaged workbooks for tests from in-memory (name, bytes) lists, and damages one
 * stored entry by rewriting fields of its local and central headers in place. minimalWorkbook
 * produces the entries, setSheetState edits its workbook part, and writePackage turns the entries
 * into an archive. damageEntry then works on that archive's bytes, for example as readFile gives
 * them back. Other helpers give each test its own scratch folder, point TEMP at a folder, and list
 * or mask the temporary folders whose names begin with xlsx::tempDirectoryPrefix.
 */
#include "support/package_builder.h"

#include "base/paths.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "xlsx/package.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <zip.h>

namespace ledgerine::testing {

void writePackage(const std::string& path, const PackageEntries& entries) {
    // Any file already at path is removed before libzip opens it; the result of remove is ignored,
    // so a missing file is fine.
    std::remove(path.c_str());
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("cannot create test package " + path);
    for (const auto& [name, bytes] : entries) {
        // A name ending in "/" is added as a directory entry, and its bytes are ignored.
        if (!name.empty() && name.back() == '/') {
            if (zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8) < 0)
                throw std::runtime_error("cannot add " + name);
            continue;
        }
        // libzip reads the buffer at zip_close, so each entry gets its own lasting copy.
        // libzip does not free a buffer of length 0, so an empty entry gets none.
        void* copy = bytes.empty() ? nullptr : std::malloc(bytes.size());
        if (copy) std::memcpy(copy, bytes.data(), bytes.size());
        // freep is 1 only when a copy was made, so libzip takes over the malloc'd buffer and frees
        // it itself.
        zip_source_t* src = zip_source_buffer(archive, copy, bytes.size(), copy ? 1 : 0);
        if (!src ||
            zip_file_add(archive, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            // On a failed add the pending source is freed and the whole archive is discarded, so
            // no partial package is written.
            zip_source_free(src);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + name);
        }
    }
    // zip_close is where libzip compresses and writes every entry; when it fails, the handle is
    // still open and needs zip_discard.
    if (zip_close(archive) < 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot write test package " + path);
    }
}

namespace {

// Reads width bytes at offset at as a little-endian unsigned number, the byte order of ZIP header
// fields: bytes 0x34 0x12 give 0x1234. width must be at most 4 for the shifts to fit in uint32_t,
// and bytes.at throws std::out_of_range when the field runs past the end.
uint32_t readLittle(const std::string& bytes, size_t at, size_t width) {
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value |= uint32_t{static_cast<unsigned char>(bytes.at(at + i))} << (8 * i);
    return value;
}

// Writes the low width bytes of value little-endian at offset at, in place; the string never
// grows, and at throws past its end.
void writeLittle(std::string& bytes, size_t at, size_t width, uint32_t value) {
    for (size_t i = 0; i < width; ++i)
        bytes.at(at + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The offset of the header with this signature whose name (at nameAt, its length at
// lengthAt) is exactly name.
size_t findHeader(const std::string& bytes, const std::string& signature, size_t lengthAt,
                  size_t nameAt, const std::string& name) {
    // Each search resumes one byte past the last hit. A signature that appears by chance inside
    // compressed data is passed over unless its name field also matches.
    for (size_t at = bytes.find(signature); at != std::string::npos;
         at = bytes.find(signature, at + 1)) {
        // A hit too close to the end to hold its name field cannot be the header sought, and
        // compare would throw for a start past the end.
        if (at + nameAt > bytes.size()) break;
        size_t length = readLittle(bytes, at + lengthAt, 2);
        // compare gives 0 only when the name field equals name; the length check also rejects a
        // declared length that runs past the end of the bytes, where compare would have clamped
        // it.
        if (bytes.compare(at + nameAt, length, name) == 0 && length == name.size()) return at;
    }
    throw std::runtime_error("no entry " + name + " in the package");
}

} // namespace

void damageEntry(std::string& package, const std::string& name, Damage damage) {
    // In the ZIP layout the local header keeps its name length at offset 26 and its name at 30;
    // the central directory header keeps them at 28 and 46.
    const size_t local = findHeader(package, std::string("PK\x03\x04", 4), 26, 30, name);
    const size_t central = findHeader(package, std::string("PK\x01\x02", 4), 28, 46, name);
    switch (damage) {
    case Damage::FlippedData: {
        // Stored data starts after the 30-byte fixed local header, the name and the extra field,
        // whose lengths are at local+26 and local+28.
        size_t data =
            local + 30 + readLittle(package, local + 26, 2) + readLittle(package, local + 28, 2);
        // The compressed size is read from the central header at offset 20. For a size of 200 the
        // bytes from data+68 through data+131 are inverted, 64 in all; sizes under 128 are
        // refused.
        size_t size = readLittle(package, central + 20, 4);
        if (size < 128) throw std::runtime_error("entry " + name + " too short to damage");
        for (size_t i = data + size / 2 - 32; i < data + size / 2 + 32; ++i)
            package[i] = static_cast<char>(~package[i]);
        break;
    }
    case Damage::WrongCrc:
        // The CRC-32 sits at local+14 and central+16. XOR with 0x5A5A5A5A changes each of its four
        // bytes, and both headers get the same new value, so they agree with each other but not
        // with the data.
        writeLittle(package, local + 14, 4, readLittle(package, local + 14, 4) ^ 0x5A5A5A5Au);
        writeLittle(package, central + 16, 4, readLittle(package, central + 16, 4) ^ 0x5A5A5A5Au);
        break;
    case Damage::LongerSize:
    case Damage::ShorterSize: {
        // The uncompressed size is read from the central header at offset 24 and written to both
        // it and the local header at offset 22. The arithmetic is on uint32_t, so ShorterSize on
        // an empty entry wraps to 0xFFFFFFFF.
        uint32_t size = readLittle(package, central + 24, 4);
        size = damage == Damage::LongerSize ? size + 1 : size - 1;
        writeLittle(package, local + 22, 4, size);
        writeLittle(package, central + 24, 4, size);
        break;
    }
    }
}

PackageEntries minimalWorkbook(const std::vector<std::pair<std::string, std::string>>& sheets,
                               const std::string& sharedStrings) {
    // The three XML parts are opened here and closed only after the loop, because each sheet adds
    // to all three.
    std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    std::string workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets>";
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    PackageEntries out;
    // Sheet i (from 0) is numbered n = i + 1 everywhere: a content-type override for
    // /xl/worksheets/sheet<n>.xml, a sheet element with sheetId n and r:id rId<n>, and a
    // relationship rId<n> to worksheets/sheet<n>.xml. Sheet names go into the attribute as given,
    // with no XML escaping.
    for (size_t i = 0; i < sheets.size(); ++i) {
        std::string n = std::to_string(i + 1);
        types += "<Override PartName=\"/xl/worksheets/sheet" + n +
                 ".xml\" "
                 "ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        workbook +=
            "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "worksheet\" "
                "Target=\"worksheets/sheet" +
                n + ".xml\"/>";
    }
    // The shared-strings part and its override are added only for a non-empty sharedStrings, so an
    // empty string gives a package without that part.
    if (!sharedStrings.empty())
        types += "<Override PartName=\"/xl/sharedStrings.xml\" "
                 "ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
    types += "</Types>";
    workbook += "</sheets></workbook>";
    rels += "</Relationships>";
    // Entries come out in a fixed order: manifest, workbook, its relationships, styles, shared
    // strings if any, then the sheets in their given order.
    out.emplace_back("[Content_Types].xml", types);
    out.emplace_back("xl/workbook.xml", workbook);
    out.emplace_back("xl/_rels/workbook.xml.rels", rels);
    // The styles part has two cell formats: index 0 uses number format 0, and index 1 uses the
    // built-in date format 14, so s="1" in a sheet marks a date-styled cell.
    out.emplace_back(
        "xl/styles.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\"/><xf numFmtId=\"14\" "
        "fontId=\"0\"/></cellXfs>"
        "</styleSheet>");
    if (!sharedStrings.empty()) out.emplace_back("xl/sharedStrings.xml", sharedStrings);
    for (size_t i = 0; i < sheets.size(); ++i)
        out.emplace_back("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", sheets[i].second);
    return out;
}

void setSheetState(PackageEntries& entries, const std::string& sheet, const std::string& state) {
    for (auto& [name, bytes] : entries) {
        // Only the xl/workbook.xml entry is edited; without one, the call changes nothing.
        if (name != "xl/workbook.xml") continue;
        // The closing quote and trailing space make the match exact: sheet "A" does not hit <sheet
        // name="AB" . Only the first matching element is changed.
        const std::string tag = "<sheet name=\"" + sheet + "\" ";
        size_t at = bytes.find(tag);
        if (at == std::string::npos) throw std::runtime_error("no sheet " + sheet);
        // The attribute goes straight after the name, e.g. <sheet name="S" state="hidden"
        // sheetId="1" .../>.
        bytes.insert(at + tag.size(), "state=\"" + state + "\" ");
    }
}

std::string scratchFolder(const std::string& name) {
    // The root is <LEDGERINE_BINARY_DIR>/test-scratch when that variable is set and non-empty,
    // otherwise <system temp>/test-scratch.
    auto build = platform::environmentVariable("LEDGERINE_BINARY_DIR");
    std::string root = base::joinPath(
        build && !build->empty() ? *build : platform::systemTempFolder(), "test-scratch");
    std::string folder = base::joinPath(root, name);
    // Removing first keeps leftovers from an earlier run of the same test out of this one.
    platform::removeTree(folder);
    platform::createFolders(folder);
    return folder;
}

void setTempFolder(const std::string& folder) {
#ifdef _WIN32
    _putenv_s("TEMP", folder.c_str());
#else
    // The last argument 1 overwrites any TEMP already set.
    setenv("TEMP", folder.c_str(), 1);
#endif
}

std::vector<std::string> loadFoldersLeft() {
    std::vector<std::string> names;
    platform::FolderListing listing(platform::systemTempFolder());
    platform::FolderEntry entry;
    while (listing.next(entry))
        if (entry.name.starts_with(xlsx::tempDirectoryPrefix)) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
}

std::string maskLoadFolders(std::string text) {
    const std::string_view prefix = xlsx::tempDirectoryPrefix;
    for (size_t at = text.find(prefix); at != std::string::npos;
         at = text.find(prefix, at + prefix.size())) {
        size_t end = at + prefix.size();
        while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end])))
            ++end;
        text.replace(at + prefix.size(), end - at - prefix.size(), "*");
    }
    return text;
}

std::string loadFolderPattern() {
    return base::joinPath(platform::systemTempFolder(),
                          std::string(xlsx::tempDirectoryPrefix) + "*");
}

std::string readFile(const std::string& path) {
    auto f = platform::openRead(path);
    // A missing file and an empty one both give an empty string.
    if (!f) return {};
    std::string out;
    char buf[8192];
    // Reads 8192-byte chunks until read returns 0 or a negative value; an error part way through
    // ends the text early rather than throwing.
    for (;;) {
        int64_t n = f->read(buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

void writeFile(const std::string& path, const std::string& bytes) {
    auto f = platform::openWrite(path);
    // Throws when the file cannot be opened, fewer bytes than given are written, or close fails.
    if (!f || f->write(bytes.data(), bytes.size()) != bytes.size() || !f->close())
        throw std::runtime_error("cannot write " + path);
}

} // namespace ledgerine::testing
