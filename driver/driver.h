// The conversion driver: turns a request (a chosen folder, one chosen file, or a list of
// dropped paths) into output folders beside the input and one CSV file per sheet, then reports
// completion through the status sink that the front end installs.
//
// Output locations (P the input, parent(P) the folder holding it, or the request's outputDir):
//   folder P   -> parent(P) / "zz_" + last component of P, holding one folder per workbook
//                 stem found anywhere below P (the tree is flattened), each with sheet + ".csv";
//   workbook P -> parent(P) / "zz_" + workbookStem(P), holding sheet + ".csv".
// Only files ending exactly in ".xlsx" or ".XLSX" are converted; 0-byte files are skipped.
// The settings are read again before every conversion, after the output folder is computed.
//
// A request may select sheets (RequestOptions::selection): a workbook of a file request
// without any selected sheet raises NotFoundSheetError "no such sheet name: " + the first
// pattern (none when only hidden sheets are left out: it is passed over); a workbook found in
// a folder is passed over. A passed over workbook gets no output folder.
//
// The driver catches nothing: the first error ends the request, files written before it stay
// and no completion is reported. A workbook is loaded whole before its first file is written,
// so a workbook that fails to load (a corrupt entry included) leaves no file of its own. An
// error while a workbook is converted leaves the workbook's path as the error's place
// (base/error_place.h). Errors raised here besides the reader's and the writer's own:
//   OSError    the size lookup of a file fails; a folder listing fails after it started;
//   IOError    "Failed to create '" + folder + "'" when a file is in the way;
//              "unsafe sheet name: " + name for a sheet name holding "/", "\" or a NUL, or
//              ".", ".." or empty, and on Windows a name the system keeps as no file of its
//              own (checked for every sheet before any file of the workbook is written; a
//              control character shows as "\x" and two hexadecimal digits);
//              "duplicate sheet name: " + name (from the reader) before anything is written;
//              "unsafe workbook name: " + path for a workbook below a folder whose stem is "."
//              or ".." (its output folder would not lie inside the request's);
//              "cannot convert a root folder: " + path for a folder request on "/", "D:\"...;
//   KeyError   "key not found: " + name when the loaded workbook lacks a listed sheet.
#pragma once

#include "driver/selection.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ledgerine::driver {

// Receives each completion text (" Done! - <output folder> - HH:MM:SS"). No-op until set;
// an empty function restores the no-op.
using StatusSink = std::function<void(const std::string&)>;
void setStatusSink(StatusSink sink);

// What the driver is doing, for front ends that show progress. No-op until set.
struct ProgressEvent {
    enum class Kind {
        Workbook, // a workbook is about to be read (csvPath and sheet empty)
        Sheet,    // a sheet is about to be written to csvPath
        Written,  // csvPath has been written
    };
    Kind kind;
    std::string_view workbook; // the workbook's path
    std::string_view sheet;
    std::string_view csvPath;
};
using ProgressSink = std::function<void(const ProgressEvent&)>;
void setProgressSink(ProgressSink sink);

// The folder whose settings file is read before every conversion (reloadSettings); empty
// restores the default, settingsFolder(). For tests.
void setSettingsFolder(std::string folder);

// What a request does beyond the defaults (every sheet, output beside the input, the
// settings file as it is) and what it tells the front end on the way.
struct RequestOptions {
    SheetSelection selection;
    // When not empty, the "zz_" folders are made inside this folder instead of beside each input.
    std::string outputDir;
    // Every CSV goes to standard output instead: nothing is made on disk, no completion reported.
    bool toStdout = false;
    // Settings keys (settingKeys) set over the settings file's values after every reading.
    std::vector<std::pair<std::string, std::string>> overrides;
    // A dropped path that is neither a file nor a folder (skipped silently without it).
    std::function<void(const std::string& path)> onMissing;
    // Things a user should know that stop nothing: the settings file stopped being read at a
    // syntax error; a CSV file written twice in one request (ignored without it).
    std::function<void(const std::string& text)> onWarning;
    // A workbook's selected sheets (perhaps none), in the order they will be written, before
    // anything of it is made on disk or written; it may raise to stop the request there.
    std::function<void(const std::string& workbook, const std::vector<std::string>& sheets)>
        onSelected;
};

// The three requests.
// An empty path does nothing at all.
void runFolderRequest(const std::string& folder, const RequestOptions& options = {});
void runFileRequest(const std::string& file, const RequestOptions& options = {});
// Each existing file as a file request, each existing folder as a folder request, in order;
// anything else is skipped (reported to options.onMissing). The paths make one request: a
// CSV file written twice from different workbooks is a warning.
void runDroppedPaths(const std::vector<std::string>& paths, const RequestOptions& options = {});

// The workbooks a folder request would convert, in the order it would convert them.
std::vector<std::string> findWorkbooks(const std::string& folder);

// Converts every workbook below folder, walking with an explicit stack (the last folder found
// is walked first, a folder's files before its sub-folders, links never followed). The output
// folder is created even when no workbook is found; files directly in it are never input.
void convertFolder(const std::string& folder, const std::string& outputFolder,
                   const RequestOptions& options = {});

// Converts one workbook into outputFolder; a 0-byte file or another extension is skipped
// without creating anything. The workbook counts as named by the user (see selection).
void convertWorkbook(const std::string& path, const std::string& outputFolder,
                     const RequestOptions& options = {});

// True for a path that a request converts: it ends exactly in ".xlsx" or ".XLSX".
bool isWorkbookPath(std::string_view path);

// The output folder name of a workbook file name: one leading "." removed, then the extension
// (from the last "." that is not the first character). "Q1.xlsx" -> "Q1", ".xlsx" -> "xlsx".
std::string workbookStem(std::string_view fileName);

// showStatus({"Done! - " + outputFolder}).
void reportDone(const std::string& outputFolder);
// " " + texts joined by single blanks + " - " + HH:MM:SS (local time), to the status sink.
void showStatus(const std::vector<std::string>& texts);

} // namespace ledgerine::driver
