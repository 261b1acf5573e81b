/*
 * Turns the argument list into CliOptions and runs it. parseArguments fills the paths, the
 * selection, the flags, the settings overrides and the mode, and runCli sends the result to help,
 * version, the sheet listing or runConversion. runCli is the one place where exceptions stop: an
 * interruption becomes 130, bad usage 2 and any other failure 1, with a message that errorText
 * prefixes with the recorded error place. Interrupt catching is switched on only for the listing
 * and conversion modes, and the interrupted flag is checked again once their work has returned.
 */
#include "cli/cli.h"

#include "base/ascii.h"
#include "base/interruption.h"
#include "base/version.h"
#include "driver/settings.h"
#include "platform/system.h"
#include "xlsx/manifest.h"

#include <new>

namespace ledgerine::cli {

const std::string_view usageText =
    "usage: ledgerine-cli [OPTIONS] PATH...\n"
    "       ledgerine-cli --list-sheets [--sheet NAME]... [--skip-hidden] WORKBOOK...\n"
    "       ledgerine-cli --help | --version\n";
const std::string_view versionText = "ledgerine " LEDGERINE_VERSION;

namespace {

// The prefix of every line the program writes to standard error.
constexpr std::string_view programName = "ledgerine-cli: ";
// What a shell reports for a program that Ctrl-C ended.
constexpr int interruptedStatus = 130;

constexpr std::string_view helpIntro =
    "\n"
    "Converts every worksheet of each .xlsx workbook into a CSV file, in a folder named\n"
    "\"zz_\" + the workbook's name beside it; a folder converts every workbook below it.\n"
    "\n"
    "  --sheet NAME         convert only the sheets named NAME (\"*\" and \"?\" wildcards);\n"
    "                       may be given several times\n"
    "  --skip-hidden        leave hidden and very hidden sheets out\n"
    "  --output-dir DIR     make the \"zz_\" folders inside DIR\n"
    "  --stdout             write the CSV of the one selected sheet to standard output,\n"
    "                       nothing to disk\n";

constexpr std::string_view helpOutro =
    "  --quiet              print nothing on standard output\n"
    "  --verbose            print one line per CSV file written\n"
    "  --list-sheets        print the sheet names of each workbook in tab order\n"
    "  --help               print this help\n"
    "  --version            print the version\n"
    "\n"
    "The settings file ledgerine-config.txt beside the program (or in the user's\n"
    "configuration folder) holds the defaults of the options that name a key.\n";

// One help line per settings key that the command line can override.
std::string settingsHelp() {
    std::string out;
    for (const driver::SettingKey& key : driver::settingKeys()) {
        if (key.option.empty()) continue;
        std::string head = "  " + std::string(key.option) + " VALUE";
        // Pads the option and VALUE to 23 columns, where helpIntro's descriptions start. For
        // example, "  --separator VALUE" is 19 characters and gets 4 spaces. Keys without an
        // option were skipped above.
        if (head.size() < 23) head.append(23 - head.size(), ' ');
        out += head + std::string(key.expected) + "; settings key " + std::string(key.key) + "\n";
    }
    return out;
}

// A result without options marks bad usage; runCli turns it into the usage message and status 2.
ParsedArguments bad(std::string problem) {
    return {std::nullopt, std::move(problem)};
}

void writeError(const std::string& text) {
    platform::writeStream(platform::Stream::Err, std::string(programName) + text + "\n");
}

// Bytes from 0x80 up count as plain, so the bytes of UTF-8 names never force quoting.
bool isPlainSheetByte(unsigned char c) {
    auto b = static_cast<char>(c);
    return base::isAsciiLetter(b) || base::isDigit(b) || c == '_' || c == '.' || c >= 0x80;
}

// A sheet name as a spreadsheet writes it before "!": in single quotes (doubled inside) when
// it holds anything but letters, digits, "_" and ".".
std::string sheetReference(const std::string& name) {
    // An empty name starts as not plain and so becomes ''. Data stays Data, Q1 Data becomes 'Q1
    // Data' and Q1's becomes 'Q1''s'.
    bool plain = !name.empty();
    for (char c : name)
        plain = plain && isPlainSheetByte(static_cast<unsigned char>(c));
    if (plain) return name;
    std::string out = "'";
    for (char c : name) {
        out.push_back(c);
        if (c == '\'') out.push_back('\'');
    }
    return out + "'";
}

} // namespace

// Walks the arguments once. A lone "-" and anything not starting with "-" is a path, and after
// "--" every argument is. Checks that involve several options run after the walk, so the order of
// options on the line does not matter to them.
ParsedArguments parseArguments(const std::vector<std::string>& args) {
    CliOptions options;
    ConvertOptions& convert = options.convert;
    driver::RequestOptions& request = convert.request;
    bool list = false, help = false, version = false, quiet = false, verbose = false;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            convert.paths.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = a;
        std::optional<std::string> value;
        // Only arguments starting with "--" are split, at the first "=": "--sheet=a=b" selects
        // a=b, while "-h=x" stays whole and is reported as an unknown option.
        if (size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
        }
        bool* flag = name == "--quiet"                  ? &quiet
                     : name == "--verbose"              ? &verbose
                     : name == "--list-sheets"          ? &list
                     : name == "--help" || name == "-h" ? &help
                     : name == "--version"              ? &version
                     : name == "--skip-hidden"          ? &request.selection.skipHidden
                     : name == "--stdout"               ? &request.toStdout
                                                        : nullptr;
        // A flag given a value through "=" is refused rather than ignored.
        if (flag) {
            if (value) return bad(name + " takes no value");
            *flag = true;
            continue;
        }
        const driver::SettingKey* key = nullptr;
        for (const driver::SettingKey& k : driver::settingKeys())
            if (!k.option.empty() && k.option == name) key = &k;
        if (!key && name != "--sheet" && name != "--output-dir") return bad("unknown option: " + a);
        // Without "=", the next argument is the value whatever it looks like, so "--sheet --quiet"
        // selects a sheet named --quiet.
        if (!value) {
            if (i + 1 == args.size()) return bad(name + " needs a value");
            value = args[++i];
        }
        // Patterns accumulate, one per --sheet, in command-line order; listSheets names the first
        // one when nothing matches.
        if (name == "--sheet") {
            if (value->empty()) return bad("--sheet needs a name");
            request.selection.patterns.push_back(*value);
        } else if (name == "--output-dir") {
            if (value->empty()) return bad("--output-dir needs a folder");
            request.outputDir = *value;
        } else {
            // Typed in a shell, a tab is easier written as \t.
            if (key->key == "separator" && *value == "\\t") value = "\t";
            // No cell boundary would be left in the output.
            if (value->empty()) return bad(name + " needs a non-empty text");
            // Applying the value to a scratch copy only validates the text; the text itself is
            // kept as an override.
            driver::OutputSettings scratch;
            if (!key->apply(*value, scratch))
                return bad("invalid " + name + ": " + *value + " (" + std::string(key->expected) +
                           ")");
            auto& overrides = request.overrides;
            // A repeated option keeps only its last value: --separator ";" then --separator ","
            // leaves one separator override holding ",".
            std::erase_if(overrides, [&](const auto& o) { return o.first == key->key; });
            overrides.emplace_back(std::string(key->key), *value);
        }
    }
    if (help || version) {
        // The flag must be the only argument, so even "--help --help" is bad usage.
        if (args.size() != 1)
            return bad(std::string(help ? "--help" : "--version") + " stands alone");
        options.mode = help ? Mode::Help : Mode::Version;
        return {options, {}};
    }
    if (quiet && verbose) return bad("--quiet and --verbose exclude each other");
    // This comes after the quiet/verbose check, so that pair reports its own problem first.
    if (list) {
        if (quiet || verbose || request.toStdout || !request.outputDir.empty() ||
            !request.overrides.empty())
            return bad("--list-sheets takes no options but --sheet and --skip-hidden");
        if (convert.paths.empty()) return bad("no workbook given");
        options.mode = Mode::ListSheets;
        return {options, {}};
    }
    if (request.toStdout && verbose) return bad("--stdout and --verbose exclude each other");
    if (request.toStdout && !request.outputDir.empty())
        return bad("--stdout and --output-dir exclude each other");
    if (convert.paths.empty()) return bad("no path given");
    // Normal unless exactly one of the two flags was given; both together were refused above.
    convert.verbosity =
        quiet ? Verbosity::Quiet : (verbose ? Verbosity::Verbose : Verbosity::Normal);
    return {options, {}};
}

