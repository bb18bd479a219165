#pragma once
// The Windows services the saver's exit rules and the password change call:
// the version test, the cursor, the system parameters, and the 95/98
// screensaver password libraries, which are loaded at run time and never on
// the NT family.

#include <windows.h>

#include <optional>

#include "saver/exit_rules.h"

namespace flurvane::win32 {

// GetVersionExA: true for the NT family (VER_PLATFORM_WIN32_NT), false when
// the call fails or reports another family.
bool IsWindowsNT();

// The 95/98 password change: PwdChangePasswordA("SCRSAVE", window, 0, 0)
// from "mpr". Does nothing on the NT family, without a handle, or when the
// function cannot be loaded. Returns true when it was called.
bool ChangeScreenSaverPassword(std::optional<std::int32_t> handle);

class Win32SaverServices final : public SaverServices {
public:
    explicit Win32SaverServices(HWND window) : window_(window) {}
    ~Win32SaverServices() override;
    Win32SaverServices(const Win32SaverServices&) = delete;
    Win32SaverServices& operator=(const Win32SaverServices&) = delete;

    void SetWindow(HWND window) { window_ = window; }

    // The 95/98 family (GetVersionExA, asked once).
    bool AsksPasswordOnLeaving() override;
    void ShowCursor(bool show) override;
    void SetSaverRunning(bool noneRunning) override;
    void SetScreenSaveActive() override;
    // VerifyScreenSavePwd from "password.cpl" with the saver window;
    // Unavailable when the library or the function is missing.
    PasswordVerdict VerifyPassword() override;

private:
    HWND window_;
    std::optional<bool> isNt_;
    HMODULE passwordLibrary_ = nullptr;
    bool passwordLoadTried_ = false;
    using VerifyFunction = BOOL(WINAPI*)(HWND);
    VerifyFunction verify_ = nullptr;
};

}  // namespace flurvane::win32
