// Enciphers the window's six stored texts under the stored-text key and prints them as the
// C++ constants that go between the generated markers of gui/stored_text.h.
// Usage: ledgerine-gen-stored-texts > block.txt (the output is already formatted)
#include "base/version.h"
#include "gui/stored_text.h"

#include <cstddef>
#include <iostream>
#include <string>
#include <string_view>

namespace {

// Produces the source text of the enciphered constants rather than a file. For each entry of
// kTexts in order, the text is enciphered with encipherStoredText and kStoredTextKey, a comment
// line gives its role and sizes, and a string_view constant holds the digits. The constant is
// written on one line when it fits the column limit, otherwise as continued literals. A fixed
// array listing the six constant names closes the output.
struct PlainText {
    std::string_view name;
    std::string_view role;
    std::string_view text;
};

// The backslashes are doubled for C++, so the stored text holds single-backslash RTF control
// words.
constexpr std::string_view kHelpRtf =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Segoe UI;}}\n"
    "{\\colortbl ;\\red0\\green0\\blue255;}\n"
    "\\viewkind4\\uc1\\pard\\sa80 \\f0\\fs22 {\\b Ledgerine} turns spreadsheet workbooks (.xlsx) "
    "into CSV files, one file per worksheet.\\par\n"
    "1. Drag and drop a folder or file here, or click the {\\b Select Folder} or {\\b Select "
    "File} button. Sub-folders are searched too.\\par\n"
    "2. The output is saved in a new folder beside the input, starting with {\\b zz_}: one CSV "
    "file per sheet, named after the sheet.\\par\n"
    "3. The text between two cells is set in {\\b ledgerine-config.txt} beside the program; it "
    "starts as separator=\",\".\\par\n"
    "Numbers are written as the workbook stores them, dates and times as text, booleans as true "
    "or false. When a batch is over, the status bar shows {\\b Done!} and the new output "
    "folder.\\par\n"
    "Help and updates: {\\cf1\\ul https://ledgerine.example.org}\\par\n"
    "}\n";

// This order sets the numbering in the printed comments. The names must match those written into
// the closing array text in main. The home target gets the version appended by literal
// concatenation at compile time.
constexpr PlainText kTexts[] = {
    {"kStoredTitle", "the main window's title", "Ledgerine - batch XLSX to CSV tool"},
    {"kStoredHomeLabel", "the home link's label", "Visit Home"},
    {"kStoredHomeTarget", "the home link's target",
     "https://ledgerine.example.org/desktop/xlsx-to-csv-converter/?ref=app-" LEDGERINE_VERSION},
    {"kStoredContactLabel", "the contact link's label", "Contact Author"},
    {"kStoredContactTarget", "the contact link's target", "mailto:feedback@ledgerine.example.org"},
    {"kStoredHelpRtf", "the help box's RTF document", kHelpRtf},
};

// Digits per source line, so that a continued literal stays within the column limit.
constexpr std::size_t kDigitsPerLine = 88;
// A continued line is 4 spaces, a quote, 88 digits and a quote, which is 94 columns; the final
// semicolon makes 95, within the limit of 100.
constexpr std::size_t kColumnLimit = 100;

} // namespace

int main() {
    using ledgerine::gui::encipherStoredText;
    using ledgerine::gui::kStoredTextKey;

    int number = 1;
    for (const PlainText& plain : kTexts) {
        std::string hex = encipherStoredText(plain.text, kStoredTextKey);
        std::cout << "// Stored text " << number++ << ": " << plain.role << " (" << hex.size()
                  << " digits, " << plain.text.size() << " bytes).\n";
        // The 4 added to the length covers the space, two quotes and the semicolon. The head for
        // kStoredTitle is 48 characters, so its hex fits on one line only if it has at most 48
        // digits.
        std::string head = "inline constexpr std::string_view " + std::string(plain.name) + " =";
        // One line when it fits, as the formatter would leave it.
        if (head.size() + hex.size() + 4 <= kColumnLimit) {
            std::cout << head << " \"" << hex << "\";\n";
            continue;
        }
        std::cout << head;
        // Cuts the digits into pieces of kDigitsPerLine; the last piece may be shorter, and substr
        // stops at the end.
        for (std::size_t pos = 0; pos < hex.size(); pos += kDigitsPerLine) {
            std::cout << "\n    \"" << hex.substr(pos, kDigitsPerLine) << '"';
        }
        std::cout << ";\n";
    }
    // These names and the count of six are written out by hand, so adding or renaming an entry in
    // kTexts needs a change here too.
    std::cout << "// The six in their order of use at start-up.\n"
                 "inline constexpr std::array<std::string_view, 6> kStoredTexts = {\n"
                 "    kStoredTitle,        kStoredHomeLabel,     kStoredHomeTarget,\n"
                 "    kStoredContactLabel, kStoredContactTarget, kStoredHelpRtf};\n";
    return 0;
}
