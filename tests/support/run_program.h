// Test support: runs a program built in this build tree as a separate process, the way a user's
// shell would, and captures what it writes.
#pragma once

#include <string>
#include <vector>

namespace ledgerine::testing {

struct ProgramRun {
    int status = -1; // exit status; -1 when the program did not end normally
    std::string out;
    std::string err;
};

// Path of the executable name in <build>/app (".exe" added on Windows), from
// LEDGERINE_BINARY_DIR; relative to the working folder when that is unset.
std::string builtProgram(const std::string& name);

// The text with the time of day cut from every completion line: "Done! - X - HH:MM:SS" becomes
// "Done! - X" (the time checked for its form); every line ends in a line feed.
std::string withoutTimes(const std::string& text);

// Runs program with args (each passed as one argument) with folder as the working folder;
// stdout and stderr are captured through files in folder.
ProgramRun runProgram(const std::string& folder, const std::string& program,
                      const std::vector<std::string>& args);

} // namespace ledgerine::testing
