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

// The atomic half of the single instance, beside the title lookup (which
// cannot see a window that another process is about to make). The name is
// per session ("Local\\"), like the windows the lookup sees.
constexpr const wchar_t* kInstanceMutex = L"Local\\Flurvane.Instance";

// The saver and the dialog create the named mutex; of several processes
// started at the same moment only one creates it, the others find it there
// and end. The handle is never closed: the system lets go of it when the
// process ends.
bool ClaimInstance() {
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, kInstanceMutex);
    const DWORD error = GetLastError();
    if (mutex == nullptr) return error != ERROR_ACCESS_DENIED;  // denied: it exists, made by another account
    return error != ERROR_ALREADY_EXISTS;
}

// For the other modes: someone holds the claim.
bool InstanceClaimed() {
    const HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, kInstanceMutex);
    if (mutex == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    CloseHandle(mutex);
    return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    using namespace flurvane;
    if (AnotherInstanceIsOpen()) return 0;

    const std::string raw = win32::Narrow(GetCommandLineW());
    const std::string commandLine(CommandLineAfterProgramName(raw));
    const LaunchDecision launch = DecideLaunch(commandLine);
    const bool claims = launch.Mode == LaunchMode::Saver || launch.Mode == LaunchMode::Settings;
    if (claims ? !ClaimInstance() : InstanceClaimed()) return 0;

    if (launch.Mode == LaunchMode::Preview) return win32::RunPreview(instance, launch.PreviewHost);

    Settings settings;
    MonitorMode monitors = kDefaultMonitorMode;
    win32::Win32SettingsFileSystem files;
    const std::string iniPath = win32::SettingsPath(files);
    if (launch.LoadSettings) LoadSettings(settings, monitors, files, iniPath);

    switch (launch.Mode) {
    case LaunchMode::PasswordChange:
        win32::ChangeScreenSaverPassword(launch.Handle);
        return 0;
    case LaunchMode::Settings:
        return win32::RunSettingsDialog(instance, settings, files, iniPath);
    case LaunchMode::Saver:
        if (launch.HideCursor) ShowCursor(FALSE);
        return win32::RunSaver(instance, settings, launch.RunMode, monitors);
    default:
        return 0;
    }
}
