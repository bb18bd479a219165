#include "system_services.h"

#include <cstring>

namespace flurvane::win32 {
namespace {

// A function pointer from GetProcAddress, cast without the warning that a
// direct cast between unrelated function types raises.
template <typename F>
F LoadFunction(HMODULE module, const char* name) {
    FARPROC p = GetProcAddress(module, name);
    F f = nullptr;
    static_assert(sizeof f == sizeof p);
    std::memcpy(&f, &p, sizeof f);
    return f;
}

}  // namespace

bool IsWindowsNT() {
    OSVERSIONINFOA info;
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    static_assert(sizeof(OSVERSIONINFOA) == 148);
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    const BOOL ok = GetVersionExA(&info);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    return ok == 1 && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

bool ChangeScreenSaverPassword(std::optional<std::int32_t> handle) {
    if (IsWindowsNT() || !handle) return false;
    HMODULE mpr = LoadLibraryA("mpr");
    if (mpr == nullptr) return false;
    using ChangeFunction = DWORD(WINAPI*)(LPCSTR, HWND, DWORD, LPVOID);
    const auto change = LoadFunction<ChangeFunction>(mpr, "PwdChangePasswordA");
    bool called = false;
    if (change != nullptr) {
        // The handle travels as a 32-bit number; window handles fit in 32 bits
        // on every Windows, so sign extension gives the handle back.
        change("SCRSAVE", reinterpret_cast<HWND>(static_cast<INT_PTR>(*handle)), 0, nullptr);
        called = true;
    }
    FreeLibrary(mpr);
    return called;
}

Win32SaverServices::~Win32SaverServices() {
    if (passwordLibrary_ != nullptr) FreeLibrary(passwordLibrary_);
}

bool Win32SaverServices::AsksPasswordOnLeaving() {
    if (!isNt_) isNt_ = win32::IsWindowsNT();
    return !*isNt_;
}

void Win32SaverServices::ShowCursor(bool show) { ::ShowCursor(show ? TRUE : FALSE); }

void Win32SaverServices::SetSaverRunning(bool noneRunning) {
    // The flag's complement: 0 when no saver runs any more, all bits set
    // when one runs.
    const UINT value = noneRunning ? 0u : 0xFFFFFFFFu;
    SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, value, nullptr, 0);
}

void Win32SaverServices::SetScreenSaveActive() {
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, 1, nullptr, 0);
}

PasswordVerdict Win32SaverServices::VerifyPassword() {
    if (!passwordLoadTried_) {
        passwordLoadTried_ = true;
        // Only the 95/98 family asks; the NT family never loads this library.
        if (AsksPasswordOnLeaving()) {
            passwordLibrary_ = LoadLibraryA("password.cpl");
            if (passwordLibrary_ != nullptr)
                verify_ = LoadFunction<VerifyFunction>(passwordLibrary_, "VerifyScreenSavePwd");
        }
    }
    if (verify_ == nullptr) return PasswordVerdict::Unavailable;
    return verify_(window_) != 0 ? PasswordVerdict::Accepted : PasswordVerdict::Refused;
}

}  // namespace flurvane::win32
