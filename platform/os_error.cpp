/*
 * Formats the OSError text for a failed system call from the system's description of the code,
 * adding the escaped, quoted path when one is given.
 */
#include "platform/os_error.h"

#include "platform/system.h"

namespace ledgerine::platform {

std::string quotedPath(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        // For example, C:\x becomes "C:\\x".
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

errors::OSError osError(int code, const std::string& path) {
    std::string message = systemErrorText(code);
    // An empty path adds nothing.
    if (!path.empty()) message += "\nAdditional info: " + quotedPath(path);
    return errors::OSError(message);
}

} // namespace ledgerine::platform
