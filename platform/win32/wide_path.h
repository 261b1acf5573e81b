// Paths for the wide file API of the Win32 implementation. Raises nothing.
#pragma once

#include <string>
#include <string_view>

namespace ledgerine::platform {

// "/" becomes "\", and a path too long for the classic limit gets the "\\?\" form (made
// absolute first), so deep folders stay reachable.
std::wstring widePath(std::string_view path);

} // namespace ledgerine::platform
