// Flurvane.scr: the screensaver program for Windows. Windows starts it with
// one of the screensaver command lines; the core decides what it means and
// this host opens the windows.

#include <windows.h>

#include "base/window_titles.h"
#include "settings/settings_store.h"
#include "startup/launch.h"
#include "preview_window.h"
#include "saver_window.h"
#include "settings_dialog.h"
#include "system_services.h"
#include "win32_files.h"
#include "win32_text.h"

namespace {

// The saver's and the dialog's titles, looked up through the W function: on
// a Japanese system it finds what the ANSI lookup would, and unlike the ANSI
// call it also works on a system of any other language.
bool AnotherInstanceIsOpen() {
    using flurvane::win32::Widen;
    const bool saver = FindWindowW(nullptr, Widen(flurvane::kSaverTitle).c_str()) != nullptr;
    const bool dialog = FindWindowW(nullptr, Widen(flurvane::kDialogTitle).c_str()) != nullptr;
    return saver || dialog;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    using namespace flurvane;
    if (AnotherInstanceIsOpen()) return 0;

    const std::string raw = win32::Narrow(GetCommandLineW());
    const std::string commandLine(CommandLineAfterProgramName(raw));
    const LaunchDecision launch = DecideLaunch(commandLine);

    if (launch.Mode == LaunchMode::Preview) return win32::RunPreview(instance, launch.PreviewHost);

    Settings settings;
    win32::Win32SettingsFileSystem files;
    const std::string iniPath = win32::SettingsPath(files);
    if (launch.LoadSettings) LoadSettings(settings, files, iniPath);

    switch (launch.Mode) {
    case LaunchMode::PasswordChange:
        win32::ChangeScreenSaverPassword(launch.Handle);
        return 0;
    case LaunchMode::Settings:
        return win32::RunSettingsDialog(instance, settings, files, iniPath);
    case LaunchMode::Saver:
        if (launch.HideCursor) ShowCursor(FALSE);
        return win32::RunSaver(instance, settings, launch.RunMode);
    default:
        return 0;
    }
}
