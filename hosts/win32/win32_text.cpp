/*
 * Converts text between UTF-8 and UTF-16 and reads the program's folder and environment variables
 * through the W functions, giving both back in UTF-8. Each conversion first asks the system for
 * the length, then fills a string of exactly that size. Failures come back as empty strings.
 */
#include "win32_text.h"

#include <windows.h>

#include <vector>

namespace flurvane::win32 {

std::wstring Widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    // With an explicit length the count includes no terminator: the two bytes C3 A9 give n = 1,
    // and the result needs no trimming.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::string ProgramDirectory() {
    // Long paths can exceed MAX_PATH: grow the buffer until the name fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        // A truncated name returns the whole buffer size, so only a smaller n is a complete path.
        // The size doubles from 260, and 33280 is the last one tried.
        if (n < buffer.size()) {
            std::wstring path(buffer.data(), n);
            const auto slash = path.find_last_of(L"\\/");
            if (slash == std::wstring::npos) return {};
            return Narrow(std::wstring_view(path).substr(0, slash));
        }
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string EnvironmentValue(const wchar_t* name, bool* isSet) {
    const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    // This count includes the terminator, so a variable set to an empty value gives 1 and still
    // counts as set.
    if (isSet != nullptr) *isSet = n > 0;
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(name, value.data(), n);
    // On success got leaves the terminator out; got >= n means the value grew between the two
    // calls.
    if (got == 0 || got >= n) return {};
    value.resize(got);
    return Narrow(value);
}

}  // namespace flurvane::win32
