/*
 * Tests the ASCII-only character helpers: letter tests and case folding, case-insensitive
 * comparison, hex and digit classification, hex output and plain decimal parsing. The byte loops
 * cover all 256 values, showing that bytes from 0x80 up are never taken as letters or digits.
 */
#include "base/ascii.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace ledgerine::base {
namespace {

TEST(Ascii, CaseTouchesOnlyTheLatinLetters) {
    // Every byte from 0x80 up, and every non-letter, passes unchanged: UTF-8 stays intact.
    for (int b = 0; b < 256; ++b) {
        auto c = static_cast<char>(b);
        bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        EXPECT_EQ(isAsciiLetter(c), letter) << b;
        // Lowering adds 32 to A to Z only, so 'A' (65) becomes 'a' (97) while '[' (91) stays as it
        // is.
        EXPECT_EQ(lowerAscii(c), b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : c) << b;
    }
}

TEST(Ascii, EqualsIgnoringCase) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // "Ä" and "ä" differ only in non-ASCII bytes, so they compare unequal; "[" and "{" differ by
    // 32 like a letter pair but are not letters.
    const std::vector<Case> cases = {
        {"Minimal", "minimal", true},
        {"NONE", "none", true},
        {"", "", true},
        {"none", "non", false},
        {"Ä", "ä", false},
        {"a_b", "A_B", true},
        {"[", "{", false},
        {"$-F800", "$-f800", true},
        {"ÄÖÜ NUL.CSV", "ÄÖÜ nul.csv", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(Ascii, HexadecimalDigits) {
    for (int b = 0; b < 256; ++b) {
        auto c = static_cast<char>(b);
        int expected = b >= '0' && b <= '9'   ? b - '0'
                       : b >= 'a' && b <= 'f' ? b - 'a' + 10
                       : b >= 'A' && b <= 'F' ? b - 'A' + 10
                                              : -1;
        EXPECT_EQ(hexValue(c), expected) << b;
        EXPECT_EQ(isDigit(c), b >= '0' && b <= '9') << b;
    }
    std::string out;
    for (int b : {0x00, 0x0A, 0x7F, 0xA5, 0xFF})
        appendHexByte(out, static_cast<unsigned char>(b));
    // Each byte gives two uppercase hex digits with a leading zero, so 0xA5 writes "A5" and 0x00
    // writes "00".
    EXPECT_EQ(out, "000A7FA5FF");
}

TEST(Ascii, PlainNumbers) {
    struct Case {
        const char* text;
        size_t maxDigits;
        std::optional<uint64_t> value;
    };
    // The digit cap decides: "1234567890" has ten digits against a cap of nine and is rejected.
    // Signs, underscores, spaces, exponents and non-ASCII digits are all rejected here.
    const std::vector<Case> cases = {
        {"0", 9, 0},
        {"42", 9, 42},
        {"007", 9, 7},
        {"123456789", 9, 123456789},
        {"1234567890", 9, std::nullopt},
        {"2147483648", 10, 2147483648u},
        {"9999999999999999999", 19, 9999999999999999999u},
        {"", 9, std::nullopt},
        {"+1", 9, std::nullopt},
        {"-1", 9, std::nullopt},
        {"1_000", 9, std::nullopt},
        {" 1", 9, std::nullopt},
        {"1 ", 9, std::nullopt},
        {"1e3", 9, std::nullopt},
        {"\xD9\xA1", 9, std::nullopt}, // a digit of another script
    };
    for (const Case& c : cases)
        EXPECT_EQ(plainNumber(c.text, c.maxDigits), c.value) << c.text;
}

} // namespace
} // namespace ledgerine::base
