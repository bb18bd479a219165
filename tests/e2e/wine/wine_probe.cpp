// wine_probe: a small Win32 helper for the Wine tests of Flurvane.scr.
//
//   wine_probe host X Y W H SECONDS   opens a borderless window whose client
//                                     area lies at (X, Y) with size W by H,
//                                     prints its handle in decimal, and
//                                     destroys it after SECONDS
//   wine_probe client TITLE           prints the client area of the
//                                     top-level window titled TITLE in
//                                     screen pixels: X Y W H; status 1 when
//                                     there is none. TITLE "dialog" stands
//                                     for the dialog's Japanese title, so no
//                                     command-line code page is involved
//   wine_probe wait-gone TITLE SECONDS  status 0 once no window has that
//                                     title, 1 when it is still there
//   wine_probe child HWND              prints the first child window of HWND:
//                                     its class, whether it is visible, and
//                                     its rectangle in the parent's client
//                                     area; status 1 when it has none
//   wine_probe close TITLE            posts WM_CLOSE to the window titled
//                                     TITLE; status 1 when there is none
//   wine_probe text TITLE             prints the longest text of the child
//                                     windows of the window titled TITLE
//                                     (a message box's message), in UTF-8;
//                                     status 1 when there is no such window
//   wine_probe version                prints "nt" or "9x" as GetVersionExA
//                                     reports the family
//   wine_probe file-version FILE      prints the version record of FILE as
//                                     Explorer's properties read it: the
//                                     fixed file and product versions, then
//                                     NAME=VALUE for the strings of its
//                                     first translation; status 1 when FILE
//                                     has none
//   wine_probe products UPGRADECODE   prints "{PRODUCTCODE} VERSION" for each
//                                     installed product with that upgrade
//                                     code, as Windows Installer lists them
//   wine_probe uninstall-entry CODE   prints the Apps & features entry of a
//                                     product (the 64-bit registry view):
//                                     NAME=VALUE for its display name and
//                                     version, publisher and uninstall
//                                     command; status 1 when there is none

#include <windows.h>
#include <msi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/window_titles.h"

namespace {

std::wstring Widen(const char* utf8) {
    if (std::strcmp(utf8, "dialog") == 0) utf8 = flurvane::kDialogTitle;
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), n);
    out.resize(std::wcslen(out.c_str()));
    return out;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: wine_probe host X Y W H SECONDS | client TITLE | child HWND | wait-gone TITLE SECONDS |\n"
                 "                  close TITLE | monitors | windows TITLE | version | file-version FILE | products UPGRADECODE |\n"
                 "                  uninstall-entry PRODUCTCODE\n");
    return 2;
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

int Host(int x, int y, int w, int h, int seconds) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &HostProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    wc.lpszClassName = L"FlurvaneProbeHost";
    RegisterClassExW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"Probe Host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, x, y, w,
                                  h, nullptr, nullptr, wc.hInstance, nullptr);
    if (window == nullptr) return 1;
    std::printf("%lld\n", static_cast<long long>(reinterpret_cast<INT_PTR>(window)));
    std::fflush(stdout);
    SetTimer(window, 1, static_cast<UINT>(seconds) * 1000u, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}

int Client(const char* title) {
    HWND window = FindWindowW(nullptr, Widen(title).c_str());
    if (window == nullptr) return 1;
    RECT r;
    GetClientRect(window, &r);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    std::printf("%ld %ld %ld %ld\n", origin.x, origin.y, r.right - r.left, r.bottom - r.top);
    return 0;
}

// Every monitor the system lists: "X Y W H" in virtual-screen pixels, and
// "primary" after the primary one.
BOOL CALLBACK PrintMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info) == 0) return TRUE;
    const RECT& r = info.rcMonitor;
    std::printf("%ld %ld %ld %ld%s\n", r.left, r.top, r.right - r.left, r.bottom - r.top,
                (info.dwFlags & MONITORINFOF_PRIMARY) != 0 ? " primary" : "");
    return TRUE;
}

int Monitors() {
    SetProcessDPIAware();
    return EnumDisplayMonitors(nullptr, nullptr, &PrintMonitor, 0) != 0 ? 0 : 1;
}

// Every visible top-level window titled TITLE: "X Y W H" of its client area
// in virtual-screen pixels, one a line, sorted by the system's z order.
int Windows(const char* title) {
    const std::wstring wide = Widen(title);
    int found = 0;
    for (HWND w = FindWindowExW(nullptr, nullptr, nullptr, wide.c_str()); w != nullptr;
         w = FindWindowExW(nullptr, w, nullptr, wide.c_str())) {
        if (IsWindowVisible(w) == 0) continue;
        RECT r;
        GetClientRect(w, &r);
        POINT origin{0, 0};
        ClientToScreen(w, &origin);
        std::printf("%ld %ld %ld %ld\n", origin.x, origin.y, r.right - r.left, r.bottom - r.top);
        ++found;
    }
    return found > 0 ? 0 : 1;
}

int WaitGone(const char* title, int seconds) {
    const std::wstring wide = Widen(title);
    for (int i = 0; i < seconds * 10; ++i) {
        if (FindWindowW(nullptr, wide.c_str()) == nullptr) return 0;
        Sleep(100);
    }
    return FindWindowW(nullptr, wide.c_str()) == nullptr ? 0 : 1;
}

