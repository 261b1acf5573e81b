// Device contexts owned for a scope: a DC taken with GetDC is given back with ReleaseDC, and an
// object selected into a DC is swapped back for the one it replaced, on every way out.
//
// Raises nothing: when the system gives no DC, handle() is nullptr and the GDI calls made with
// it fail as they would on their own.
#pragma once

#include "gui/win32/win.h"

namespace ledgerine::gui::win32 {

// GetDC(window); nullptr is the whole screen.
class WindowDC {
public:
    explicit WindowDC(HWND window = nullptr) noexcept;
    ~WindowDC();
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC handle() const noexcept { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// SelectObject(dc, object) until the end of the scope.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) noexcept;
    ~SelectedObject();
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ replaced_;
};

} // namespace ledgerine::gui::win32
