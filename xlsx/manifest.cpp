/*
 * Reads the three kinds of XML part that locate a workbook's sheets: the package manifest, the
 * workbook part and relationships parts. Each reader routine first calls namespacePrefix to step
 * onto the root element. It then walks events until the end of input, or in the workbook reader
 * until the sheet list has been read, taking attributes from the elements it knows and stepping
 * over everything else with nextEvent. The manifest's table names the workbook part, the workbook
 * part gives sheet names with their ids, states and relationship ids, and resolveTarget with
 * relationshipsPartFor turn relationship targets into part names from the package root. The
 * path-based entry points open a file reader and close it again, while readSheetTabs and
 * readSheetNames read manifest then workbook inside an extracted package.
 */
#include "xlsx/manifest.h"

#include "base/ascii.h"
#include "base/paths.h"
#include "base/text_rules.h"
#include "errors/errors.h"
#include "platform/fs.h"
#include "xlsx/package.h"
#include "xlsx/xml_reader.h"

#include <optional>

namespace ledgerine::xlsx {
namespace {

using Kind = XmlEventKind;

// True for either event kind that begins an element; readSheetList uses it to notice that a new
// tag has started before the current sheet's end tag.
bool startsTag(const XmlReader& reader) {
    return reader.kind() == Kind::ElementOpen || reader.kind() == Kind::ElementStart;
}

// Splits on separators and drops empty pieces, so "/xl//worksheets/" gives {"xl", "worksheets"}.
// The loop runs one past the end so the last piece is flushed; the views point into path and live
// only as long as it does.
std::vector<std::string_view> segments(std::string_view path) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || base::isSeparator(path[i])) {
            if (i > start) out.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// Scans from the end using i - 1, so the unsigned index never wraps; npos when no separator is
// present.
size_t lastSeparator(std::string_view path) {
    for (size_t i = path.size(); i > 0; --i)
        if (base::isSeparator(path[i - 1])) return i - 1;
    return std::string_view::npos;
}

// Reads the sheet elements that follow the sheets tag; the reader stands on the first event
// after that tag. Reading of the workbook part ends at the first event that is not a sheet.
void readSheetList(XmlReader& reader, WorkbookIndex& index) {
    // All three collections are reset, so an index passed in keeps nothing from an earlier sheet
    // list.
    index.sheets = {};
    index.relIds = {};
    // Each sheet becomes a file named after it: two names that would name one file lose the
    // first sheet's data, so they are refused here, where the map would merge them.
    TextMap<bool> fileNames;
    index.tabs.clear();
    while (isElementLocal(reader, Kind::ElementOpen, "sheet")) {
        // A sheet pairs its own name and sheetId, whatever order they are written in.
        std::string name;
        std::optional<std::string> sheetId;
        std::string relId;
        SheetState state = SheetState::Visible;
        // The name and state attributes are matched exactly, the id by local name only, so r:id
        // and any other prefix count alike; an attribute written twice keeps its last value.
        forEachAttribute(reader, [&](std::string_view attr, std::string_view value) {
            if (attr == "name") {
                name = value;
            } else if (attr == "sheetId") {
                sheetId = std::string(value);
            } else if (localName(attr) == "id") {
                relId = value;
            } else if (attr == "state") {
                state = value == "hidden"       ? SheetState::Hidden
                        : value == "veryHidden" ? SheetState::VeryHidden
                                                : SheetState::Visible;
            }
        });
        // A sheet without a sheetId is left out of every collection, though its element is still
        // skipped below. The duplicate test compares fileNameKey results, while the maps are keyed
        // by the name as written.
        if (sheetId) {
            std::string key = platform::fileNameKey(name);
            if (fileNames.contains(key))
                throw errors::IOError("duplicate sheet name: " + displaySheetName(name));
            fileNames.set(key, true);
            index.tabs.push_back(SheetTab{name, state});
            index.sheets.set(name, *sheetId);
            index.relIds.set(name, relId);
        }
        if (startsTag(reader)) continue; // a broken tag: the next one is already here
        // Otherwise events are skipped up to this sheet's end tag, and the nextEvent after the
        // loop steps past that tag so the while condition looks at what follows it.
        while (reader.kind() != Kind::EndOfInput &&
               !isElementLocal(reader, Kind::ElementEnd, "sheet"))
            reader.nextEvent();
        reader.nextEvent();
    }
}

} // namespace

// Bytes from 0x80 up pass through unchanged, so UTF-8 names stay readable; "a", a tab, "b" becomes
// "a\x09b".
std::string displaySheetName(std::string_view name) {
    std::string out;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            out += "\\x";
            base::appendHexByte(out, u);
        } else {
            out += c;
        }
    }
    return out;
}

