// UTF-8 <-> UTF-16 for Windows only: the Win32 implementation of the platform layer and the
// Win32 front ends convert every text handed to or taken from a wide (...W) system call here.
// Raises nothing: malformed UTF-8 or lone surrogates become U+FFFD, as the system's converters
// make them.
#pragma once

#include <string>
#include <string_view>

namespace ledgerine::platform {

std::wstring wideText(std::string_view text);
std::string utf8Text(std::wstring_view text);

} // namespace ledgerine::platform
