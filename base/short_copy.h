// Copies of short texts (a cell's value, a date) without a call into the C library: most texts
// on the hot path are under 33 bytes, and there a few fixed-size moves cost far less than the
// library's general copy. Raises nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace ledgerine::base {

// Copies n bytes from `from` to `to` (which must not overlap); n may be 0 with null pointers.
inline void copyShort(char* to, const char* from, size_t n) {
    // Fixed-size pieces, overlapping where n falls between sizes; never past either end.
    if (n > 16 && n <= 32) {
        uint64_t a, b, c, d;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + 8, 8);
        std::memcpy(&c, from + n - 16, 8);
        std::memcpy(&d, from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + 8, &b, 8);
        std::memcpy(to + n - 16, &c, 8);
        std::memcpy(to + n - 8, &d, 8);
    } else if (n >= 8 && n <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n > 0 && n < 4) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    } else if (n > 32) {
        std::memcpy(to, from, n);
    }
}

// out += text, through copyShort.
inline void appendShort(std::string& out, std::string_view text) {
    size_t at = out.size();
    out.resize(at + text.size());
    copyShort(out.data() + at, text.data(), text.size());
}

} // namespace ledgerine::base
