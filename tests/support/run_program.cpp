/*
 * Runs built executables as child processes through std::system in a given working folder, and
 * captures their exit status and output through files. builtProgram locates the executable,
 * runProgram runs it, and withoutTimes strips clock times from completion lines so captured output
 * can be compared exactly.
 */
#include "support/run_program.h"

#include "base/paths.h"
#include "platform/system.h"
#include "support/package_builder.h"

#include <cstdlib>
#include <regex>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace ledgerine::testing {

std::string builtProgram(const std::string& name) {
    auto build = platform::environmentVariable("LEDGERINE_BINARY_DIR");
    // With LEDGERINE_BINARY_DIR unset, this gives ./app/<name>.
    std::string exe = base::joinPath(base::joinPath(build ? *build : ".", "app"), name);
#ifdef _WIN32
    exe += ".exe";
#endif
    return exe;
}

std::string withoutTimes(const std::string& text) {
    // The greedy .* keeps everything up to the last " - " before a valid clock time. A line whose
    // time is out of range, such as 24:00:00, stays whole.
    static const std::regex done(R"(^(Done! - .*) - ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$)");
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        std::smatch m;
        // Each line is written back with a line feed, so "a\nb" becomes "a\nb\n"; a final line
        // feed in the input adds no empty line.
        out += (std::regex_match(line, m, done) ? m[1].str() : line) + "\n";
        start = end + 1;
    }
    return out;
}

namespace {

// One argument for the command interpreter. Test arguments hold no quotes, "$" or "`", so
// double quotes suffice for both sh and cmd.exe.
std::string quoted(const std::string& arg) {
    return "\"" + arg + "\"";
}

} // namespace

ProgramRun runProgram(const std::string& folder, const std::string& program,
                      const std::vector<std::string>& args) {
    const std::string out = base::joinPath(folder, "stdout.txt");
    const std::string err = base::joinPath(folder, "stderr.txt");
    std::string command = "cd " + quoted(folder) + " && " + quoted(program);
    for (const std::string& a : args)
        command += " " + quoted(a);
    command += " >" + quoted(out) + " 2>" + quoted(err);
    int raw = std::system(command.c_str());
    ProgramRun r;
#ifdef _WIN32
    r.status = raw;
#else
    // On POSIX std::system gives a wait status: a normal exit yields its code, and ending by a
    // signal yields -1. On Windows the interpreter's result is taken as is.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

} // namespace ledgerine::testing
