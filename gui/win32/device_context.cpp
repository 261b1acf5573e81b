/*
 * Pairs each GetDC with ReleaseDC and each SelectObject with a restoring SelectObject in
 * destructors, skipping the undo when the first call gave nothing.
 */
#include "gui/win32/device_context.h"

namespace ledgerine::gui::win32 {

WindowDC::WindowDC(HWND window) noexcept : window_(window), dc_(GetDC(window)) {}

WindowDC::~WindowDC() {
    if (dc_) ReleaseDC(window_, dc_);
}

SelectedObject::SelectedObject(HDC dc, HGDIOBJ object) noexcept
    : dc_(dc), replaced_(dc ? SelectObject(dc, object) : nullptr) {}

SelectedObject::~SelectedObject() {
    if (replaced_ && replaced_ != HGDI_ERROR) SelectObject(dc_, replaced_);
}

} // namespace ledgerine::gui::win32
