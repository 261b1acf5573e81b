#include "cli/convert.h"

#include "base/error_place.h"
#include "base/paths.h"
#include "driver/settings.h"
#include "errors/errors.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "xlsx/manifest.h"

#include <set>

namespace ledgerine::cli {
namespace {

constexpr std::string_view programName = "ledgerine-cli: ";

// The self-updating line on a terminal's standard error: rewritten in place, cleared before
// anything else is printed and when it goes.
class ProgressLine {
public:
    explicit ProgressLine(bool enabled) : enabled_(enabled) {}
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    void show(const std::string& text) {
        if (!enabled_) return;
        platform::writeStream(platform::Stream::Err, "\r" + text + "\x1b[K");
        shown_ = true;
    }
    void clear() {
        if (!shown_) return;
        platform::writeStream(platform::Stream::Err, "\r\x1b[K");
        shown_ = false;
    }

private:
    bool enabled_;
    bool shown_ = false;
};

// "." and ".." have no name of their own to give the output folder; the folder they stand for
// has. Other paths are kept exactly as given.
std::string requestPath(const std::string& path) {
    std::string_view last = base::lastComponent(path);
    if (last != "." && last != "..") return path;
    std::string absolute =
        base::isAbsolutePath(path) ? path : base::joinPath(platform::currentFolder(), path);
    // Resolve the trailing "." and ".." components lexically.
    std::string result(base::stripTrailingSeparators(absolute));
    int up = 0;
    for (;;) {
        std::string_view name = base::lastComponent(result);
        if (name == ".") {
        } else if (name == "..") {
            ++up;
        } else if (up > 0 && !name.empty()) {
            --up;
        } else {
            break;
        }
        if (base::isRootPath(result)) break;
        result = base::parentPath(result);
    }
    return result;
}

// Restores the driver's default sinks however the run ends.
struct SinkGuard {
    ~SinkGuard() {
        driver::setStatusSink({});
        driver::setProgressSink({});
    }
};

std::string listed(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

struct Candidate {
    std::string path;
    bool named; // given on the command line, not found in a folder
};

// The one workbook whose one sheet --stdout writes, among the paths; a path that is neither
// file nor folder goes to onMissing. Empty when nothing is left but missing paths. Raises
// BadUsage, and NotFoundSheetError for a named workbook that has no selected sheet.
std::string stdoutWorkbook(const std::vector<std::string>& paths,
                           const driver::RequestOptions& request,
                           const std::function<void(const std::string&)>& onMissing) {
    std::vector<Candidate> candidates;
    bool missing = false;
    for (const std::string& path : paths) {
        if (platform::fileExists(path)) {
            // What a file request would pass over silently is no candidate.
            if (driver::isWorkbookPath(path) && platform::fileSize(path) != 0)
                candidates.push_back({path, true});
        } else if (platform::folderExists(path)) {
            for (std::string& found : driver::findWorkbooks(path))
                candidates.push_back({std::move(found), false});
        } else {
            onMissing(path);
            missing = true;
        }
    }
    if (candidates.empty()) {
        if (missing) return {};
        throw BadUsage{"--stdout needs exactly one workbook; none was found"};
    }
    if (candidates.size() == 1) return candidates.front().path;

    const driver::SheetSelection& selection = request.selection;
    std::vector<std::string> all;
    for (const Candidate& c : candidates)
        all.push_back(c.path);
    if (!selection.active())
        throw BadUsage{"--stdout needs exactly one workbook; " + std::to_string(all.size()) +
                       " were found: " + listed(all)};
    // Only the selection can bring several workbooks down to one.
    std::vector<std::string> kept;
    for (const Candidate& c : candidates) {
        base::clearErrorPlace();
        base::PlaceMark mark(base::PlacePart::Workbook, [&] { return c.path; });
        bool any = false;
        for (const xlsx::SheetTab& tab : xlsx::readSheetTabs(c.path))
            any = any || driver::isSelected(selection, tab);
        if (any) {
            kept.push_back(c.path);
        } else if (c.named && !selection.patterns.empty()) {
            throw errors::NotFoundSheetError("no such sheet name: " + selection.patterns.front());
        }
    }
    if (kept.size() != 1)
        throw BadUsage{"--stdout needs exactly one workbook; " + std::to_string(kept.size()) +
                       " of " + listed(all) + " have selected sheets"};
    return kept.front();
}

} // namespace

int runConversion(const ConvertOptions& options) {
    const bool quiet = options.verbosity == Verbosity::Quiet;
    const bool verbose = options.verbosity == Verbosity::Verbose;
    const bool toStdout = options.request.toStdout;
    ProgressLine line(!quiet && !verbose && platform::isTerminal(platform::Stream::Err));
    SinkGuard guard;
    int status = 0;

    driver::RequestOptions request = options.request;
    request.onMissing = [&](const std::string& path) {
        line.clear();
        platform::writeStream(platform::Stream::Err,
                              std::string(programName) + "no such file or folder: " + path + "\n");
        status = 1;
    };
    std::set<std::string> warned;
    request.onWarning = [&](const std::string& text) {
        // The settings file is read before every path: its warning is told once.
        if (quiet || !warned.insert(text).second) return;
        line.clear();
        platform::writeStream(platform::Stream::Err,
                              std::string(programName) + "warning: " + text + "\n");
    };
    if (toStdout) {
        request.onSelected = [](const std::string& workbook,
                                const std::vector<std::string>& sheets) {
            if (sheets.size() == 1) return;
            throw BadUsage{"--stdout needs exactly one sheet; " + workbook + " has " +
                           (sheets.empty()
                                ? std::string("none")
                                : std::to_string(sheets.size()) + ": " + listed(sheets)) +
                           " selected"};
        };
    }
    driver::setStatusSink([&](const std::string& text) {
        line.clear();
        if (quiet) return;
        // The completion text without its leading blank.
        std::string_view shown = text;
        if (!shown.empty() && shown.front() == ' ') shown.remove_prefix(1);
        platform::writeStream(platform::Stream::Out, std::string(shown) + "\n");
    });
    driver::setProgressSink([&](const driver::ProgressEvent& e) {
        using Kind = driver::ProgressEvent::Kind;
        if (verbose && e.kind == Kind::Written) {
            platform::writeStream(platform::Stream::Out, "Wrote " + std::string(e.csvPath) + "\n");
        } else if (e.kind == Kind::Workbook) {
            line.show("Loading " + std::string(e.workbook));
        } else if (e.kind == Kind::Sheet) {
            line.show("Writing " + std::string(e.workbook) + " [" + std::string(e.sheet) + "]");
        }
    });

    driver::ensureSettingsFile(std::string(driver::defaultSettingsContent),
                               std::string(driver::settingsFileName));
    std::vector<std::string> paths;
    for (const std::string& path : options.paths)
        paths.push_back(requestPath(path));
    if (toStdout) {
        std::string workbook = stdoutWorkbook(paths, request, request.onMissing);
        if (workbook.empty()) return status;
        paths = {workbook};
    }
    driver::runDroppedPaths(paths, request);
    return status;
}

} // namespace ledgerine::cli
