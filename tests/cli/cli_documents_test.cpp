// The user's documents keep up with the command line: every option that --help lists and every
// settings key is described in the manual page, the README and the Windows README.
#include "cli/cli.h"
#include "driver/settings.h"
#include "support/package_builder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>

namespace ledgerine::cli {
namespace {

std::set<std::string> helpOptions() {
    ::testing::internal::CaptureStdout();
    int status = runCli({"--help"});
    std::string help = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    std::set<std::string> options;
    const std::regex option("--[a-z][a-z-]*");
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it)
        options.insert(it->str());
    return options;
}

// roff writes a minus sign, which is what a user types, as "\-".
std::string roff(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

TEST(CliDocuments, DescribeEveryOptionAndSettingsKey) {
#ifdef _WIN32
    GTEST_SKIP() << "the documents are checked by the Linux build";
#endif
    const char* source = std::getenv("LEDGERINE_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    struct Document {
        std::string path;
        bool roff;
    };
    const Document documents[] = {
        {"doc/ledgerine-cli.1.in", true},
        {"README.md", false},
        {"doc/README-windows.txt.in", false},
    };
    std::set<std::string> options = helpOptions();
    ASSERT_TRUE(options.count("--sheet") && options.count("--numbers")) << "help not read";
    for (const Document& document : documents) {
        std::string text = testing::readFile(std::string(source) + "/" + document.path);
        ASSERT_FALSE(text.empty()) << document.path;
        for (const std::string& option : options) {
            std::string written = document.roff ? roff(option) : option;
            EXPECT_NE(text.find(written), std::string::npos) << document.path << ": " << option;
        }
        for (const driver::SettingKey& key : driver::settingKeys()) {
            std::string written = std::string(key.key) + "=";
            EXPECT_NE(text.find(written), std::string::npos) << document.path << ": " << key.key;
        }
    }
}

} // namespace
} // namespace ledgerine::cli