int Child(long long handle) {
    HWND parent = reinterpret_cast<HWND>(static_cast<INT_PTR>(handle));
    HWND child = GetWindow(parent, GW_CHILD);
    if (child == nullptr) return 1;
    wchar_t name[64] = L"";
    GetClassNameW(child, name, 64);
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    std::printf("%ls %s %ld %ld %ld %ld\n", name, IsWindowVisible(child) ? "visible" : "hidden", r.left, r.top,
                r.right - r.left, r.bottom - r.top);
    return 0;
}

int Close(const char* title) {
    HWND window = FindWindowW(nullptr, Widen(title).c_str());
    if (window == nullptr) return 1;
    return PostMessageW(window, WM_CLOSE, 0, 0) != 0 ? 0 : 1;
}

BOOL CALLBACK KeepLongestText(HWND child, LPARAM longest) {
    wchar_t text[2048] = L"";
    const int n = GetWindowTextW(child, text, 2048);
    auto* kept = reinterpret_cast<std::wstring*>(longest);
    if (n > static_cast<int>(kept->size())) kept->assign(text, static_cast<std::size_t>(n));
    return TRUE;
}

int Text(const char* title) {
    HWND window = FindWindowW(nullptr, Widen(title).c_str());
    if (window == nullptr) return 1;
    std::wstring longest;
    EnumChildWindows(window, KeepLongestText, reinterpret_cast<LPARAM>(&longest));
    const int n = WideCharToMultiByte(CP_UTF8, 0, longest.c_str(), static_cast<int>(longest.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, longest.c_str(), static_cast<int>(longest.size()), utf8.data(), n, nullptr,
                            nullptr);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::printf("\n");
    return 0;
}

int Version() {
    OSVERSIONINFOA info;
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    const BOOL ok = GetVersionExA(&info);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    std::printf("%s\n", ok != 0 && info.dwPlatformId == VER_PLATFORM_WIN32_NT ? "nt" : "9x");
    return 0;
}

int FileVersion(const char* path) {
    const std::wstring file = Widen(path);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return 1;
    std::vector<unsigned char> data(size);
    if (GetFileVersionInfoW(file.c_str(), 0, size, data.data()) == 0) return 1;
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), L"\\", &value, &length) == 0 || length < sizeof(VS_FIXEDFILEINFO)) return 1;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    std::printf("FileVersion %d.%d.%d.%d\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    std::printf("ProductVersion %d.%d.%d.%d\n", HIWORD(fixed->dwProductVersionMS),
                LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
                LOWORD(fixed->dwProductVersionLS));
    if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &value, &length) == 0 || length < 4) return 1;
    const auto* translation = static_cast<const WORD*>(value);
    wchar_t block[64];
    std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
    for (const wchar_t* name : {L"FileDescription", L"FileVersion", L"ProductName", L"ProductVersion",
                                L"LegalCopyright", L"OriginalFilename"}) {
        const std::wstring key = std::wstring(block) + name;
        if (VerQueryValueW(data.data(), key.c_str(), &value, &length) != 0 && length > 0)
            std::printf("%ls=%ls\n", name, static_cast<const wchar_t*>(value));
    }
    return 0;
}

int Products(const char* upgradeCode) {
    const std::wstring code = Widen(upgradeCode);
    for (DWORD i = 0;; ++i) {
        wchar_t product[39] = L"";
        if (MsiEnumRelatedProductsW(code.c_str(), 0, i, product) != ERROR_SUCCESS) break;
        wchar_t version[64] = L"";
        DWORD length = 64;
        MsiGetProductInfoW(product, INSTALLPROPERTY_VERSIONSTRING, version, &length);
        std::printf("%ls %ls\n", product, version);
    }
    return 0;
}

int UninstallEntry(const char* productCode) {
    const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + Widen(productCode);
    HKEY entry = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &entry) != ERROR_SUCCESS)
        return 1;
    for (const wchar_t* name : {L"DisplayName", L"DisplayVersion", L"Publisher", L"UninstallString"}) {
        wchar_t value[512] = L"";
        DWORD bytes = sizeof value - sizeof(wchar_t);
        DWORD type = 0;
        if (RegQueryValueExW(entry, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes) == ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ))
            std::printf("%ls=%ls\n", name, value);
    }
    RegCloseKey(entry);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "host" && argc == 7)
        return Host(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
    if (command == "client" && argc == 3) return Client(argv[2]);
    if (command == "wait-gone" && argc == 4) return WaitGone(argv[2], std::atoi(argv[3]));
    if (command == "child" && argc == 3) return Child(std::atoll(argv[2]));
    if (command == "close" && argc == 3) return Close(argv[2]);
    if (command == "monitors" && argc == 2) return Monitors();
    if (command == "windows" && argc == 3) return Windows(argv[2]);
    if (command == "text" && argc == 3) return Text(argv[2]);
    if (command == "version" && argc == 2) return Version();
    if (command == "file-version" && argc == 3) return FileVersion(argv[2]);
    if (command == "products" && argc == 3) return Products(argv[2]);
    if (command == "uninstall-entry" && argc == 3) return UninstallEntry(argv[2]);
    return Usage();
}
