/*
 * Turns a UTF-8 path into the wide form the Win32 file functions take: slashes become backslashes,
 * and a long path is made absolute and given the extended-length prefix.
 */
#include "platform/win32/wide_path.h"

#include "platform/wide_text.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace ledgerine::platform {
namespace {

// CreateDirectoryW refuses paths longer than MAX_PATH minus room for an 8.3 file name.
constexpr size_t classicPathLimit = MAX_PATH - 12;

} // namespace

std::wstring widePath(std::string_view path) {
    std::wstring w = wideText(path);
    for (wchar_t& c : w)
        if (c == L'/') c = L'\\';
    // Paths under the limit and paths already carrying the "\\?\" prefix are returned after the
    // slash swap alone.
    if (w.size() < classicPathLimit || w.starts_with(L"\\\\?\\")) return w;
    DWORD n = ::GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) return w;
    std::wstring full(n, L'\0');
    n = ::GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return w;
    full.resize(n);
    // A network path such as \\server\share becomes \\?\UNC\server\share, dropping its two leading
    // backslashes.
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

} // namespace ledgerine::platform
