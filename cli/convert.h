// The conversion mode of ledgerine-cli: converts each path as if it had been dropped on the
// window (a file as a file request, a folder as a folder request, in the order given, all in
// one request), with the settings file made at start-up when missing and read before every
// conversion, and the command line's settings overriding the file's.
//
// Standard output: "Done! - <output folder> - HH:MM:SS" per handled path (nothing with Quiet);
// with Verbose also "Wrote " + path for every CSV file written. With request.toStdout the one
// selected sheet's CSV instead, and nothing else. On a terminal, standard error shows one
// self-updating line naming the workbook and sheet at work (not with Quiet or Verbose), erased
// before anything else is printed and when the run ends, however it ends. Standard error also
// gets "ledgerine-cli: no such file or folder: " + path for a path that is neither file nor
// folder (the other paths are still converted) and, unless Quiet, "ledgerine-cli: warning: "
// + each distinct warning of the driver.
//
// Returns the exit status: 0, or 1 after a missing path. Raises the driver's errors and
// BadUsage when --stdout does not come down to exactly one workbook and one sheet.
#pragma once

#include "driver/driver.h"

#include <string>
#include <vector>

namespace ledgerine::cli {

enum class Verbosity { Normal, Quiet, Verbose };

struct ConvertOptions {
    Verbosity verbosity = Verbosity::Normal;
    std::vector<std::string> paths;
    driver::RequestOptions request; // selection, output folder, standard output, overrides
};

// A command line that cannot be carried out as given; exit status 2.
struct BadUsage {
    std::string problem;
};

int runConversion(const ConvertOptions& options);

} // namespace ledgerine::cli