// Each workbook's lines are gathered and written in one go. A workbook whose reading fails prints
// none of its names, while the workbooks before it stay printed.
void listSheets(const std::vector<std::string>& workbooks,
                const driver::SheetSelection& selection) {
    for (const std::string& workbook : workbooks) {
        // Clears any place left by the previous workbook, so an error names only the current one.
        base::clearErrorPlace();
        base::PlaceMark mark(base::PlacePart::Workbook, [&] { return workbook; });
        std::string out;
        for (const xlsx::SheetTab& tab : xlsx::readSheetTabs(workbook)) {
            if (!driver::isSelected(selection, tab)) continue;
            // The path prefix appears only with several workbooks, keeping single-workbook output
            // to bare names.
            if (workbooks.size() > 1) out += workbook + "\t";
            out += tab.name + "\n";
        }
        // With no patterns an empty result is not an error, for example when --skip-hidden leaves
        // nothing.
        if (out.empty() && !selection.patterns.empty())
            throw errors::NotFoundSheetError("no such sheet name: " + selection.patterns.front());
        platform::writeStream(platform::Stream::Out, out);
    }
}

// Builds the location prefix: the workbook unless the message already contains its path, then the
// sheet in reference form followed by "!" and the cell, or the cell alone. Sheet "Q1 Data" with
// cell C7 gives "'Q1 Data'!C7: " before the message.
std::string errorText(const errors::Error& error, const base::ErrorPlace& place) {
    std::string where;
    // Most messages about a whole workbook name it already.
    if (!place.workbook.empty() && error.message().find(place.workbook) == std::string::npos)
        where += place.workbook + ": ";
    if (!place.sheet.empty()) {
        where += sheetReference(place.sheet);
        if (!place.cell.empty()) where += "!" + place.cell;
        where += ": ";
    } else if (!place.cell.empty()) {
        where += place.cell + ": ";
    }
    std::string text = where + error.message();
    if (!error.reason().empty()) text += ": " + error.reason();
    return text + " [" + error.name() + "]";
}

