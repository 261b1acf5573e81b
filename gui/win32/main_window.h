// The program's one window: a resizable main window holding the content panel (the help box
// above a row of the "Visit Home" link, the "Select Folder" and "Select File" buttons and the
// "Contact Author" link) and a one-field status bar. runMainWindow() builds it in the start-up
// order (settings file, toolkit, window and controls hidden, stored texts, version text,
// events, placement, show), runs the event loop until the window is closed and returns.
// The window owns its user actions: the buttons open the folder and file choosers and drops on
// the help box hand their file list to the driver; every error a handler raises is shown by
// errorBox and the program goes on. While the window exists it is the driver's status sink.
//
// Raises from runMainWindow()/MainWindow(): errors::OSError when the toolkit, the window, a
// control or the icon cannot be made; errors::ValueError for a malformed stored text; the
// errors of ensureSettingsFile. Handlers raise what the driver raises (reported, not
// propagated, when they run as events).
#pragma once

#include "base/version.h"
#include "gui/layout.h"
#include "gui/win32/controls.h"
#include "gui/win32/drop_target.h"
#include "gui/win32/link_label.h"
#include "gui/win32/win.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ledgerine::gui {

inline constexpr std::string_view kVersionStatusText = "     Version " LEDGERINE_VERSION;
inline constexpr int kMainWindowWidth = 415;
inline constexpr int kMainWindowHeight = 360;
inline constexpr int kIconResourceId = 1000;

// The driver's three requests as the actions call them; tests give recording ones. An empty
// member is the driver's own operation.
struct Requests {
    std::function<void(const std::string&)> folder;
    std::function<void(const std::string&)> file;
    std::function<void(const std::vector<std::string>&)> dropped;
};

struct MainWindowOptions {
    // False builds the help box as a plain edit box, as where msftedit.dll is missing.
    bool richEdit = true;
};

// The window and its controls, from start-up to the end of the process.
class MainWindow {
public:
    // Start-up steps from the window toolkit on (an Application must exist): builds the window
    // hidden with its controls, fonts and stored texts, connects the events, places and shows
    // it (which lays the panel out for the first time).
    explicit MainWindow(MainWindowOptions options = {});
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND window() const noexcept { return window_->handle(); }
    HWND panel() const noexcept { return panel_->handle(); }
    // The panel as a toolkit window, whose event handlers can be replaced.
    win32::Panel& contentPanel() noexcept { return *panel_; }
    HWND helpBox() const noexcept { return helpBox_->handle(); }
    HWND folderButton() const noexcept { return folderButton_->handle(); }
    HWND fileButton() const noexcept { return fileButton_->handle(); }
    HWND statusBar() const noexcept { return statusBar_->handle(); }
    win32::LinkLabel& homeLink() noexcept { return *homeLink_; }
    win32::LinkLabel& contactLink() noexcept { return *contactLink_; }
    bool richHelpBox() const noexcept { return helpBox_->isRich(); }
    bool alive() const noexcept { return window_->alive(); }
    // The help box's registered drop target.
    IDropTarget* dropTarget() const noexcept { return dropTarget_; }
    const LayoutState& layoutState() const noexcept { return layout_; }

    // The status bar's field 0 (text in UTF-8).
    void setStatusText(const std::string& text);
    // Lays the panel out for its current size.
    void layoutPanel();
    // Moves the window 100 pixels from the screen's right and bottom edges, or centres it,
    // keeping its size, Z order and activation.
    void place();
    // What the actions hand their paths to from now on.
    void setRequests(Requests requests);

private:
    void build(const MainWindowOptions& options);
    void tearDown() noexcept;

    // The user actions, connected to the buttons' clicks and to the help box's drag-enter and
    // drop events.
    void onSelectFolder();
    void onSelectFile();
    void onDragEnter(DWORD& effect);
    void onDrop(const win32::DropData& data);

    std::unique_ptr<win32::TopLevelWindow> window_;
    std::unique_ptr<win32::Panel> panel_;
    std::unique_ptr<win32::RichTextBox> helpBox_;
    std::unique_ptr<win32::PushButton> folderButton_;
    std::unique_ptr<win32::PushButton> fileButton_;
    std::unique_ptr<win32::LinkLabel> homeLink_;
    std::unique_ptr<win32::LinkLabel> contactLink_;
    std::unique_ptr<win32::StatusBar> statusBar_;
    win32::Font helpFont_;
    win32::Font buttonFont_;
    win32::DropTarget* dropTarget_ = nullptr;
    LayoutState layout_;
    Requests requests_;
};

// The whole start-up, the event loop until the window has been closed, then returns.
void runMainWindow();

// Where the window's top-left corner goes on a screen of that size: 100 pixels from the
// right and bottom edges when that leaves more than 100 pixels on the left and top, else
// centred.
POINT placementFor(SIZE screen, SIZE window);

} // namespace ledgerine::gui
