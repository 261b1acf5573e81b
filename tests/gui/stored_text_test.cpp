/*
 * Tests the stored-text helpers. decipherStoredText turns hex digits and a key back into bytes,
 * and encipherStoredText does the reverse, producing upper-case hex. Both are checked against
 * published vectors, round trips, malformed input and empty keys, which raise errors::ValueError.
 * The program's stored constants must decipher under kStoredTextKey to their contents and encipher
 * back to the same digits. The plain creation texts must match the deciphered labels.
 */
#include "base/version.h"
#include "errors/errors.h"
#include "gui/stored_text.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ledgerine::gui {
namespace {

// Published RC4 test vectors: key, plaintext, ciphertext.
struct Vector {
    const char* key;
    const char* plain;
    // Ciphertext as hex, two digits per byte: "pedia" is 5 bytes, so 10 digits.
    const char* hex;
};
const std::vector<Vector> kVectors = {
    {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
    {"Wiki", "pedia", "1021BF0420"},
    {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"},
};

TEST(StoredText, DeciphersPublishedVectors) {
    for (const Vector& v : kVectors) {
        // Streaming v.key names the failing vector in the report.
        EXPECT_EQ(decipherStoredText(v.hex, v.key), v.plain) << v.key;
    }
}

TEST(StoredText, AcceptsLowerCaseDigits) {
    EXPECT_EQ(decipherStoredText("bbf316e8d940af0ad3", "Key"), "Plaintext");
    // Case is ignored per digit, not per string.
    EXPECT_EQ(decipherStoredText("bBf316E8d940aF0Ad3", "Key"), "Plaintext");
}

TEST(StoredText, EnciphersToUpperCaseHex) {
    // Exact equality with the vectors' upper-case strings is what proves the output case.
    for (const Vector& v : kVectors)
        EXPECT_EQ(encipherStoredText(v.plain, v.key), v.hex);
}

TEST(StoredText, EmptyTextIsEmpty) {
    // Empty text gives empty output in both directions, even with a non-empty key.
    EXPECT_EQ(decipherStoredText("", "Key"), "");
    EXPECT_EQ(encipherStoredText("", "Key"), "");
}

TEST(StoredText, KeepsEveryByteValue) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    // Every byte value, including 0 and those above 0x7F, must survive; 256 bytes make 512 digits.
    std::string hex = encipherStoredText(all, kStoredTextKey);
    EXPECT_EQ(hex.size(), 512u);
    EXPECT_EQ(decipherStoredText(hex, kStoredTextKey), all);
}

TEST(StoredText, MalformedHexRaisesValueError) {
    struct Case {
        const char* hex;
        const char* report;
    };
    // An odd count reports the digit count (17). Otherwise the report shows the first bad pair:
    // "BBG3" stops at "G3" and "0x12" at "0x". A pair holding a sign or a space is rejected too.
    const std::vector<Case> cases = {
        {"B", "odd number of hexadecimal digits: 1 [ValueError]"},
        {"BBF316E8D940AF0AD", "odd number of hexadecimal digits: 17 [ValueError]"},
        {"BBG3", "invalid hex integer: G3 [ValueError]"},
        {"0x12", "invalid hex integer: 0x [ValueError]"},
        {"BB 3", "invalid hex integer:  3 [ValueError]"},
        {"+1BB", "invalid hex integer: +1 [ValueError]"},
        {"BBF3-1", "invalid hex integer: -1 [ValueError]"},
    };
    for (const Case& c : cases) {
        try {
            decipherStoredText(c.hex, "Key");
            // Reached only when no exception was thrown; an exception of another type escapes and
            // fails the test.
            ADD_FAILURE() << "no error for " << c.hex;
        } catch (const errors::ValueError& error) {
            EXPECT_EQ(error.report(), c.report);
        }
    }
}

TEST(StoredText, EmptyKeyRaisesValueError) {
    // The empty key is refused in both directions, even for one byte of input.
    EXPECT_THROW(decipherStoredText("BB", ""), errors::ValueError);
    EXPECT_THROW(encipherStoredText("a", ""), errors::ValueError);
}

// Only the whole key gives the texts back: not one character less or more.
TEST(StoredText, OnlyTheWholeKeyDeciphersTheTexts) {
    const std::string key(kStoredTextKey);
    EXPECT_EQ(decipherStoredText(kStoredHomeLabel, key), "Visit Home");
    // A key one character shorter, or with its first character added at the end, must give a
    // different result.
    for (const std::string& other : {key.substr(0, key.size() - 1), key + key[0]})
        EXPECT_NE(decipherStoredText(kStoredHomeLabel, other), "Visit Home") << other;
}

// Each stored text, in the order start-up puts them in place, is exactly its content
// enciphered under the key: the same bytes, as upper-case digits, none more or less.
TEST(StoredText, SixStoredTextsDecipherToTheirContents) {
    struct Case {
        std::string_view hex;
        std::string_view plain; // empty: the help document, checked below
    };
    const std::vector<Case> cases = {
        {kStoredTitle, "Ledgerine - batch XLSX to CSV tool"},
        {kStoredHomeLabel, "Visit Home"},
        // It carries the version: after a version change, ledgerine-gen-stored-texts makes the
        // constants anew.
        {kStoredHomeTarget,
         "https://ledgerine.example.org/desktop/xlsx-to-csv-converter/?ref=app-" LEDGERINE_VERSION},
        {kStoredContactLabel, "Contact Author"},
        {kStoredContactTarget, "mailto:feedback@ledgerine.example.org"},
        {kStoredHelpRtf, ""},
    };
    // ASSERT ends the test on a size mismatch, so kStoredTexts[i] below stays in range.
    ASSERT_EQ(kStoredTexts.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("stored text " + std::to_string(i + 1));
        // The order of kStoredTexts must match the order of cases.
        EXPECT_EQ(kStoredTexts[i], c.hex);
        std::string plain = decipherStoredText(c.hex, kStoredTextKey);
        // An empty plain means the content is not compared here; the round trip at the end still
        // applies.
        if (!c.plain.empty()) {
            EXPECT_EQ(plain, c.plain);
        }
        // Re-enciphering must yield exactly the stored digits: upper-case, with no extra or
        // missing bytes.
        EXPECT_EQ(encipherStoredText(plain, kStoredTextKey), c.hex);
    }
}

TEST(StoredText, HelpDocumentIsWellFormedRtf) {
    std::string rtf = decipherStoredText(kStoredHelpRtf, kStoredTextKey);
    EXPECT_EQ(rtf.size(), 870u);
    // rfind with position 0 is a starts-with check.
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi", 0), 0u);
    EXPECT_EQ(rtf.substr(rtf.size() - 2), "}\n");
    int depth = 0;
    for (char c : rtf) {
        // Line feed is the only control byte allowed, so no carriage return or tab.
        if (static_cast<unsigned char>(c) < 0x20) {
            EXPECT_EQ(c, '\n'); // no other control byte
        }
        if (c == '{') ++depth;
        if (c == '}') --depth;
        // A negative depth means a closing brace came before its opening one; ASSERT stops at the
        // first.
        ASSERT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
    for (const char* phrase :
         {"{\\b Select Folder}", "{\\b Select File}", "{\\b zz_}",
          "Drag and drop a folder or file here", "https://ledgerine.example.org"}) {
        EXPECT_NE(rtf.find(phrase), std::string::npos) << phrase;
    }
}

TEST(StoredText, CreationTextsMatchTheStoredLabels) {
    EXPECT_EQ(decipherStoredText(kStoredHomeLabel, kStoredTextKey), kHomeLinkLabel);
    EXPECT_EQ(decipherStoredText(kStoredContactLabel, kStoredTextKey), kContactLinkLabel);
    EXPECT_EQ(decipherStoredText(kStoredContactTarget, kStoredTextKey), kContactAddress);
    // The initial title is shorter than the stored title checked by the other test.
    EXPECT_EQ(kInitialTitle, "Ledgerine");
    // Five lines, each ended by a line feed; the asterisk pairs are part of the text.
    EXPECT_EQ(kPlainHelpText.rfind("  1. Drag and drop a folder or file here, or click the "
                                   "**Select Folder** or **Select File** button\n\n"
                                   "  2. The output will be saved starting with **zz_**\n\n",
                                   0),
              0u);
    // Five line feeds plus a final one at the end give exactly five lines.
    EXPECT_EQ(std::count(kPlainHelpText.begin(), kPlainHelpText.end(), '\n'), 5);
    EXPECT_EQ(kPlainHelpText.back(), '\n');
    EXPECT_NE(kPlainHelpText.find(kHomePageAddress), std::string_view::npos);
}

} // namespace
} // namespace ledgerine::gui
