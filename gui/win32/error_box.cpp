/*
 * Turns the exception being handled into a message and a name, and shows them in a modal error
 * box.
 */
#include "gui/win32/error_box.h"

#include "errors/errors.h"

#include <exception>
#include <new>

namespace ledgerine::gui::win32 {

ErrorReport currentErrorReport() noexcept {
    try {
        // Rethrows the exception in flight so the clauses sort it; bad_alloc is tried before
        // std::exception, from which it derives.
        throw;
    } catch (const errors::Error& error) {
        return {error.message(), error.name()};
    } catch (const std::bad_alloc&) {
        return {"out of memory", "OutOfMemError"};
    } catch (const std::exception& error) {
        return {error.what(), "Exception"};
    } catch (...) {
        return {"unknown error", "Exception"};
    }
}

void errorBox(HWND owner, const ErrorReport& report) noexcept {
    try {
        // For message "no file" and name "ValueError" the text is "no file [ValueError]".
        std::wstring text = wide(report.message + " [" + report.name + "]");
        MessageBoxW(owner, text.c_str(), std::wstring(kErrorBoxCaption).c_str(),
                    MB_OK | MB_ICONERROR);
    } catch (...) {
        // Not even the text could be built: say so without it.
        MessageBoxW(owner, L"out of memory [OutOfMemError]", std::wstring(kErrorBoxCaption).c_str(),
                    MB_OK | MB_ICONERROR);
    }
}

} // namespace ledgerine::gui::win32
