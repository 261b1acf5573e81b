/*
 * Turns a Static control into a clickable link by subclassing it. The constructor stores this both
 * as a window property, which fromHandle reads for the parent's colour callback, and as the
 * subclass reference data. subclassProcedure uses that data to turn mouse messages into enter,
 * leave, press and release, which change the flags, colour and font and ask for a repaint. A click
 * is carried out by the one process-wide shell opener.
 */
#include "gui/win32/link_label.h"

#include "gui/win32/controls.h"
#include "gui/win32/error_box.h"

#include <optional>
#include <windowsx.h>

namespace ledgerine::gui::win32 {
namespace {

constexpr wchar_t kLabelProperty[] = L"LedgerineLinkLabel";
constexpr UINT_PTR kSubclassId = 1;

ShellOpener& shellOpener() {
    // One opener for the whole process, made on first use.
    static ShellOpener opener;
    return opener;
}

void openTarget(const std::wstring& target) {
    if (shellOpener()) {
        shellOpener()(target);
        return;
    }
    // An empty opener falls through to the shell.
    ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOW);
}

} // namespace

void setShellOpener(ShellOpener opener) {
    shellOpener() = std::move(opener);
}

LinkLabel::LinkLabel(HWND parent, const std::wstring& text, const std::wstring& target,
                     DWORD alignment, HFONT font)
    : target_(target), creationFont_(font) {
    SIZE size = textExtent(font, text);
    handle_ = CreateWindowExW(
        0, L"Static", text.c_str(), WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_CENTERIMAGE | alignment,
        0, 0, size.cx, size.cy, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!handle_) raiseLastError("CreateWindowExW Static");
    SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The property goes on before the subclass, so fromHandle already works when the first
    // subclassed message arrives.
    SetPropW(handle_, kLabelProperty, this);
    SetWindowSubclass(handle_, &LinkLabel::subclassProcedure, kSubclassId,
                      reinterpret_cast<DWORD_PTR>(this));
}

LinkLabel::~LinkLabel() {
    // When the window went first, WM_NCDESTROY has already removed both, and IsWindow is false.
    if (IsWindow(handle_)) {
        RemoveWindowSubclass(handle_, &LinkLabel::subclassProcedure, kSubclassId);
        RemovePropW(handle_, kLabelProperty);
    }
}

LinkLabel* LinkLabel::fromHandle(HWND handle) noexcept {
    return static_cast<LinkLabel*>(GetPropW(handle, kLabelProperty));
}

void LinkLabel::setNormalFont(Font font) {
    normalFont_ = std::move(font);
    // While hovered the hover font stays; the normal one shows at the next leave.
    if (!hovered_) useFont(normalFont_.handle());
    fit();
}

void LinkLabel::setHoverFont(Font font) {
    hoverFont_ = std::move(font);
    if (hovered_) useFont(hoverFont_.handle());
}

void LinkLabel::setLabel(const std::wstring& text) {
    if (!SetWindowTextW(handle_, text.c_str())) raiseLastError("link label text");
}

void LinkLabel::useFont(HFONT font) {
    // With no hover font set, entering keeps the normal font, or the creation font if no normal
    // one was set either.
    if (!font) font = normalFont_.handle() ? normalFont_.handle() : creationFont_;
    SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void LinkLabel::fit() {
    // The font the control shows now, so the box matches what is drawn.
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(handle_, WM_GETFONT, 0, 0));
    SIZE size = textExtent(font, windowText(handle_));
    SetWindowPos(handle_, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void LinkLabel::repaint() {
    InvalidateRect(handle_, nullptr, TRUE);
}

void LinkLabel::enter() {
    hovered_ = true;
    useFont(hoverFont_.handle());
    // Re-entering while the button is still held keeps the pressed colour.
    colour_ = pressed_ ? kLinkPressedColour : visited_ ? kLinkVisitedColour : kLinkNormalColour;
    fit();
    repaint();
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = handle_;
    // Leave tracking ends once WM_MOUSELEAVE is sent, so each entry asks for it again.
    TrackMouseEvent(&track);
}

void LinkLabel::leave() {
    hovered_ = false;
    useFont(normalFont_.handle());
    colour_ = visited_ ? kLinkVisitedColour : kLinkNormalColour;
    fit();
    repaint();
}

void LinkLabel::press() {
    pressed_ = true;
    SetCapture(handle_);
    colour_ = kLinkPressedColour;
    repaint();
}

void LinkLabel::release() {
    bool wasPressed = pressed_;
    pressed_ = false;
    if (GetCapture() == handle_) ReleaseCapture();
    colour_ = visited_ ? kLinkVisitedColour : kLinkNormalColour;
    repaint();
    // The target opens only when the press began here and the pointer is still over the label at
    // release; moving off before releasing cancels it. visited_ is set even with an empty target.
    if (hovered_ && wasPressed) {
        if (!target_.empty()) openTarget(target_);
        visited_ = true;
    }
}

LRESULT CALLBACK LinkLabel::subclassProcedure(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam, UINT_PTR, DWORD_PTR data) noexcept {
    auto* self = reinterpret_cast<LinkLabel*>(data);
    // The label's catch boundary: an error of the mouse handling is reported over the label.
    std::optional<ErrorReport> failure;
    try {
        switch (message) {
        case WM_SETCURSOR:
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            // TRUE keeps the default handling from setting the arrow back.
            return TRUE;
        case WM_MOUSEMOVE: {
            RECT client{};
            GetClientRect(window, &client);
            POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            bool inside = PtInRect(&client, point) != FALSE;
            // While the button is held the label has the capture and sees moves outside it too.
            if (inside && !self->hovered_)
                self->enter();
            else if (!inside && self->hovered_)
                self->leave();
            return 0;
        }
        case WM_MOUSELEAVE:
            // While the capture is held, WM_MOUSEMOVE decides leaving, so a leave notice then is
            // ignored.
            if (self->hovered_ && GetCapture() != window) self->leave();
            return 0;
        case WM_LBUTTONDOWN:
        // A second quick click counts as a press as well.
        case WM_LBUTTONDBLCLK:
            self->press();
            return 0;
        case WM_LBUTTONUP:
            self->release();
            return 0;
        case WM_CAPTURECHANGED:
            // Another window took the mouse: the press can no longer complete.
            if (self->pressed_ && reinterpret_cast<HWND>(lParam) != window) {
                self->pressed_ = false;
                self->colour_ = self->visited_ ? kLinkVisitedColour : kLinkNormalColour;
                self->repaint();
            }
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(window, &LinkLabel::subclassProcedure, kSubclassId);
            // The last message the window gets: both links to the label object are cut here.
            RemovePropW(window, kLabelProperty);
            break;
        default:
            break;
        }
    } catch (...) {
        failure = currentErrorReport();
    }
    if (failure) {
        errorBox(window, *failure);
        // On an error the message gets no default handling.
        return 0;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace ledgerine::gui::win32
