/*
 * Builds the main window with its help box, two buttons, two link labels and a status bar, and
 * joins their events to the program's work. Each folder, file or drop request goes to a handler
 * installed with setRequests or, when there is none, to the driver. Construction either completes
 * or undoes itself through tearDown, which the destructor also runs. runMainWindow creates the
 * toolkit, the window and the message loop in that order.
 */
#include "gui/win32/main_window.h"

#include "driver/driver.h"
#include "driver/settings.h"
#include "errors/errors.h"
#include "gui/stored_text.h"
#include "gui/win32/application.h"
#include "gui/win32/dialogs.h"
#include "gui/win32/fonts.h"

namespace ledgerine::gui {
namespace {

using win32::wide;

std::wstring storedText(std::string_view hex) {
    // The hex text is deciphered with kStoredTextKey and widened.
    return wide(decipherStoredText(hex, kStoredTextKey));
}

Rect boxOf(HWND control) {
    RECT box = win32::childBox(control);
    // Edges become origin and size: left 10 and right 130 give w 120.
    return Rect{box.left, box.top, box.right - box.left, box.bottom - box.top};
}

void moveTo(HWND control, const Rect& box) {
    win32::moveChild(control, box.x, box.y, box.w, box.h);
}

} // namespace

MainWindow::MainWindow(MainWindowOptions options) {
    try {
        build(options);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the drop target
        // and the status sink are undone here.
        tearDown();
        throw;
    }
}

void MainWindow::build(const MainWindowOptions& options) {
    // Every control below takes the application's default font, so an application must exist.
    if (!win32::Application::current())
        throw errors::OSError("the window toolkit is not initialised");
    HFONT defaultFont = win32::Application::current()->defaultFont();

    // The window, hidden, with its small icon.
    window_ = std::make_unique<win32::TopLevelWindow>(
        wide(kInitialTitle), kMainWindowWidth, kMainWindowHeight,
        WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, WS_EX_COMPOSITED);
    window_->setSmallIconFromResource(kIconResourceId);

    panel_ = std::make_unique<win32::Panel>(window_->handle());

    // The help box: 120 pixels wide, three one-line boxes tall in its font; the drop target.
    helpFont_ = win32::makeFont(12.0, FW_NORMAL);
    helpBox_ = std::make_unique<win32::RichTextBox>(
        panel_->handle(), 120, 3 * win32::RichTextBox::lineBoxHeight(helpFont_.handle()),
        options.richEdit);
    // Created with one reference, the window's own, which tearDown gives back; the lambdas capture
    // this, so the target must be revoked before the window goes.
    dropTarget_ = new win32::DropTarget(
        helpBox_->handle(), [this](DWORD& effect) { onDragEnter(effect); },
        [this](const win32::DropData& data) { onDrop(data); });
    dropTarget_->registerFor(helpBox_->handle());
    helpBox_->setMargins(15, 15);
    helpBox_->setFont(helpFont_.handle());
    // Plain text goes in first; in a rich box the stored RTF below replaces it.
    helpBox_->setPlainText(std::string(kPlainHelpText));

    folderButton_ =
        std::make_unique<win32::PushButton>(panel_->handle(), L"Select Folder", defaultFont);
    fileButton_ =
        std::make_unique<win32::PushButton>(panel_->handle(), L"Select File", defaultFont);

    homeLink_ = std::make_unique<win32::LinkLabel>(panel_->handle(), wide(kHomeLinkLabel),
                                                   wide(kHomePageAddress), SS_CENTER, defaultFont);
    contactLink_ = std::make_unique<win32::LinkLabel>(panel_->handle(), wide(kContactLinkLabel),
                                                      wide(kContactAddress), SS_RIGHT, defaultFont);

    // Kept as a member because the buttons hold only the handle; the link fonts are moved into the
    // labels instead.
    buttonFont_ = win32::makeFont(9.5, FW_NORMAL);
    folderButton_->setFont(buttonFont_.handle());
    fileButton_->setFont(buttonFont_.handle());
    // setNormalFont also fits each label to its text in the new font.
    homeLink_->setNormalFont(win32::makeFont(10.5, FW_NORMAL));
    homeLink_->setHoverFont(win32::makeFont(9.5, FW_BOLD, true));
    contactLink_->setNormalFont(win32::makeFont(9.5, FW_NORMAL));
    contactLink_->setHoverFont(win32::makeFont(9.5, FW_BOLD, true));

    statusBar_ = std::make_unique<win32::StatusBar>(window_->handle());
    window_->setContent(panel_->handle());
    window_->setStatusBar(statusBar_->handle());

    // The stored texts; a plain edit box keeps the plain help text.
    window_->setTitle(storedText(kStoredTitle));
    homeLink_->setLabel(storedText(kStoredHomeLabel));
    homeLink_->setTarget(storedText(kStoredHomeTarget));
    contactLink_->setLabel(storedText(kStoredContactLabel));
    contactLink_->setTarget(storedText(kStoredContactTarget));
    if (helpBox_->isRich()) helpBox_->streamRtf(decipherStoredText(kStoredHelpRtf, kStoredTextKey));
    setStatusText(std::string(kVersionStatusText));

    // Events.
    panel_->onSizeChanged([this](int, int) { layoutPanel(); });
    panel_->onClick(folderButton_->handle(), [this] { onSelectFolder(); });
    panel_->onClick(fileButton_->handle(), [this] { onSelectFile(); });
    // Returning false for any control that is not a link label leaves that control's colour
    // untouched.
    panel_->setStaticColourSource([](HWND control, COLORREF& colour) {
        win32::LinkLabel* label = win32::LinkLabel::fromHandle(control);
        if (!label) return false;
        colour = label->colour();
        return true;
    });
    // tearDown clears the sink first, so the driver stops calling into the window before the
    // window goes.
    driver::setStatusSink([this](const std::string& text) { setStatusText(text); });

    // Placed while still hidden, so it first shows at its final corner.
    place();
    ShowWindow(window_->handle(), SW_SHOW);
    // Becoming visible sizes the panel: the first layout.
    window_->arrangeChildren();
    UpdateWindow(window_->handle());
}

MainWindow::~MainWindow() {
    tearDown();
}

void MainWindow::tearDown() noexcept {
    driver::setStatusSink({});
    // Repeated calls do nothing more, because dropTarget_ is nulled after Release, which may
    // delete it.
    if (dropTarget_) {
        dropTarget_->revoke();
        dropTarget_->Release();
        dropTarget_ = nullptr;
    }
    window_.reset();
}

void MainWindow::setStatusText(const std::string& text) {
    statusBar_->setText(wide(text));
}

void MainWindow::layoutPanel() {
    SIZE size = win32::clientSize(panel_->handle());
    PanelRects current{boxOf(helpBox_->handle()), boxOf(homeLink_->handle()),
                       boxOf(folderButton_->handle()), boxOf(fileButton_->handle()),
                       boxOf(contactLink_->handle())};
    // The current boxes go in with the panel's client size; each control is then moved to the box
    // returned.
    PanelRects next = layout_.layoutPanel(size.cx, size.cy, current);
    moveTo(helpBox_->handle(), next.helpBox);
    moveTo(homeLink_->handle(), next.homeLink);
    moveTo(folderButton_->handle(), next.folderButton);
    moveTo(fileButton_->handle(), next.fileButton);
    moveTo(contactLink_->handle(), next.contactLink);
}

void MainWindow::place() {
    RECT outer{};
    GetWindowRect(window_->handle(), &outer);
    SIZE screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    POINT corner = placementFor(screen, SIZE{outer.right - outer.left, outer.bottom - outer.top});
    SetWindowPos(window_->handle(), nullptr, corner.x, corner.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::setRequests(Requests requests) {
    requests_ = std::move(requests);
}

void MainWindow::onSelectFolder() {
    std::optional<std::wstring> folder = win32::chooseFolder(window_->handle());
    // No folder chosen: nothing happens.
    if (!folder) return;
    std::string path = win32::utf8(*folder);
    if (requests_.folder)
        requests_.folder(path);
    else
        driver::runFolderRequest(path);
}

void MainWindow::onSelectFile() {
    std::optional<std::wstring> file = win32::chooseFile(window_->handle());
    if (!file) return;
    std::string path = win32::utf8(*file);
    if (requests_.file)
        requests_.file(path);
    else
        driver::runFileRequest(path);
}

void MainWindow::onDragEnter(DWORD& effect) {
    // Every drag is offered a copy, whatever it carries; onDrop then ignores all but file lists.
    effect = DROPEFFECT_COPY;
}

void MainWindow::onDrop(const win32::DropData& data) {
    // Text, bitmaps and empty file lists are dropped without effect.
    if (data.kind != win32::DropData::Kind::Files || data.files.empty()) return;
    std::vector<std::string> paths;
    paths.reserve(data.files.size());
    for (const std::wstring& file : data.files)
        paths.push_back(win32::utf8(file));
    if (requests_.dropped)
        requests_.dropped(paths);
    else
        driver::runDroppedPaths(paths);
}

POINT placementFor(SIZE screen, SIZE window) {
    LONG x = screen.cx - window.cx - 100;
    LONG y = screen.cy - window.cy - 100;
    // The window sits 100 pixels in from the right and bottom edges when that leaves more than 100
    // on the left and top: a 1920 by 1080 screen and an 800 by 600 window give (1020, 380).
    // Otherwise it is centred: for a 1024 by 768 screen and a 900 by 600 window x is 24, so the
    // corner is (62, 84).
    if (x > 100 && y > 100) return POINT{x, y};
    return POINT{(screen.cx - window.cx) / 2, (screen.cy - window.cy) / 2};
}

void runMainWindow() {
    // The settings file is made sure of before any window exists.
    driver::ensureSettingsFile(std::string(driver::defaultSettingsContent),
                               std::string(driver::settingsFileName));
    win32::Application application;
    // Declared after application, so the window is built after the toolkit and destroyed before
    // it.
    MainWindow window;
    application.run();
}

} // namespace ledgerine::gui