// Steps once from the reader's initial position, passes over at most one processing instruction,
// and expects the root as ElementOpen; any other event gives an empty prefix. The last colon
// splits prefix from name, and a name starting with a colon has no prefix.
std::string namespacePrefix(XmlReader& reader) {
    reader.nextEvent();
    if (reader.kind() == Kind::ProcessingInstruction) reader.nextEvent();
    if (reader.kind() != Kind::ElementOpen) return {};
    std::string_view name = reader.name();
    size_t colon = name.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    return std::string(name.substr(0, colon + 1));
}

// Traced: "/xl/worksheets/sheet1.xml" gives "sheet1" and "a.tar.gz" gives "a.tar", while "file."
// and ".rels" come back whole because their only dot is last or first.
std::string fileStem(std::string_view partName) {
    size_t sep = lastSeparator(partName);
    std::string_view last = sep == std::string_view::npos ? partName : partName.substr(sep + 1);
    // The extension's "." is neither the first nor the last character and not followed by
    // another ".".
    for (size_t i = last.size(); i-- > 1;) {
        if (last[i] == '.' && i + 1 < last.size() && last[i + 1] != '.')
            return std::string(last.substr(0, i));
    }
    return std::string(last);
}

PartTable readPartTable(XmlReader& reader) {
    PartTable table;
    // Elements are matched by local name, so the prefix is read only to position the reader.
    (void)namespacePrefix(reader);
    // The loop continues after an Override without calling nextEvent, so it relies on
    // forEachAttribute leaving the reader past that element. Stems are the keys, so two Overrides
    // with one stem, such as sheet1.xml in two folders, land on the same key.
    while (reader.kind() != Kind::EndOfInput) {
        if (isElementLocal(reader, Kind::ElementOpen, "Override")) {
            forEachAttribute(reader, [&](std::string_view attr, std::string_view value) {
                if (attr == "PartName") table.set(fileStem(value), std::string(value));
            });
            continue;
        }
        reader.nextEvent();
    }
    // The fallback covers a manifest without a workbook Override and one whose PartName is empty;
    // a PartName that is found stays as written, leading "/" included, while the fallback has
    // none.
    const std::string* workbook = table.find("workbook");
    if (!workbook || workbook->empty()) table.set("workbook", "xl/workbook.xml");
    return table;
}

PartTable readPartTable(const std::string& path) {
    auto reader = XmlReader::openFile(path, XmlOptions{false, false, false});
    PartTable table = readPartTable(*reader);
    reader->close();
    return table;
}

WorkbookIndex readWorkbookIndex(XmlReader& reader) {
    WorkbookIndex index;
    (void)namespacePrefix(reader);
    // The loop ends at the sheet list, so a workbookPr written after it is never read, and a
    // second workbookPr before it overwrites the flag of the first.
    while (reader.kind() != Kind::EndOfInput) {
        // The sheet list is recognised with or without attributes of its own.
        bool sheetsStart = isElementLocal(reader, Kind::ElementStart, "sheets");
        if (sheetsStart || isElementLocal(reader, Kind::ElementOpen, "sheets")) {
            // An open tag has its attributes skipped first; then the ElementClose ending that tag,
            // or the ElementStart itself, is stepped over so readSheetList begins on the first
            // child event.
            if (!sheetsStart) skipAttributes(reader);
            if (sheetsStart || reader.kind() == Kind::ElementClose) reader.nextEvent();
            readSheetList(reader, index);
            return index;
        }
        if (isElementLocal(reader, Kind::ElementOpen, "workbookPr")) {
            bool flag = false;
            forEachAttribute(reader, [&](std::string_view attr, std::string_view value) {
                // Accepted with or without a prefix, whatever the root's prefix.
                if (localName(attr) == "date1904" && base::parseBoolean(value)) flag = true;
            });
            index.date1904 = flag;
            continue;
        }
        reader.nextEvent();
    }
    return index;
}

