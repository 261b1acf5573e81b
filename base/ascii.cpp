/*
 * Compares two texts byte by byte with only A-Z lowered; texts of different lengths are never
 * equal.
 */
#include "base/ascii.h"

namespace ledgerine::base {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

} // namespace ledgerine::base
