// Opening a workbook archive with libzip so that any UTF-8 path works on every system
// (on Windows through a wide-character source, not a narrow path).
#pragma once

#include <string>

struct zip;

namespace ledgerine::platform {

// Opens an existing archive read-only with no flags. nullptr when it cannot be opened; reason
// (when given) then gets the library's description of why ("Not a zip archive").
struct zip* openZipArchive(const std::string& path, std::string* reason = nullptr);

} // namespace ledgerine::platform
