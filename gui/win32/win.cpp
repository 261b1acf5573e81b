#include "gui/win32/win.h"

#include "platform/os_error.h"
#include "platform/wide_text.h"

namespace ledgerine::gui::win32 {

std::wstring wide(std::string_view text) {
    return platform::wideText(text);
}
std::string utf8(std::wstring_view text) {
    return platform::utf8Text(text);
}

void raiseLastError(std::string_view what) {
    // Taken first: building the message may touch the thread's last error.
    DWORD code = GetLastError();
    throw platform::osError(static_cast<int>(code), std::string(what));
}

void raiseResult(HRESULT result, std::string_view what) {
    throw platform::osError(static_cast<int>(result), std::string(what));
}

} // namespace ledgerine::gui::win32
