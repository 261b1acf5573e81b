// The report of an error raised while an event is handled. The toolkit's catch boundaries (the
// window procedure of its own windows, the link label's subclass procedure and the drop
// target's entry points) catch whatever a handler raises, take its report with
// currentErrorReport() and show it with errorBox(), owned by the control whose event was
// handled; the handler's remaining work is not done and the program goes on. Nothing escapes
// into the system's window procedures or into COM.
//
// Raises nothing.
#pragma once

#include "gui/win32/win.h"

#include <string>

namespace ledgerine::gui::win32 {

inline constexpr std::wstring_view kErrorBoxCaption = L"Error: unhandled exception";

// The message and name of the exception being handled (call only inside a catch block):
// errors::Error gives its own; std::bad_alloc is OutOfMemError "out of memory"; any other
// std::exception its what() under the name "Exception"; anything else "unknown error".
struct ErrorReport {
    std::string message;
    std::string name;
};
ErrorReport currentErrorReport() noexcept;

// A modal message box owned by owner: caption "Error: unhandled exception", text
// message + " [" + name + "]", the error icon and one OK button. Called outside the catch
// block, so that the box's own message loop runs without an exception in flight.
void errorBox(HWND owner, const ErrorReport& report) noexcept;

} // namespace ledgerine::gui::win32
