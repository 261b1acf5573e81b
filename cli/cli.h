// The command line of ledgerine-cli and its one error boundary:
//
//   ledgerine-cli [OPTIONS] PATH...
//   ledgerine-cli --list-sheets [--sheet NAME]... [--skip-hidden] WORKBOOK...
//   ledgerine-cli --help | --version
//
// "--" ends the options; an option's value may follow it ("--sheet Data") or be joined to it
// with "=" ("--sheet=Data"). Conversion goes to runConversion (cli/convert.h). --list-sheets
// prints each workbook's selected sheet names in the workbook's own (tab) order, one per line;
// with several workbooks each line is the workbook's path, a tab and the name. The first error
// ends the listing.
//
// Options of the settings file (driver::settingKeys with a command-line option: --separator,
// --date-format, --time-format, --numbers, --values) override its value for the run; a value the
// file would refuse is bad usage. For --separator, "\t" stands for a tab.
//
// Exit status: 0; 1 when the settings file's folder cannot be made at start-up, reported as
// "Failed to create directory: " + folder on standard output; 1 after any other error, reported
// on standard error as "ledgerine-cli: " + where + message (+ ": " + the system's reason) +
// " [" + name + "]", where naming the workbook (unless the message does) and, for an error in a
// cell, the sheet and cell: "Q1.xlsx: Data!C7: " (a failed allocation as OutOfMemError "out of
// memory"); 2 for bad usage, reported as "ledgerine-cli: " + the problem and the usage lines; 130
// when Ctrl-C or SIGTERM stopped the run (the load's temporary directory and the CSV file being
// written are removed, files completed before stay), reported as "ledgerine-cli: interrupted".
// Raises nothing.
#pragma once

#include "base/error_place.h"
#include "cli/convert.h"
#include "errors/errors.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ledgerine::cli {

extern const std::string_view usageText;   // the three usage lines, each ending in a line feed
extern const std::string_view versionText; // "ledgerine " + the version: "ledgerine 20.08.12"

enum class Mode { Convert, ListSheets, Help, Version };

struct CliOptions {
    Mode mode = Mode::Convert;
    ConvertOptions convert; // the paths and the selection of every mode are in convert
};

// The options, or the problem that makes the command line bad usage.
struct ParsedArguments {
    std::optional<CliOptions> options;
    std::string problem;
};

// args: the arguments after the program name.
ParsedArguments parseArguments(const std::vector<std::string>& args);

// Prints the selected sheet names of each workbook in turn. Raises the reader's errors, and
// NotFoundSheetError "no such sheet name: " + the first pattern for a workbook where the
// patterns select nothing.
void listSheets(const std::vector<std::string>& workbooks, const driver::SheetSelection& selection);

// The error line's text after "ledgerine-cli: ", without its line end.
std::string errorText(const errors::Error& error, const base::ErrorPlace& place);

// Runs the whole command line and returns the exit status.
int runCli(const std::vector<std::string>& args);

} // namespace ledgerine::cli