WorkbookIndex readWorkbookIndex(const std::string& path) {
    auto reader = XmlReader::openFile(path, XmlOptions{false, false, false});
    WorkbookIndex index = readWorkbookIndex(*reader);
    reader->close();
    return index;
}

TextMap<std::string> readRelationships(XmlReader& reader) {
    TextMap<std::string> rels;
    (void)namespacePrefix(reader);
    while (reader.kind() != Kind::EndOfInput) {
        if (isElementLocal(reader, Kind::ElementOpen, "Relationship")) {
            std::optional<std::string> id;
            std::string target;
            // A Relationship without an Id is dropped, and one without a Target maps its Id to an
            // empty string; as in readPartTable, the continue relies on forEachAttribute leaving
            // the reader past the element.
            forEachAttribute(reader, [&](std::string_view attr, std::string_view value) {
                if (localName(attr) == "Id") {
                    id = std::string(value);
                } else if (localName(attr) == "Target") {
                    target = value;
                }
            });
            if (id) rels.set(*id, target);
            continue;
        }
        reader.nextEvent();
    }
    return rels;
}

TextMap<std::string> readRelationships(const std::string& path) {
    if (!platform::fileExists(path)) return {};
    auto reader = XmlReader::openFile(path, XmlOptions{false, false, false});
    TextMap<std::string> rels = readRelationships(*reader);
    reader->close();
    return rels;
}

// "workbook.xml" with no folder gives "_rels/workbook.xml.rels"; the folder keeps its trailing
// separator, so "_rels/" follows it directly.
std::string relationshipsPartFor(std::string_view partName) {
    size_t sep = lastSeparator(partName);
    std::string_view folder = sep == std::string_view::npos ? "" : partName.substr(0, sep + 1);
    std::string_view file = sep == std::string_view::npos ? partName : partName.substr(sep + 1);
    return std::string(folder) + "_rels/" + std::string(file) + ".rels";
}

// Traced from "/xl/drawings/drawing1.xml": for "../media/image1.png" the start is {xl, drawings}
// once the file name is popped, ".." drops drawings, and the result is "/xl/media/image1.png". An
// empty target gives the part's folder, "/xl/drawings"; "/" or a target whose ".." segments use up
// every segment gives "/".
std::string resolveTarget(std::string_view partName, std::string_view target) {
    std::vector<std::string_view> path;
    if (target.empty() || !base::isSeparator(target.front())) {
        path = segments(partName);
        if (!path.empty()) path.pop_back(); // the part's own file name
    }
    for (std::string_view s : segments(target)) {
        if (s == ".") continue;
        if (s == "..") {
            if (!path.empty()) path.pop_back();
            continue;
        }
        path.push_back(s);
    }
    std::string out;
    for (std::string_view s : path) {
        out += '/';
        out += s;
    }
    return out.empty() ? "/" : out;
}

namespace {

// The workbook index of a load: the manifest, then the workbook part it names.
WorkbookIndex readIndexOf(LoadSession& session) {
    // at() cannot miss here, since readPartTable always stores a workbook entry; its name goes to
    // openPart exactly as the manifest wrote it.
    const std::string manifest = "[Content_Types].xml";
    XmlReader manifestReader(session.openPart(manifest), session.partFile(manifest), {});
    PartTable parts = readPartTable(manifestReader);
    const std::string workbook = parts.at("workbook");
    XmlReader workbookReader(session.openPart(workbook), session.partFile(workbook), {});
    return readWorkbookIndex(workbookReader);
}

} // namespace

std::vector<SheetTab> readSheetTabs(const std::string& path) {
    return withExtractedPackage(path,
                                [](LoadSession& session) { return readIndexOf(session).tabs; });
}

std::vector<std::string> readSheetNames(const std::string& path) {
    return withExtractedPackage(path, [](LoadSession& session) {
        WorkbookIndex index = readIndexOf(session);
        std::vector<std::string> names;
        // Only sheets that carried a sheetId are in the map, so the names and the tabs cover the
        // same sheets.
        names.reserve(index.sheets.size());
        for (const auto& entry : index.sheets)
            names.push_back(entry.key);
        return names;
    });
}

} // namespace ledgerine::xlsx
