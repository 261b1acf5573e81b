// ledgerine-cli: the command-line front end; everything is in cli/cli.h.
#include "cli/cli.h"
#include "platform/args.h"
#include "platform/system.h"

int main(int argc, char** argv) {
    ledgerine::platform::keepMemoryCompact();
    return ledgerine::cli::runCli(ledgerine::platform::commandLineArguments(argc, argv));
}
