/*
 * Builds and owns GDI fonts made from the system's message font, and measures text on the screen
 * DC. makeFont copies the message face, overrides its size, weight and styles, and creates the
 * font through fontFrom. A Font deletes its handle when it is destroyed or assigned over.
 */
#include "gui/win32/fonts.h"

#include "gui/win32/device_context.h"

#include <cmath>

namespace ledgerine::gui::win32 {
namespace {

Font fontFrom(const LOGFONTW& face) {
    HFONT handle = CreateFontIndirectW(&face);
    if (!handle) raiseLastError("CreateFontIndirectW");
    return Font(handle);
}

} // namespace

Font::~Font() {
    // A moved-from Font holds nullptr and deletes nothing.
    if (handle_) DeleteObject(handle_);
}

Font& Font::operator=(Font&& other) noexcept {
    if (this != &other) {
        if (handle_) DeleteObject(handle_);
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

int fontHeightForPoints(double points, int dpi) {
    // A negative height asks GDI for the character height rather than the cell height: 10.5 pt at
    // 96 DPI gives -14.
    return -static_cast<int>(std::lround(points * dpi / 72.0));
}

int screenDpi() {
    WindowDC screen;
    int dpi = screen.handle() ? GetDeviceCaps(screen.handle(), LOGPIXELSY) : 96;
    // Falls back to 96 when no screen DC is given or it reports no positive value.
    return dpi > 0 ? dpi : 96;
}

LOGFONTW messageFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return metrics.lfMessageFont;
    LOGFONTW face{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof face, &face);
    return face;
}

Font makeFont(double points, int weight, bool underline) {
    LOGFONTW face = messageFont();
    face.lfHeight = fontHeightForPoints(points, screenDpi());
    face.lfWidth = 0;
    face.lfWeight = weight;
    face.lfUnderline = underline ? TRUE : FALSE;
    face.lfItalic = FALSE;
    face.lfStrikeOut = FALSE;
    return fontFrom(face);
}

Font makeDefaultFont() {
    return fontFrom(messageFont());
}

SIZE textExtent(HFONT font, const std::wstring& text) {
    SIZE size{0, 0};
    WindowDC screen;
    if (!screen.handle()) return size;
    // Declared after screen, so the old font goes back into the DC before the DC is released; a
    // null font measures in the default GUI font.
    SelectedObject selected(screen.handle(), font ? font : GetStockObject(DEFAULT_GUI_FONT));
    GetTextExtentPoint32W(screen.handle(), text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

} // namespace ledgerine::gui::win32
