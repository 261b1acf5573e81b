/*
 * Converts between UTF-8 and UTF-16 with the Win32 code-page functions, each in two calls: the
 * first measures the result, the second fills a buffer of exactly that size.
 */
#include "platform/wide_text.h"

#define WIN32_LEAN_AND_MEAN
#include <climits>
#include <windows.h>

namespace ledgerine::platform {
namespace {

// The Win32 converters take an int length, so a text longer than INT_MAX units is converted only
// up to INT_MAX units.
int clampedLength(size_t n) {
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

} // namespace

std::wstring wideText(std::string_view text) {
    if (text.empty()) return {};
    int len = clampedLength(text.size());
    int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), len, nullptr, 0);
    // A failed measuring call gives an empty string, never a partial one.
    if (n <= 0) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), len, out.data(), n);
    return out;
}

std::string utf8Text(std::wstring_view text) {
    if (text.empty()) return {};
    int len = clampedLength(text.size());
    int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), len, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), len, out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace ledgerine::platform
