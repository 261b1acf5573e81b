// The Windows program's entry: runs the main window's start-up and event loop. An error that
// escapes start-up is shown in a message box without owner (the system's default caption)
// and ends the process with status 1; a settings folder that cannot be made ends it with its
// notice on standard output and status 1.
#include "driver/settings.h"
#include "gui/win32/error_box.h"
#include "gui/win32/main_window.h"
#include "gui/win32/win.h"
#include "platform/system.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace ledgerine::gui;
    win32::ErrorReport report;
    try {
        runMainWindow();
        return 0;
    } catch (const ledgerine::driver::SettingsFolderError& e) {
        ledgerine::platform::writeStream(ledgerine::platform::Stream::Out, e.notice());
        return 1;
    } catch (...) {
        report = win32::currentErrorReport();
    }
    std::wstring text =
        win32::wide("Error: unhandled exception: " + report.message + " [" + report.name + "]\n");
    MessageBoxW(nullptr, text.c_str(), nullptr, MB_OK);
    return 1;
}
