// The byte-level text toolkit of the readers, the settings file and the front ends: the case of
// the 26 Latin letters, decimal and hexadecimal digits, and plain digit runs read as small
// numbers. Works on bytes of any encoding, the same in every locale; bytes from 0x80 up are
// never letters or digits, so UTF-8 passes through unchanged. Nothing here raises. The digit
// helpers sit on the readers' inner loops and are inline.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ledgerine::base {

constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// a and b are equal once their ASCII letters are lowered.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

namespace detail {
inline constexpr std::array<int8_t, 256> hexValues = [] {
    std::array<int8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        t[static_cast<size_t>(c)] = c >= '0' && c <= '9'   ? static_cast<int8_t>(c - '0')
                                    : c >= 'a' && c <= 'f' ? static_cast<int8_t>(c - 'a' + 10)
                                    : c >= 'A' && c <= 'F' ? static_cast<int8_t>(c - 'A' + 10)
                                                           : int8_t{-1};
    }
    return t;
}();
} // namespace detail

// The value of a hexadecimal digit (0-9, a-f, A-F), or -1 for any other byte.
constexpr int hexValue(char c) {
    return detail::hexValues[static_cast<unsigned char>(c)];
}

// Appends byte as two upper-case hexadecimal digits ("0A", "FF").
inline void appendHexByte(std::string& out, unsigned char byte) {
    constexpr char digits[] = "0123456789ABCDEF";
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 15]);
}

// The value of text when it is 1 to maxDigits decimal digits and nothing else (no sign, "_" or
// blank), else nothing. maxDigits is at most 19, so the value always fits.
constexpr std::optional<uint64_t> plainNumber(std::string_view text, size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

} // namespace ledgerine::base
