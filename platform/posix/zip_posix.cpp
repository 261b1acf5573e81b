/*
 * Opens an existing zip archive through libzip; on failure the result is null and reason, when
 * given, receives libzip's text for the error code.
 */
#include "platform/zip.h"

#include <string>
#include <zip.h>

namespace ledgerine::platform {

struct zip* openZipArchive(const std::string& path, std::string* reason) {
    std::string native = path;
    // Backslashes become slashes, so "a\b.zip" opens as "a/b.zip".
    for (char& c : native)
        if (c == '\\') c = '/';
    int code = 0;
    zip_t* archive = zip_open(native.c_str(), 0, &code);
    if (!archive && reason) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        *reason = zip_error_strerror(&error);
        zip_error_fini(&error);
    }
    return archive;
}

} // namespace ledgerine::platform
