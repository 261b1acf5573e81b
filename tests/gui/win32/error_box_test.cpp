// The window shell's error boundaries: what an exception raised in a handler becomes in the
// error box, and that every boundary shows the box with the exact caption and text while the
// program goes on.
#include "errors/errors.h"
#include "gui/win32/controls.h"
#include "gui/win32/drop_target.h"
#include "gui/win32/error_box.h"
#include "gui/win32/fonts.h"
#include "gui/win32/link_label.h"
#include "gui/win32/window_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>

namespace ledgerine::gui::win32 {
namespace {

// Each case pairs a throwing function with the message and name the report must give. In the error
// box these show as message, then name in brackets, e.g. "no such sheet [NotFoundSheetError]".
TEST(ErrorBoxTest, ReportsEachKindOfException) {
    struct Case {
        std::function<void()> raise;
        std::string message;
        std::string name;
    };
    // rangeError builds its message from the value and the bounds, so (5, 0, 3) reads "5 notin 0
    // .. 3". A std::bad_alloc becomes OutOfMemError with its own fixed text.
    const Case cases[] = {
        {[] { throw errors::IOError("cannot open: C:\\in\\a.xlsx"); }, "cannot open: C:\\in\\a.xlsx",
         "IOError"},
        {[] { throw errors::InvalidXlsxFileError("[ZIP] Can't open xlsx file: a.xlsx"); },
         "[ZIP] Can't open xlsx file: a.xlsx", "InvalidXlsxFileError"},
        {[] { throw errors::rangeError(5, 0, 3); }, "value out of range: 5 notin 0 .. 3",
         "RangeError"},
        {[] { throw std::bad_alloc(); }, "out of memory", "OutOfMemError"},
        {[] { throw std::runtime_error("broken"); }, "broken", "Exception"},
        {[] { throw 42; }, "unknown error", "Exception"},
    };
    // currentErrorReport is called inside the catch-all block, while the thrown object is still
    // the current exception. A standard exception keeps its what() text under the name Exception.
    // A thrown int, which is no exception class at all, gets "unknown error".
    for (const Case& c : cases) {
        ErrorReport report;
        try {
            c.raise();
        } catch (...) {
            report = currentErrorReport();
        }
        EXPECT_EQ(report.message, c.message);
        EXPECT_EQ(report.name, c.name);
    }
}

// Each catch boundary of the toolkit: the window procedure of its own windows (a size change,
// a click), the link label's subclass procedure and the drop target's entry points.
TEST(ErrorBoxTest, EveryBoundaryShowsTheErrorBoxAndGoesOn) {
    testing::testApplication();
    TopLevelWindow window(L"boundaries", 300, 200, WS_OVERLAPPEDWINDOW, 0);
    Panel panel(window.handle());
    Font font = makeDefaultFont();
    PushButton button(panel.handle(), L"Go", font.handle());
    LinkLabel label(panel.handle(), L"link", L"https://example.invalid/", SS_CENTER, font.handle());
    bool failing = true;
    int runs = 0;
    // The handler is generic, so each boundary throws its own error type by value. runs counts
    // calls, so the test can show each event reaches its handler exactly once, whether it fails or
    // not.
    auto handler = [&](auto error) {
        ++runs;
        if (failing) throw error;
    };
    panel.onSizeChanged([&](int, int) { handler(errors::NotFoundSheetError("no such sheet")); });
    panel.onClick(button.handle(), [&] { handler(errors::KeyError("key not found: Data")); });
    // The shell opener is a process-wide hook that the link label calls on a click. It is reset at
    // the end because this lambda captures locals by reference.
    setShellOpener([&](const std::wstring&) { handler(errors::IOError("cannot open: link")); });
    // The drop target and the data object are made with new and given up with Release at the end,
    // as COM objects are.
    auto* target = new DropTarget(
        button.handle(),
        [&](DWORD& effect) {
            // Sets the effect before throwing, so the drag-enter case can check that the boundary
            // keeps what was chosen before the failure.
            effect = DROPEFFECT_COPY;
            handler(errors::ValueError("invalid integer: x"));
        },
        [&](const DropData&) { handler(std::runtime_error("broken")); });
    auto* files =
        new testing::TestDataObject({{CF_HDROP, testing::fileListBytes({L"C:\\in\\a.xlsx"})}});

    int width = 100;
    DWORD effect = 0;
    struct Case {
        const char* what;
        std::function<void()> event;
        std::wstring text;
    };
    // Each case drives one boundary with real messages or direct COM calls. The size change widens
    // the panel by one pixel every run, so no run repeats the last size.
    const Case cases[] = {
        {"size change", [&] { moveChild(panel.handle(), 0, 0, ++width, 50); },
         L"no such sheet [NotFoundSheetError]"},
        {"click",
         [&] {
             SendMessageW(panel.handle(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                          reinterpret_cast<LPARAM>(button.handle()));
         },
         L"key not found: Data [KeyError]"},
        {"link label",
         [&] {
             // The move makes the label hovered; the press and release at the same point make the
             // click that calls the shell opener.
             SendMessageW(label.handle(), WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
             SendMessageW(label.handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
             SendMessageW(label.handle(), WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
         },
         L"cannot open: link [IOError]"},
        {"drag enter",
         [&] {
             effect = DROPEFFECT_MOVE;
             // DragEnter must still return S_OK when its callback throws.
             EXPECT_EQ(target->DragEnter(files, MK_LBUTTON, POINTL{1, 1}, &effect), S_OK);
             EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
         },
         L"invalid integer: x [ValueError]"},
        {"drop",
         [&] {
             effect = DROPEFFECT_MOVE;
             // The drop callback leaves effect alone, yet the call must still give S_OK and COPY
             // after the failure.
             EXPECT_EQ(target->Drop(files, 0, POINTL{1, 1}, &effect), S_OK);
             EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
         },
         L"broken [Exception]"},
    };
    // The second pass, with handlers that return normally, checks that no boundary shows a box
    // when nothing is thrown.
    for (bool fail : {true, false}) {
        failing = fail;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (fail ? " failing" : " succeeding"));
            runs = 0;
            // The answerer watches for a message box with the error-box caption. finish tells
            // whether one appeared; text and owner give what it showed and which window owned it.
            testing::MessageBoxAnswerer answerer{std::wstring(kErrorBoxCaption)};
            c.event();
            // A handler that returns normally shows nothing.
            ASSERT_EQ(answerer.finish(), fail);
            if (fail) {
                EXPECT_EQ(answerer.text(), c.text);
                // Every boundary, even one reached through a child control or the drop target on
                // the button, owns the box by the top-level window.
                EXPECT_EQ(answerer.owner(), window.handle());
            }
            EXPECT_EQ(runs, 1);
        }
    }
    // The window survives all ten events.
    EXPECT_TRUE(IsWindow(window.handle()));
    setShellOpener({});
    files->Release();
    target->Release();
}

} // namespace
} // namespace ledgerine::gui::win32
