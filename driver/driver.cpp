#include "driver/driver.h"

#include "base/error_place.h"
#include "base/interruption.h"
#include "base/paths.h"
#include "base/tasks.h"
#include "driver/csv_writer.h"
#include "driver/settings.h"
#include "errors/errors.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "xlsx/loading.h"
#include "xlsx/manifest.h"

#include <cstdio>
#include <optional>
#include <utility>

namespace ledgerine::driver {
namespace {

constexpr std::string_view outputPrefix = "zz_";
constexpr std::string_view csvSuffix = ".csv";

StatusSink& statusSink() {
    static StatusSink sink;
    return sink;
}

ProgressSink& progressSink() {
    static ProgressSink sink;
    return sink;
}

std::string& settingsFolderOverride() {
    static std::string folder;
    return folder;
}

// One call of a request operation: its options, and which workbook wrote each CSV file.
struct Request {
    const RequestOptions& options;
    std::map<std::string, std::string> written;

    void warn(const std::string& text) const {
        if (options.onWarning) options.onWarning(text);
    }
};

void reload(const Request& request) {
    const std::string& folder = settingsFolderOverride();
    std::string warning;
    reloadSettings(folder.empty() ? settingsFolder() : folder, &warning);
    if (!warning.empty()) request.warn(warning);
    for (const auto& [key, value] : request.options.overrides)
        overrideSetting(key, value);
}

void progress(ProgressEvent::Kind kind, std::string_view workbook, std::string_view sheet = {},
              std::string_view csvPath = {}) {
    if (progressSink()) progressSink()(ProgressEvent{kind, workbook, sheet, csvPath});
}

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A sheet name becomes a file name as it is; one that names another folder, or that this system
// would not keep as a plain file of that name (a device, a stream), is refused.
bool isUnsafeFileName(std::string_view name) {
    // A NUL ends the name where the system reads it, so "a" + NUL + "b" would write a.csv.
    return name.empty() || name == "." || name == ".." ||
           name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos ||
           platform::isReservedFileName(name);
}

std::string outputBase(const std::string& input, const RequestOptions& options) {
    return options.outputDir.empty() ? base::parentPath(input) : options.outputDir;
}

std::string folderOutput(const std::string& folder, const RequestOptions& options) {
    return base::joinPath(outputBase(folder, options),
                          std::string(outputPrefix) + std::string(base::lastComponent(folder)));
}

std::string fileOutput(const std::string& file, const RequestOptions& options) {
    return base::joinPath(outputBase(file, options),
                          std::string(outputPrefix) + workbookStem(base::lastComponent(file)));
}

// A root has no parent and no last component, so no folder beside it can receive the output.
void refuseRoot(const std::string& folder) {
    if (base::isRootPath(folder)) throw errors::IOError("cannot convert a root folder: " + folder);
}

// A workbook whose load was started ahead of its turn, while the one before it is written.
struct Ahead {
    std::string path;
    std::string outputFolder;
    base::Task<xlsx::WorkbookLoad> load; // not valid when nothing was started
};

void workbook(const std::string& path, const std::string& outputFolder, Request& request,
              bool named, Ahead* ahead = nullptr);
Ahead loadAhead(const std::string& path, const std::string& outputFolder, Request& request);

// Walks the tree below folder as a folder request does, calling found(path, stem) for every
// file that is not directly in skipFolder.
template <class Found>
void walkFolder(const std::string& folder, const std::string& skipFolder, Found&& found) {
    // Relative paths below folder still to be listed; the last one found is listed first.
    std::vector<std::string> stack{std::string()};
    while (!stack.empty()) {
        const std::string relative = std::move(stack.back());
        stack.pop_back();
        const std::string dir = relative.empty() ? folder : base::joinPath(folder, relative);
        platform::FolderListing listing(dir);
        if (!listing.started()) continue;
        platform::FolderEntry entry;
        while (listing.next(entry)) {
            base::stopIfInterrupted();
            if (entry.isReparsePoint) continue;
            if (entry.isFolder) {
                stack.push_back(base::joinPath(relative, entry.name));
                continue;
            }
            const std::string path = base::joinPath(dir, entry.name);
            if (base::parentPath(path) == skipFolder) continue;
            const std::string stem = workbookStem(entry.name);
            if ((stem == "." || stem == "..") && isWorkbookPath(path))
                throw errors::IOError("unsafe workbook name: " + path);
            found(path, stem);
        }
    }
}

void folder(const std::string& input, const std::string& outputFolder, Request& request) {
    const std::string absoluteOutput =
        base::isAbsolutePath(outputFolder)
            ? outputFolder
            : base::joinPath(platform::currentFolder(), outputFolder);
    if (!request.options.toStdout) platform::createFolders(outputFolder);
    // Each workbook is converted once the walk has found the next one, whose load then runs
    // while this one is written; its files, lines and errors still come in the walk's order.
    std::optional<Ahead> pending;
    try {
        walkFolder(input, outputFolder, [&](const std::string& path, const std::string& stem) {
            Ahead next = loadAhead(path, base::joinPath(absoluteOutput, stem), request);
            if (pending) {
                Ahead current = std::move(*pending);
                pending.reset(); // should it fail, the walk's own error handling skips it
                workbook(current.path, current.outputFolder, request, false, &current);
            }
            pending = std::move(next);
        });
    } catch (const base::Interruption&) {
        throw;
    } catch (...) {
        // The walk itself failed after finding the pending workbook: that one comes first.
        if (pending) workbook(pending->path, pending->outputFolder, request, false, &*pending);
        throw;
    }
    if (pending) workbook(pending->path, pending->outputFolder, request, false, &*pending);
}

void folderRequest(const std::string& input, Request& request) {
    refuseRoot(input);
    std::string output = folderOutput(input, request.options);
    reload(request);
    folder(input, output, request);
    if (!request.options.toStdout) reportDone(output);
}

void fileRequest(const std::string& file, Request& request) {
    std::string output = fileOutput(file, request.options);
    reload(request);
    workbook(file, output, request, true);
    if (!request.options.toStdout) reportDone(output);
}

std::string twoDigits(int value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

// The sheets of the index that the request converts, in listing order; raises or passes the
// workbook over (no names) as the selection rules say.
std::vector<std::string> chooseSheets(const xlsx::WorkbookIndex& index, const std::string& path,
                                      const std::string& outputFolder, const Request& request,
                                      bool named) {
    const RequestOptions& options = request.options;
    const SheetSelection& selection = options.selection;
    std::vector<std::string> names = xlsx::listingNames(index);
    if (selection.active()) {
        names = selectSheets(selection, names, index.tabs);
        if (names.empty() && named && !selection.patterns.empty())
            throw errors::NotFoundSheetError("no such sheet name: " + selection.patterns.front());
    }
    if (!options.toStdout) {
        for (const std::string& name : names)
            if (isUnsafeFileName(name))
                throw errors::IOError("unsafe sheet name: " + xlsx::displaySheetName(name));
    }
    if (options.onSelected) options.onSelected(path, names);
    // Without a selection the folder was made before the workbook was read; with one, a
    // workbook passed over gets none.
    if (selection.active() && !options.toStdout && !names.empty())
        platform::createFolders(outputFolder);
    return names;
}

// Workbooks up to this size are loaded ahead; a larger one spreads its own load over the cores,
// and holding it beside another would double what a batch holds.
constexpr uint64_t aheadUpTo = uint64_t{8} << 20;

Ahead loadAhead(const std::string& path, const std::string& outputFolder, Request& request) {
    Ahead ahead{path, outputFolder, {}};
    const RequestOptions& options = request.options;
    // Only a load that does nothing but read may run ahead: choosing sheets by a selection
    // makes folders, and a listener would hear of the workbook before its turn.
    if (options.selection.active() || options.toStdout || options.onSelected) return ahead;
    try {
        if (!isWorkbookPath(path) || platform::fileSize(path) == 0 ||
            platform::fileSize(path) > aheadUpTo)
            return ahead;
    } catch (const errors::Error&) {
        return ahead; // raised again at its turn
    }
    const Request* const shared = &request;
    ahead.load =
        base::Task<xlsx::WorkbookLoad>([path, outputFolder, shared, forms = currentCellForms] {
            return xlsx::loadWorkbook(
                path,
                [&](const xlsx::WorkbookIndex& index) {
                    return chooseSheets(index, path, outputFolder, *shared, false);
                },
                forms);
        });
    return ahead;
}

void workbook(const std::string& path, const std::string& outputFolder, Request& request,
              bool named, Ahead* ahead) {
    base::stopIfInterrupted();
    if (platform::fileSize(path) == 0) return;
    if (!isWorkbookPath(path)) return;
    const RequestOptions& options = request.options;
    base::clearErrorPlace();
    base::PlaceMark mark(base::PlacePart::Workbook, [&] { return path; });
    if (!options.selection.active() && !options.toStdout) platform::createFolders(outputFolder);
    progress(ProgressEvent::Kind::Workbook, path);
    // One unpacking serves the listing and every selected sheet.
    const xlsx::WorkbookLoad load =
        ahead && ahead->load.valid()
            ? ahead->load.get()
            : xlsx::loadWorkbook(
                  path,
                  [&](const xlsx::WorkbookIndex& index) {
                      return chooseSheets(index, path, outputFolder, request, named);
                  },
                  currentCellForms);
    const auto& table = load.sheets;
    for (const std::string& name : load.names) {
        base::stopIfInterrupted();
        const xlsx::Sheet& sheet = table.at(name);
        const OutputSettings settings = currentOutputSettings();
        if (options.toStdout) {
            progress(ProgressEvent::Kind::Sheet, path, name);
            std::unique_ptr<platform::File> out = platform::openStandardOutput();
            writeCsv(sheet, *out, settings.separator, settings.quoting, settings.bom);
            continue;
        }
        const std::string csvPath = base::joinPath(outputFolder, name + std::string(csvSuffix));
        progress(ProgressEvent::Kind::Sheet, path, name, csvPath);
        auto [earlier, first] = request.written.try_emplace(csvPath, path);
        if (!first && earlier->second != path) {
            request.warn(csvPath + " is written twice: first from " + earlier->second +
                         ", then from " + path);
            earlier->second = path;
        }
        writeCsv(sheet, csvPath, settings.separator, settings.quoting, settings.bom);
        progress(ProgressEvent::Kind::Written, path, name, csvPath);
    }
}

} // namespace

void setStatusSink(StatusSink sink) {
    statusSink() = std::move(sink);
}
void setProgressSink(ProgressSink sink) {
    progressSink() = std::move(sink);
}
void setSettingsFolder(std::string folder) {
    settingsFolderOverride() = std::move(folder);
}

void runFolderRequest(const std::string& folder, const RequestOptions& options) {
    if (folder.empty()) return;
    Request request{options, {}};
    folderRequest(folder, request);
}

void runFileRequest(const std::string& file, const RequestOptions& options) {
    Request request{options, {}};
    fileRequest(file, request);
}

void runDroppedPaths(const std::vector<std::string>& paths, const RequestOptions& options) {
    Request request{options, {}};
    for (const std::string& path : paths) {
        if (platform::fileExists(path)) {
            fileRequest(path, request);
        } else if (platform::folderExists(path)) {
            folderRequest(path, request);
        } else if (options.onMissing) {
            options.onMissing(path);
        }
    }
}

std::vector<std::string> findWorkbooks(const std::string& folder) {
    std::vector<std::string> found;
    walkFolder(folder, std::string(), [&](const std::string& path, const std::string&) {
        if (isWorkbookPath(path) && platform::fileSize(path) != 0) found.push_back(path);
    });
    return found;
}

void convertFolder(const std::string& input, const std::string& outputFolder,
                   const RequestOptions& options) {
    Request request{options, {}};
    folder(input, outputFolder, request);
}

void convertWorkbook(const std::string& path, const std::string& outputFolder,
                     const RequestOptions& options) {
    Request request{options, {}};
    workbook(path, outputFolder, request, true);
}

bool isWorkbookPath(std::string_view path) {
    return endsWith(path, ".xlsx") || endsWith(path, ".XLSX");
}

std::string workbookStem(std::string_view fileName) {
    std::string_view name = fileName;
    if (!name.empty() && name.front() == '.') name.remove_prefix(1);
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name);
}

void reportDone(const std::string& outputFolder) {
    showStatus({"Done! - " + outputFolder});
}

void showStatus(const std::vector<std::string>& texts) {
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) joined += ' ';
        joined += texts[i];
    }
    const platform::TimeOfDay now = platform::localTimeOfDay();
    const std::string text = " " + joined + " - " + twoDigits(now.hour) + ":" +
                             twoDigits(now.minute) + ":" + twoDigits(now.second);
    if (statusSink()) statusSink()(text);
}

} // namespace ledgerine::driver
