// Lowercasing of UTF-8 text by the Unicode simple lowercase mapping (one code point to one
// code point), used for number format codes, and the decoding of one UTF-8 sequence. Bytes that
// do not form a valid UTF-8 sequence are copied unchanged. Raises nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ledgerine::xlsx {

// The simple lowercase mapping of one code point (itself when it has none).
char32_t lowerCodePoint(char32_t c);

// Every code point of the text replaced by its simple lowercase mapping.
std::string lowerUtf8(std::string_view text);

// Decodes the well-formed UTF-8 sequence at pos (< text size) into out; returns its length, or 0
// when the bytes there are not one (overlong, surrogate, truncated, beyond U+10FFFF).
size_t decodeUtf8(std::string_view text, size_t pos, char32_t& out);

} // namespace ledgerine::xlsx