// Starts from an empty error place, so nothing recorded before this call leaks into the run's
// messages.
int runCli(const std::vector<std::string>& args) {
    base::clearErrorPlace();
    try {
        ParsedArguments parsed = parseArguments(args);
        // Thrown rather than returned, so bad usage leaves through the same catch chain as every
        // other failure.
        if (!parsed.options) throw BadUsage{parsed.problem};
        const CliOptions& options = *parsed.options;
        switch (options.mode) {
        case Mode::Help:
            platform::writeStream(platform::Stream::Out,
                                  std::string(usageText) + std::string(helpIntro) + settingsHelp() +
                                      std::string(helpOutro));
            return 0;
        case Mode::Version:
            platform::writeStream(platform::Stream::Out, std::string(versionText) + "\n");
            return 0;
        case Mode::ListSheets:
            // Interrupts are caught only for the modes that do work; help and version never switch
            // this on.
            platform::catchInterrupts();
            listSheets(options.convert.paths, options.convert.request.selection);
            if (platform::interrupted()) throw base::Interruption();
            return 0;
        case Mode::Convert: {
            platform::catchInterrupts();
            int status = runConversion(options.convert);
            // Stopped after the last look at the flag: the work is complete, but the user
            // asked to stop and is told so.
            if (platform::interrupted()) throw base::Interruption();
            return status;
        }
        }
        return 0;
    } catch (const base::Interruption&) {
        writeError("interrupted");
        return interruptedStatus;
    } catch (const BadUsage& usage) {
        platform::writeStream(platform::Stream::Err, std::string(programName) + usage.problem +
                                                         "\n" + std::string(usageText));
        return 2;
    } catch (const driver::SettingsFolderError& e) {
        // The notice goes to standard output, and the run then ends with status 1 below the catch
        // chain.
        platform::writeStream(platform::Stream::Out, e.notice());
    } catch (const errors::Error& e) {
        // takeErrorPlace returns the place recorded while the error was raised, which errorText
        // puts before the message.
        writeError(errorText(e, base::takeErrorPlace()));
    } catch (const std::bad_alloc&) {
        // An allocation failure is reported through an OutOfMemError, so its line has the same
        // form as other error lines.
        writeError(errors::OutOfMemError("out of memory").report());
    }
    return 1;
}

} // namespace ledgerine::cli
