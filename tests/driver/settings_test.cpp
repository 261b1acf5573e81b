/*
 * Tests the settings file layer: parsing an INI-like text into a table of sections, applying its
 * output keys to the process-wide current values, creating the file when it is missing, and
 * overriding single keys. Most tests write a file into a scratch folder of their own and call
 * reloadSettings, which parses the file and then updates currentSeparator, currentQuoting,
 * currentBom and currentCellForms. When a value is refused or an escape overflows, none of these
 * is changed. The tests first seed those globals with values that differ from the expected ones,
 * so a key that was not read shows up as a mismatch. Because the globals outlive each test,
 * several tests put them back at the end.
 */
#include "base/paths.h"
#include "driver/settings.h"
#include "errors/errors.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "support/package_builder.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace ledgerine::driver {
namespace {

using namespace std::string_literals;

// Set before each case so that "nothing changed" is told apart from a file that sets ",".
const std::string unchanged = "(unchanged)";

// Gives each test a folder of its own; the prefix keeps these folders apart from those of other
// suites.
std::string scratch(const std::string& name) {
    return testing::scratchFolder("settings_" + name);
}

// Path of the settings file inside a folder, built from the same file name constant the driver
// uses.
std::string configIn(const std::string& folder) {
    return base::joinPath(folder, settingsFileName);
}

// One file content and the separator that reloadSettings must report for it. The value unchanged
// means no usable separator was found, so the seeded value stayed.
struct SeparatorCase {
    std::string content;
    std::string expected;
};

// Quoted values take escapes, an r or R prefix makes them raw, and triple quotes make long
// strings. A bare word stops at whitespace, '#', '=', a quote, or a comma that is not its first
// byte. Anything after that may be a syntax error, but that error does not undo the value already
// read. Keys are case-sensitive, and only the unnamed section, also opened as [""], supplies the
// separator.
const SeparatorCase separatorCases[] = {
    // The forms a user writes.
    {R"(separator=";")", ";"},
    {R"(separator="\t")", "\t"},
    {R"(separator=r"\")", "\\"},
    {R"(separator=R"\t")", "\\t"},
    {R"(separator="""|""")", "|"},
    {R"(separator: "|")", "|"},
    {"separator = |", "|"},
    {"separator=,", ","},
    {R"(separator=",")", ","},
    {"separator=abc", "abc"},
    {R"("separator"="|")", "|"},
    {R"(r"separator"=|)", "|"},
    {"\t separator \t = \t \"|\" \t", "|"},
    // Nothing usable.
    {"", unchanged},
    {"separator=;", unchanged},
    {"separator=", unchanged},
    {R"(separator="")", unchanged},
    {"separator", unchanged},
    {"separator=\"|\"\nseparator", unchanged},
    {R"(Separator=";")", unchanged},
    {"[other]\nseparator=\";\"", unchanged},
    // A byte-order mark at the very start is passed over (editors on Windows write one);
    // anywhere else it is part of a word like other bytes from 0x80 up.
    {"\xEF\xBB\xBFseparator=\";\"", ";"},
    {"\xEF\xBB\xBF\r\nseparator=\";\"", ";"},
    {"\xEF\xBB\xBFseparator=\xEF\xBB\xBF", "\xEF\xBB\xBF"},
    {"\xEF\xBB\xBF\xEF\xBB\xBFseparator=\";\"", unchanged},
    {" \xEF\xBB\xBFseparator=\";\"", unchanged},
    {"x=1\n\xEF\xBB\xBFseparator=\";\"", unchanged},
    {"\xEF\xBB", unchanged},
    // Line ends are only whitespace, so the value is the next line's first word.
    {"separator=\nx=1", "x"},
    {"separator=\";\"\nseparator=\"|\"", "|"},
    {"x=1\r\nseparator=\";\"\r\n", ";"},
    {"x=1\rseparator=\"|\"", "|"},
    // Bare words.
    {R"(separator=\t)", "\\t"},
    {R"(separator=\x41)", "\\x41"},
    {R"(separator=a.b/c\d-e_f)", "a.b/c\\d-e_f"},
    {"separator=\xC3\xA4\xE2\x82\xAC", "\xC3\xA4\xE2\x82\xAC"},
    {"separator=,x", ",x"},
    {"separator=|,", "|"},
    {"separator=-", "-"},
    {"separator=a=b", "a"},
    {"separator=\"a\"b", "a"},
    {"rx=1\nseparator=r\"|\"", "|"},
    {"-x=1\nseparator=\"|\"", "|"},
    // Escapes.
    {R"(separator="\n|\N|\l|\L")", "\n|\n|\n|\n"},
    {R"(separator="\r|\R|\c|\C")", "\r|\r|\r|\r"},
    {R"(separator="\f\F\e\E\a\A")", "\f\f\x1b\x1b\a\a"},
    {R"(separator="\b\B\v\V\t\T")", "\b\b\v\v\t\t"},
    {R"(separator="\'\"\\")", "'\"\\"},
    {R"(separator="\x41")", "A"},
    {R"(separator="\X7e")", "~"},
    {R"(separator="\xFf")", "\xFF"},
    {R"(separator="\x4")", "\x04"},
    {R"(separator="\x414")", "A4"},
    {R"(separator="\x")", "\0"s},
    {R"(separator="\xg")", "\0g"s},
    {R"(separator="\65")", "A"},
    {R"(separator="\065x")", "Ax"},
    {R"(separator="\0")", "\0"s},
    {R"(separator="\255")", "\xFF"},
    {R"(separator="\256")", unchanged},
    {R"(separator="\2147483647")", unchanged},
    {R"(separator="\q")", unchanged},
    {R"(separator="\)", unchanged},
    {R"(separator=r"\n")", "\\n"},
    // Comments.
    {"# separator=\";\"\nseparator=\"|\"", "|"},
    {"; separator=\";\"\nseparator=\"|\" ; trailing", "|"},
    {"separator=\"|\"# comment", "|"},
    {"separator=|#x", "|"},
    {"separator=\"#\"", "#"},
    // Options are stored under "--" + key.
    {"--separator=\";\"", unchanged},
    {"--separator=\";\"\nseparator=\"|\"", "|"},
    {"--\nseparator=\"|\"", unchanged},
    {"separator=\"|\"\n--", "|"},
    // Sections.
    {"[\"\"]\nseparator=\"|\"", "|"},
    {"separator=\"|\"\n[other]\nseparator=\";\"", "|"},
    {"[other\nseparator=\"|\"", unchanged},
    {"[]\nseparator=\"|\"", unchanged},
    {"[\nseparator=\"|\"", unchanged},
    // Errors stop the reading; what came before stays.
    {"]\nseparator=\"|\"", unchanged},
    {"=\nseparator=\"|\"", unchanged},
    {":\nseparator=\"|\"", unchanged},
    {"separator==x", unchanged},
    {"separator=[x]", unchanged},
    {"separator=\"|\" = x", "|"},
    {"separator=\"|\" ]\nseparator=\";\"", "|"},
    {"separator=\"|\" \"open\nseparator=\";\"", "|"},
    // Long strings.
    {"separator=\"\"\"\n|\"\"\"", "|"},
    {"separator=\"\"\"\r\n|\r\n\"\"\"", "|\n"},
    {"separator=\"\"\"\n\n|\"\"\"", "\n|"},
    {"separator=\"\"\"a\rb\r\nc\nd\"\"\"", "a\nb\nc\nd"},
    {R"(separator=""" "x" 'y' """)", R"( "x" 'y' )"},
    {R"(separator="""\t""")", "\\t"},
    {R"(separator="""a""b""")", "a\"\"b"},
    {R"(separator=r"""\""")", "\\"},
    {"separator=\"\"\"|", unchanged},
    {"separator=\"\"\"|\"\"", unchanged},
    {"separator=\"\"\"|\0\"\"\""s, unchanged},
    // Unterminated strings.
    {"separator=\"|", unchanged},
    {"separator=\"|\nx\"", unchanged},
    {"separator=\"|\r\"", unchanged},
    {"separator=r\"|", unchanged},
    // A NUL outside a string ends the file; inside one it makes the string invalid.
    {"separator=\"|\"\0\nseparator=\";\""s, "|"},
    {"\0separator=\"|\""s, unchanged},
    {"separator=ab\0cd"s, "ab"},
    {"separator=\"a\0b\""s, unchanged},
    {"# comment \0\nseparator=\"|\""s, unchanged},
};

// Every row overwrites the same file. Both the returned separator and the global are checked, so
// reloadSettings must report exactly what it stored.
TEST(SettingsSeparator, FileContentDecidesSeparator) {
    std::string folder = scratch("separator");
    for (const SeparatorCase& c : separatorCases) {
        SCOPED_TRACE("content: " + c.content);
        testing::writeFile(configIn(folder), c.content);
        currentSeparator = unchanged;
        EXPECT_EQ(reloadSettings(folder).separator, c.expected);
        EXPECT_EQ(currentSeparator, c.expected);
    }
}

// A file without a separator key leaves the previous value ";" in place rather than going back to
// ",". The global therefore holds the last non-empty value across reloads.
TEST(SettingsSeparator, KeepsLastNonEmptyValue) {
    std::string folder = scratch("keeps");
    currentSeparator = ",";
    testing::writeFile(configIn(folder), R"(separator=";")");
    reloadSettings(folder);
    EXPECT_EQ(currentSeparator, ";");
    testing::writeFile(configIn(folder), "other=1\n");
    reloadSettings(folder);
    EXPECT_EQ(currentSeparator, ";");
}

// Decimal escapes are read as a signed 32-bit number. 2147483647 still parses and is then refused
// as more than a byte, whereas 2147483648 and anything larger raise OverflowError instead of
// merely stopping the read.
TEST(SettingsSeparator, DecimalEscapeBeyond32BitsOverflows) {
    std::string folder = scratch("overflow");
    for (std::string content :
         {R"(separator="\2147483648")", R"(separator="\99999999999999999999999")",
          "separator=\";\"\nx=\"\\4294967296\""}) {
        SCOPED_TRACE(content);
        testing::writeFile(configIn(folder), content);
        currentSeparator = unchanged;
        try {
            reloadSettings(folder);
            ADD_FAILURE() << "no OverflowError";
        } catch (const errors::OverflowError& e) {
            EXPECT_EQ(e.report(), "over- or underflow [OverflowError]");
        }
        // Even the third content, whose valid separator comes first, leaves the global untouched.
        // The overflow escapes reloadSettings before anything is applied.
        EXPECT_EQ(currentSeparator, unchanged);
    }
}

// Sections keep the order in which they first appear, and keys keep insertion order. A repeated
// key replaces its value in place, so b stays first, now holding "replaced". [""] reopens the
// unnamed section, so c joins it instead of starting a third section. A key without a value maps
// to an empty string. Lines starting with "--" keep that prefix in the key.
TEST(SettingsLoad, TableKeepsSectionsKeysAndOrder) {
    std::string folder = scratch("table");
    testing::writeFile(configIn(folder), "b=1\n"
                                         "a: two\n"
                                         "flag\n"
                                         "--verbose\n"
                                         "--level=3\n"
                                         "b=\"replaced\"\n"
                                         "[second]\n"
                                         "b=x\n"
                                         "[\"\"]\n"
                                         "c=back\n");
    SettingsTable table = loadSettings(configIn(folder));

    using Pairs = std::vector<std::pair<std::string, std::string>>;
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table.entries()[0].first, "");
    EXPECT_EQ(table.entries()[0].second.entries(), (Pairs{{"b", "replaced"},
                                                          {"a", "two"},
                                                          {"flag", ""},
                                                          {"--verbose", ""},
                                                          {"--level", "3"},
                                                          {"c", "back"}}));
    EXPECT_EQ(table.entries()[1].first, "second");
    EXPECT_EQ(table.entries()[1].second.entries(), (Pairs{{"b", "x"}}));

    // settingValue returns an empty string for a missing section or key. Lookup is case-sensitive,
    // so "B" does not find b.
    EXPECT_EQ(settingValue(table, "", "b"), "replaced");
    EXPECT_EQ(settingValue(table, "", "--level"), "3");
    EXPECT_EQ(settingValue(table, "second", "b"), "x");
    EXPECT_EQ(settingValue(table, "second", "a"), "");
    EXPECT_EQ(settingValue(table, "third", "b"), "");
    EXPECT_EQ(settingValue(table, "", "B"), "");
}

// The content runs to 20000 lines of up to 17 bytes each, so the reader must carry its state
// across pieces. The last pair's long string "\r\n|\r\n" becomes "|\n": the line end right after
// the opening quotes is dropped, and CRLF becomes LF. The count is 20000 keys plus separator,
// which gives 20001.
TEST(SettingsLoad, ReadsFileLargerThanOneReadPiece) {
    std::string folder = scratch("large");
    std::string content;
    for (int i = 0; i < 20000; ++i)
        content += "key" + std::to_string(i) + "=\"value\"\n";
    content += "separator=\"\"\"\r\n|\r\n\"\"\"";
    testing::writeFile(configIn(folder), content);
    SettingsTable table = loadSettings(configIn(folder));
    EXPECT_EQ(table.entries()[0].second.size(), 20001u);
    EXPECT_EQ(settingValue(table, "", "separator"), "|\n");
}

// Nothing is written at this path, so opening fails, and the message carries the full path.
TEST(SettingsLoad, UnopenableFileRaisesIOError) {
    std::string folder = scratch("unopenable");
    std::string path = configIn(folder);
    try {
        loadSettings(path);
        ADD_FAILURE() << "no IOError";
    } catch (const errors::IOError& e) {
        EXPECT_EQ(e.message(), "cannot open: " + path);
    }
}

// Both missing folder levels, a and b, are created before the write. The default content is the 13
// bytes separator="," with no line end, which the size check confirms.
TEST(SettingsEnsure, WritesDefaultContentIntoNewFolders) {
    std::string folder = base::joinPath(base::joinPath(scratch("ensure"), "a"), "b");
    ensureSettingsFile(folder, std::string(defaultSettingsContent), std::string(settingsFileName));
    EXPECT_TRUE(platform::folderExists(folder));
    EXPECT_EQ(testing::readFile(configIn(folder)), "separator=\",\"");
    EXPECT_EQ(platform::fileSize(configIn(folder)), 13u);
}

// An existing file is left as it is whatever its size or content, even when empty, so a user's
// edits survive.
TEST(SettingsEnsure, LeavesExistingFilesUntouched) {
    const std::string contents[] = {
        R"(separator=";")",  // the default's size
        R"(separator="\t")", // another size
        "separator=\";\"\n", // a line end added
        "",                  // emptied by the user
    };
    std::string folder = scratch("untouched");
    for (const std::string& content : contents) {
        SCOPED_TRACE(content);
        testing::writeFile(configIn(folder), content);
        ensureSettingsFile(folder, std::string(defaultSettingsContent),
                           std::string(settingsFileName));
        EXPECT_EQ(testing::readFile(configIn(folder)), content);
    }
}

// A folder sitting at the file's path makes the open fail. The error is an IOError naming the file
// path, not a folder error.
TEST(SettingsEnsure, FolderInThePlaceOfTheFileRaisesIOError) {
    std::string folder = scratch("blocked");
    platform::createFolders(configIn(folder));
    try {
        ensureSettingsFile(folder, std::string(defaultSettingsContent),
                           std::string(settingsFileName));
        ADD_FAILURE() << "no IOError";
    } catch (const errors::IOError& e) {
        EXPECT_EQ(e.message(), "cannot open: " + configIn(folder));
    }
}

// A failure to create the folder surfaces as SettingsFolderError, which carries the folder, a
// notice ending in a line end, and the name "OSError". No partial folder may remain afterwards.
TEST(SettingsEnsure, UncreatableFolderRaisesSettingsFolderError) {
    // A name longer than any file system allows makes the creation fail with a system error.
    std::string folder = base::joinPath(scratch("uncreatable"), std::string(300, 'x'));
    try {
        ensureSettingsFile(folder, std::string(defaultSettingsContent),
                           std::string(settingsFileName));
        ADD_FAILURE() << "no SettingsFolderError";
    } catch (const SettingsFolderError& e) {
        EXPECT_EQ(e.folder(), folder);
        EXPECT_EQ(e.notice(), "Failed to create directory: " + folder + "\n");
        EXPECT_EQ(e.name(), "OSError");
    }
    EXPECT_FALSE(platform::folderExists(folder));
}

// Without an explicit folder, settings live next to the running executable. The two-argument
// overload works there, so this test may create a file beside the test binary.
TEST(SettingsEnsure, DefaultFolderIsTheExecutablesFolder) {
    EXPECT_EQ(settingsFolder(), base::parentPath(platform::executablePath()));
    ensureSettingsFile(std::string(defaultSettingsContent), std::string(settingsFileName));
    EXPECT_TRUE(platform::fileExists(configIn(settingsFolder())));
}

// Expected quoting and bom after reloading one content. The separator must stay unchanged in every
// row, since none of the rows sets it.
struct OutputCase {
    std::string content;
    Quoting quoting;
    bool bom;
};

// quoting values ignore letter case. bom accepts true, yes, on and 1 in any case, while off or an
// empty value gives false. Unlike separator, a missing or empty quoting or bom key resets to its
// default instead of keeping the seeded value. Keys under [csv] are ignored.
TEST(SettingsOutput, QuotingAndBomKeys) {
    const OutputCase cases[] = {
        {"", Quoting::Minimal, false},
        {"quoting=minimal", Quoting::Minimal, false},
        {"quoting=none", Quoting::None, false},
        {"quoting=\"NONE\"", Quoting::None, false},
        {"quoting=Minimal", Quoting::Minimal, false},
        {"quoting=\"\"", Quoting::Minimal, false},
        {"bom=true", Quoting::Minimal, true},
        {"bom=yes\nquoting=none", Quoting::None, true},
        {"bom=On", Quoting::Minimal, true},
        {"bom=1", Quoting::Minimal, true},
        {"bom=off", Quoting::Minimal, false},
        {"bom=\"\"", Quoting::Minimal, false},
        {"[csv]\nquoting=none\nbom=true", Quoting::Minimal, false},
    };
    std::string folder = scratch("output");
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.content);
        // The opposite of every default, so each key is seen to be read.
        currentQuoting = Quoting::None;
        currentBom = true;
        currentSeparator = unchanged;
        testing::writeFile(configIn(folder), c.content);
        OutputSettings got = reloadSettings(folder);
        EXPECT_EQ(got.quoting, c.quoting);
        EXPECT_EQ(got.bom, c.bom);
        EXPECT_EQ(got.separator, unchanged);
        EXPECT_EQ(currentQuoting, c.quoting);
        EXPECT_EQ(currentBom, c.bom);
    }
}

// separator="" keeps ";" from the previous reload. quoting, which is absent from the second file,
// still falls back to Minimal, so only the separator carries over.
TEST(SettingsOutput, EmptySeparatorKeepsThePreviousOne) {
    std::string folder = scratch("output_separator");
    currentSeparator = ",";
    testing::writeFile(configIn(folder), "separator=\";\"\nquoting=none");
    EXPECT_EQ(reloadSettings(folder).separator, ";");
    testing::writeFile(configIn(folder), "separator=\"\"");
    OutputSettings got = reloadSettings(folder);
    EXPECT_EQ(got.separator, ";");
    EXPECT_EQ(got.quoting, Quoting::Minimal);
    EXPECT_EQ(currentSeparator, ";");
}

// With no settings file at all, reloadSettings returns the current values rather than defaults and
// changes none of them.
TEST(SettingsOutput, MissingFileChangesNothing) {
    std::string folder = scratch("output_missing");
    currentSeparator = "|";
    currentQuoting = Quoting::None;
    currentBom = true;
    OutputSettings got = reloadSettings(folder);
    EXPECT_EQ(got.separator, "|");
    EXPECT_EQ(got.quoting, Quoting::None);
    EXPECT_TRUE(got.bom);
    EXPECT_EQ(currentSeparator, "|");
}

// A known key with a bad value raises ValueError naming the key, the file path, the value and the
// allowed choices. The valid separator before it is not applied either, so each reload is all or
// nothing.
TEST(SettingsOutput, InvalidValueNamesKeyAndFileAndChangesNothing) {
    std::string folder = scratch("output_invalid");
    std::string path = configIn(folder);
    const std::pair<std::string, std::string> cases[] = {
        {"separator=\";\"\nquoting=quoted",
         "invalid quoting in " + path + ": quoted (minimal or none)"},
        {"separator=\";\"\nbom=maybe", "invalid bom in " + path + ": maybe (true or false)"},
    };
    for (const auto& [content, message] : cases) {
        SCOPED_TRACE(content);
        testing::writeFile(path, content);
        currentSeparator = unchanged;
        currentQuoting = Quoting::None;
        currentBom = true;
        try {
            reloadSettings(folder);
            ADD_FAILURE() << "no ValueError";
        } catch (const errors::ValueError& e) {
            EXPECT_EQ(e.message(), message);
        }
        EXPECT_EQ(currentSeparator, unchanged);
        EXPECT_EQ(currentQuoting, Quoting::None);
        EXPECT_TRUE(currentBom);
        // The file itself still reads: only the value is refused.
        EXPECT_EQ(settingValue(loadSettings(path), "", "separator"), ";");
    }
}

// values defaults to Stored so most rows need not name it; the other expected fields must be given
// in every row.
TEST(SettingsOutput, FormatKeys) {
    using V = xlsx::ValueForm;
    struct Case {
        std::string content;
        std::string date;
        std::string time;
        xlsx::NumberForm numbers;
        V values = V::Stored;
    };
    // These are the defaults: a date-time with seconds and a UTC offset, and a time with seconds.
    const std::string d = "%Y-%m-%dT%H:%M:%S%z", t = "%H:%M:%S";
    // Values are compared without regard to letter case, ':' works like '=', and an empty value or
    // a key under another section gives the default.
    const Case cases[] = {
        {"", d, t, xlsx::NumberForm::Stored},
        {"dateformat=\"%d.%m.%Y\"", "%d.%m.%Y", t, xlsx::NumberForm::Stored},
        {"dateformat: \"%Y-%m-%d\"", "%Y-%m-%d", t, xlsx::NumberForm::Stored},
        {"timeformat=\"%H.%M\"\nnumbers=shortest", d, "%H.%M", xlsx::NumberForm::Shortest},
        {"numbers=\"Shortest\"", d, t, xlsx::NumberForm::Shortest},
        {"numbers=stored", d, t, xlsx::NumberForm::Stored},
        {"dateformat=\"\"\ntimeformat=\"\"", d, t, xlsx::NumberForm::Stored},
        {"[other]\ndateformat=\"%Y\"", d, t, xlsx::NumberForm::Stored},
        {"values=displayed", d, t, xlsx::NumberForm::Stored, V::Displayed},
        {"values=\"DISPLAYED\"\nnumbers=shortest", d, t, xlsx::NumberForm::Shortest, V::Displayed},
        {"values=stored", d, t, xlsx::NumberForm::Stored, V::Stored},
        {"values=", d, t, xlsx::NumberForm::Stored, V::Stored},
    };
    std::string folder = scratch("formats");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        // The opposite of every default, so each key is seen to be read.
        currentCellForms.date = *xlsx::DatePattern::parse("x", xlsx::DatePattern::Scope::Date);
        currentCellForms.time = *xlsx::DatePattern::parse("y", xlsx::DatePattern::Scope::Time);
        currentCellForms.numbers = xlsx::NumberForm::Shortest;
        // values is seeded with the opposite of each row's expectation, so a row expecting
        // Displayed starts from Stored and the reverse.
        currentCellForms.values = c.values == V::Stored ? V::Displayed : V::Stored;
        testing::writeFile(configIn(folder), c.content);
        OutputSettings got = reloadSettings(folder);
        EXPECT_EQ(got.forms.date.text(), c.date);
        EXPECT_EQ(got.forms.time.text(), c.time);
        EXPECT_EQ(got.forms.numbers, c.numbers);
        EXPECT_EQ(got.forms.values, c.values);
        EXPECT_EQ(currentCellForms.values, c.values);
        EXPECT_EQ(currentCellForms.date.text(), c.date);
        EXPECT_EQ(currentCellForms.numbers, c.numbers);
    }
    // Puts the default forms back so later tests do not inherit them.
    currentCellForms = {};
}

// Each message lists what the key accepts. Dates allow %Y %m %d %H %M %S %z %%, and times only %H
// %M %S %%. The leading bom=true must not be applied, because the later key is refused.
TEST(SettingsOutput, InvalidFormatNamesKeyAndFile) {
    std::string folder = scratch("formats_invalid");
    std::string path = configIn(folder);
    const std::pair<std::string, std::string> cases[] = {
        {"dateformat=\"%Y-%b\"",
         "invalid dateformat in " + path + ": %Y-%b (%Y %m %d %H %M %S %z %% and other text)"},
        {"timeformat=\"%Y\"",
         "invalid timeformat in " + path + ": %Y (%H %M %S %% and other text)"},
        {"numbers=rounded", "invalid numbers in " + path + ": rounded (stored or shortest)"},
        {"values=shown", "invalid values in " + path + ": shown (stored or displayed)"},
    };
    for (const auto& [content, message] : cases) {
        SCOPED_TRACE(content);
        testing::writeFile(path, "bom=true\n" + content);
        currentBom = false;
        try {
            reloadSettings(folder);
            ADD_FAILURE() << "no ValueError";
        } catch (const errors::ValueError& e) {
            EXPECT_EQ(e.message(), message);
        }
        EXPECT_FALSE(currentBom);
    }
}

// overrideSetting applies one key straight to the globals, with the same value checks as the file.
// An empty separator is refused here, whereas in the file it keeps the previous value. An unknown
// key raises KeyError, and the refused calls leave the earlier separator "\t" in place.
TEST(SettingsOutput, OverridesCheckTheirValue) {
    currentSeparator = ",";
    currentCellForms = {};
    overrideSetting("separator", "\t");
    overrideSetting("numbers", "shortest");
    overrideSetting("dateformat", "%d/%m/%Y");
    overrideSetting("values", "displayed");
    EXPECT_EQ(currentSeparator, "\t");
    EXPECT_EQ(currentCellForms.values, xlsx::ValueForm::Displayed);
    EXPECT_EQ(currentCellForms.numbers, xlsx::NumberForm::Shortest);
    EXPECT_EQ(currentCellForms.date.text(), "%d/%m/%Y");
    const std::pair<std::string, std::string> refused[] = {
        {"numbers", "all"},
        {"values", "formatted"},
        {"separator", ""},
        {"timeformat", "%d"},
    };
    for (const auto& [key, value] : refused)
        EXPECT_THROW(overrideSetting(key, value), errors::ValueError) << key;
    EXPECT_THROW(overrideSetting("colour", "red"), errors::KeyError);
    EXPECT_EQ(currentSeparator, "\t");
    currentSeparator = ",";
    currentCellForms = {};
}

// loadSettings reports the one-based line where a syntax error stopped it, or 0 when it read to
// the end. reloadSettings turns that into a "path:line" warning, or an empty string when there is
// none. An error in a pair is charged to the line where the pair began: "a=1\nseparator=\n\n\n"
// gives 2, not 5.
TEST(SettingsLoad, StopsAtTheLineOfTheSyntaxError) {
    struct Case {
        std::string content;
        int line; // 0: read to the end
    };
    const Case cases[] = {
        {"", 0},
        {"separator=\";\"\n# comment\nbom=true\n", 0},
        {"separator=\";\"\n\n= x\nbom=true", 3},
        {"a=1\r\nb=2\r\nc=;\r\n", 3},    // a value may not start a comment
        {"a=1\rb=2\r]\r", 3},            // CR alone ends a line
        {"a=1\nb=\"open\nc=2", 2},       // a string ends on its own line
        {"a=\"\"\"x\ny\nz\"\"\"\n[", 4}, // a long string's lines count
        {"a=1\nseparator=", 2},          // the file ended inside the pair
        {"a=1\nseparator=\n\n\n", 2},
        {"[section\nx=1", 2},
        {"x=1 =", 1},
    };
    std::string folder = scratch("stop");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        testing::writeFile(configIn(folder), c.content);
        // -1 is never a valid result, so a call that left the line unset is caught.
        int line = -1;
        loadSettings(configIn(folder), &line);
        EXPECT_EQ(line, c.line);
        // Seeded so that a reload without errors is seen to empty the warning.
        std::string warning = "(cleared)";
        reloadSettings(folder, &warning);
        EXPECT_EQ(warning, c.line == 0 ? ""
                                       : configIn(folder) + ":" + std::to_string(c.line) +
                                             ": syntax error; the settings file is read no "
                                             "further");
    }
    // The reloads above changed separator and bom; they are put back for later tests.
    currentSeparator = ",";
    currentBom = false;
}

// The folder beside the program is preferred, and the user folder is used only when the file
// cannot be made beside the program. Once the file exists in the user folder and not beside the
// program, the user folder keeps being chosen. When both fail, the error from beside the program
// is the one raised.
TEST(SettingsEnsure, FallsBackToTheUserFolder) {
    std::string root = scratch("fallback");
    std::string beside = base::joinPath(root, "program");
    std::string user = base::joinPath(base::joinPath(root, "config"), "ledgerine");
    const std::string content(defaultSettingsContent), name(settingsFileName);

    // Missing beside the program, which can take it: made there.
    EXPECT_EQ(ensureSettingsFile(beside, user, content, name), beside);
    EXPECT_EQ(testing::readFile(configIn(beside)), content);
    // Success beside the program leaves the user folder uncreated.
    EXPECT_FALSE(platform::folderExists(user));

    // A folder in the way of the file beside the program: made in the user's folder, which is
    // then the one in use even once the way is clear.
    platform::removeTree(beside);
    platform::createFolders(configIn(beside));
    EXPECT_EQ(ensureSettingsFile(beside, user, content, name), user);
    EXPECT_EQ(testing::readFile(configIn(user)), content);
    testing::writeFile(configIn(user), "separator=\";\"");
    platform::removeTree(beside);
    platform::createFolders(beside);
    // beside is now an empty folder that could hold the file. The existing user file is still
    // chosen, and nothing is written beside the program.
    EXPECT_EQ(ensureSettingsFile(beside, user, content, name), user);
    EXPECT_EQ(testing::readFile(configIn(user)), "separator=\";\"");
    EXPECT_FALSE(platform::fileExists(configIn(beside)));

    // Beside the program wins when the file is there.
    testing::writeFile(configIn(beside), "separator=\"|\"");
    EXPECT_EQ(ensureSettingsFile(beside, user, content, name), beside);

    // Neither can take it: the failure beside the program is the one reported.
    std::string blockedUser = base::joinPath(root, "blocked");
    // A plain file at this path stops any folder from being created beneath it.
    testing::writeFile(blockedUser, "a file where a folder should be");
    platform::removeTree(beside);
    platform::createFolders(configIn(beside));
    try {
        ensureSettingsFile(beside, base::joinPath(blockedUser, "ledgerine"), content, name);
        ADD_FAILURE() << "no IOError";
    } catch (const errors::IOError& e) {
        EXPECT_EQ(e.message(), "cannot open: " + configIn(beside));
    }
}

} // namespace
} // namespace ledgerine::driver
