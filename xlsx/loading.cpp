#include "xlsx/loading.h"

#include "base/error_place.h"
#include "base/tasks.h"
#include "errors/errors.h"
#include "xlsx/manifest.h"
#include "xlsx/package.h"
#include "xlsx/shared_strings.h"
#include "xlsx/styles.h"
#include "xlsx/worksheet.h"
#include "xlsx/xml_reader.h"

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

namespace ledgerine::xlsx {
namespace {

// Reads one part with its reader; a part unpacked ahead reports its unpacking error in place
// of whatever its reader made of the bytes before the damage.
template <class Read>
auto readPart(LoadSession& session, std::string_view partName, XmlOptions options, Read&& read) {
    XmlReader reader(session.openPart(partName), session.partFile(partName), options);
    try {
        auto result = read(reader);
        reader.close();
        session.settle(partName);
        return result;
    } catch (...) {
        session.settle(partName);
        throw;
    }
}

std::atomic<uint64_t> overlapFrom{uint64_t{1} << 20};

// A sheet to load: its worksheet part, or the error that finding the part raised.
struct SheetJob {
    std::string name;
    std::string part;
    std::exception_ptr error;
};

// The loading sequence over a load's parts. With chosen, the names it gives are the sheets
// loaded (in that order), and an empty choice stops the load after the index.
TextMap<Sheet>
loadParts(LoadSession& session, const std::string& sheetName, bool header, bool skipHeaders,
          bool escapeQuotes, bool trim,
          const std::function<const std::vector<std::string>*(const WorkbookIndex&)>& chosen,
          const CellForms& forms) {
    TextMap<Sheet> result;
    const XmlOptions plain{};
    const XmlOptions spaced{true, false};
    PartTable parts = readPart(session, "[Content_Types].xml", plain,
                               [](XmlReader& r) { return readPartTable(r); });
    std::string workbookPart = parts.at("workbook");
    WorkbookIndex index =
        readPart(session, workbookPart, plain, [](XmlReader& r) { return readWorkbookIndex(r); });
    const std::vector<std::string>* names = chosen ? chosen(index) : nullptr;
    if (names && names->empty()) return result;
    StyleFormats styles =
        readPart(session, parts.at("styles"), spaced, [](XmlReader& r) { return parseStyles(r); });
    SharedStrings strings;
    if (const std::string* part = parts.find("sharedStrings"))
        strings = readPart(session, *part, spaced,
                           [&](XmlReader& r) { return parseSharedStrings(r, escapeQuotes); });
    TextMap<std::string> relationships;
    std::string relationshipsPart = relationshipsPartFor(workbookPart);
    if (session.holds(relationshipsPart))
        relationships = readPart(session, relationshipsPart, plain,
                                 [](XmlReader& r) { return readRelationships(r); });

    // Sheet ids need not match worksheet file names once sheets were deleted or moved;
    // the relationship id is what names the part.
    auto worksheetPart = [&](const std::string& name, const std::string& sheetId) {
        const std::string* id = index.relIds.find(name);
        if (id && !id->empty())
            if (const std::string* target = relationships.find(*id))
                return resolveTarget(workbookPart, *target);
        return parts.at("sheet" + sheetId);
    };
    std::vector<SheetJob> jobs;
    auto addJob = [&](const std::string& name, const std::string& sheetId) {
        SheetJob job{name, {}, nullptr};
        try {
            job.part = worksheetPart(name, sheetId);
        } catch (...) {
            job.error = std::current_exception();
        }
        jobs.push_back(std::move(job));
    };
    if (names) {
        for (const std::string& name : *names)
            addJob(name, index.sheets.at(name));
    } else if (sheetName.empty()) {
        for (const auto& entry : index.sheets)
            addJob(entry.key, entry.value);
    } else {
        const std::string* sheetId = index.sheets.find(sheetName);
        if (!sheetId) throw errors::NotFoundSheetError("no such sheet name: " + sheetName);
        addJob(sheetName, *sheetId);
    }

    // Every worksheet part is unpacked in order while the sheets are read, several at once;
    // each sheet is taken, or its error raised, in order. Sheets read ahead of one that fails
    // are dropped with the load. Small sheets are read one after the other on this thread:
    // handing them over would cost more than it saves.
    std::vector<std::string> sheetParts;
    uint64_t claimed = 0;
    for (const SheetJob& job : jobs) {
        if (job.error) continue;
        sheetParts.push_back(job.part);
        claimed += session.partSize(job.part);
    }
    auto readSheet = [&session, &styles, &index, &strings, &forms, spaced, header, skipHeaders,
                      trim](const SheetJob& job) {
        base::PlaceMark mark(base::PlacePart::Sheet, [&] { return job.name; });
        if (job.error) std::rethrow_exception(job.error);
        return readPart(session, job.part, spaced, [&](XmlReader& r) {
            return loadSheet(r, styles, index.date1904, strings, header, skipHeaders, trim, forms);
        });
    };
    if (claimed < overlapFrom.load(std::memory_order_relaxed)) {
        for (const SheetJob& job : jobs)
            result.set(job.name, readSheet(job));
        return result;
    }
    session.unpackAhead(sheetParts);
    // Consecutive sheets go to one task until they claim half the threshold, so that a workbook
    // of many small sheets starts a few threads rather than one per sheet. A task's first error
    // ends it: every sheet before it in order has been read whole, so it is the load's error.
    const uint64_t groupBytes = overlapFrom.load(std::memory_order_relaxed) / 2;
    std::vector<std::pair<size_t, size_t>> groups; // [first, end) of jobs
    for (size_t first = 0; first < jobs.size();) {
        size_t end = first;
        uint64_t bytes = 0;
        do {
            if (!jobs[end].error) bytes += session.partSize(jobs[end].part);
            ++end;
        } while (end < jobs.size() && bytes < groupBytes);
        groups.emplace_back(first, end);
        first = end;
    }
    std::deque<base::Task<std::vector<Sheet>>> reading;
    size_t started = 0;
    const size_t window = base::concurrency();
    for (const auto& [first, end] : groups) {
        for (; started < groups.size() && reading.size() < window; ++started) {
            const std::pair<size_t, size_t> ahead = groups[started];
            reading.emplace_back([&readSheet, &jobs, ahead] {
                std::vector<Sheet> sheets;
                for (size_t i = ahead.first; i < ahead.second; ++i)
                    sheets.push_back(readSheet(jobs[i]));
                return sheets;
            });
        }
        base::Task<std::vector<Sheet>> task = std::move(reading.front());
        reading.pop_front();
        std::vector<Sheet> sheets = task.get();
        for (size_t i = first; i < end; ++i)
            result.set(jobs[i].name, std::move(sheets[i - first]));
    }
    return result;
}

} // namespace

std::vector<std::string> listingNames(const WorkbookIndex& index) {
    std::vector<std::string> names;
    names.reserve(index.sheets.size());
    for (const auto& entry : index.sheets)
        names.push_back(entry.key);
    return names;
}

void setOverlapFrom(uint64_t bytes) {
    overlapFrom.store(bytes, std::memory_order_relaxed);
}

TextMap<Sheet> parseExcel(const std::string& path, const std::string& sheetName, bool header,
                          bool skipHeaders, bool escapeQuotes, bool trim) {
    return withExtractedPackage(path, [&](LoadSession& session) {
        return loadParts(session, sheetName, header, skipHeaders, escapeQuotes, trim, nullptr,
                         CellForms{});
    });
}

WorkbookLoad loadWorkbook(const std::string& path, const SheetChooser& choose,
                          const CellForms& forms) {
    WorkbookLoad out;
    out.sheets = withExtractedPackage(path, [&](LoadSession& session) {
        return loadParts(
            session, "", true, false, false, false,
            [&](const WorkbookIndex& index) {
                out.names = choose ? choose(index) : listingNames(index);
                return &out.names;
            },
            forms);
    });
    return out;
}

} // namespace ledgerine::xlsx
