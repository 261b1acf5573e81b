#include "support/run_program.h"

#include "base/paths.h"
#include "platform/system.h"
#include "support/package_builder.h"

#include <cstdlib>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace ledgerine::testing {

std::string builtProgram(const std::string& name) {
    auto build = platform::environmentVariable("LEDGERINE_BINARY_DIR");
    std::string exe = base::joinPath(base::joinPath(build ? *build : ".", "app"), name);
#ifdef _WIN32
    exe += ".exe";
#endif
    return exe;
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
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

} // namespace ledgerine::testing
