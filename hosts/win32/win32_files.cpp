#include "win32_files.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>

#include "settings/settings_location.h"
#include "win32_text.h"

namespace flurvane::win32 {
namespace {

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (Valid()) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE Get() const { return h_; }
    bool Close() {
        const bool ok = Valid() && CloseHandle(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_;
};

// A name no other writer in this or another process picks at the same time.
std::wstring UniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return L".~" + std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(counter++) + L"." +
           std::to_wstring(static_cast<unsigned long long>(now.QuadPart) & 0xFFFFFu);
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Creates every missing folder above `path` (the file itself is not made).
// Drive roots ("C:\"), UNC shares ("\\server\share\") and the \\?\ prefix are
// never created, only what lies below them.
bool CreateParentFolders(const std::wstring& path) {
    std::size_t start = 0;
    if (path.rfind(L"\\\\?\\", 0) == 0) start = 4;
    if (path.size() >= start + 2 && path[start + 1] == L':') {
        start += 2;
    } else if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // \\server\share: skip both names.
        std::size_t i = 2;
        for (int names = 0; names < 2 && i < path.size(); ++names) {
            while (i < path.size() && !IsSeparator(path[i])) ++i;
            if (i < path.size()) ++i;
        }
        start = i;
    }
    for (std::size_t i = start; i < path.size(); ++i) {
        if (!IsSeparator(path[i]) || i == start) continue;
        const std::wstring folder = path.substr(0, i);
        if (CreateDirectoryW(folder.c_str(), nullptr) == 0) {
            const DWORD error = GetLastError();
            if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) return false;
            // Access denied on an existing folder (a drive's top folder, for
            // example) is fine; a missing one shows up when the file is made.
        }
    }
    return true;
}

}  // namespace

std::string SystemErrorText(unsigned long error) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n != 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
        message.pop_back();
    if (message.empty()) return "error " + std::to_string(error);
    return Narrow(message);
}

bool WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD wrote = 0;
        if (WriteFile(file, bytes.data(), chunk, &wrote, nullptr) == 0) return false;
        if (wrote == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        bytes.remove_prefix(wrote);
    }
    return true;
}

unsigned long ReplaceFileWhole(const std::wstring& target, std::string_view bytes) {
    const std::wstring temporary = target + UniqueSuffix();
    Handle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
    if (!file.Valid()) return GetLastError();
    // The first failing step's error code is the result.
    DWORD error = ERROR_SUCCESS;
    const auto step = [&error](bool done) {
        if (!done && error == ERROR_SUCCESS) {
            error = GetLastError();
            if (error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
        }
        return done;
    };
    bool ok = step(WriteAll(file.Get(), bytes));
    ok = ok && step(FlushFileBuffers(file.Get()) != 0);
    ok = step(file.Close()) && ok;
    ok = ok && step(MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0);
    if (!ok) DeleteFileW(temporary.c_str());
    return error;
}

bool Win32SettingsFileSystem::Fail(unsigned long error) {
    reason_ = SystemErrorText(error);
    return false;
}

FileReadResult Win32SettingsFileSystem::ReadWhole(const std::string& path, std::string& bytes) {
    bytes.clear();
    const std::wstring wide = Widen(path);
    Handle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return FileReadResult::Missing;
        Fail(error);
        return FileReadResult::Failed;
    }
    // Only a file on a disk is read: a device (NUL, CON, a serial port) or a
    // pipe is refused without a byte read, as is a file over the limit.
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) {
        reason_ = "not a regular file";
        return FileReadResult::Failed;
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.Get(), &size) == 0) {
        Fail(GetLastError());
        return FileReadResult::Failed;
    }
    if (size.QuadPart < 0 || static_cast<unsigned long long>(size.QuadPart) > kSettingsFileLimit) {
        reason_ = "larger than 16 MiB";
        return FileReadResult::Failed;
    }
    bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) == 0) {
            Fail(GetLastError());
            bytes.clear();
            return FileReadResult::Failed;
        }
        if (got == 0) break;
        // A file that grows past the limit while being read is refused too.
        if (bytes.size() + got > kSettingsFileLimit) {
            reason_ = "larger than 16 MiB";
            bytes.clear();
            return FileReadResult::Failed;
        }
        bytes.append(buffer, got);
    }
    return FileReadResult::Read;
}

bool Win32SettingsFileSystem::ReplaceWhole(const std::string& path, std::string_view bytes) {
    const std::wstring target = Widen(path);
    if (target.empty()) return Fail(ERROR_INVALID_NAME);
    if (!CreateParentFolders(target)) return Fail(GetLastError());
    const DWORD error = ReplaceFileWhole(target, bytes);
    return error == ERROR_SUCCESS || Fail(error);
}

bool Win32SettingsFileSystem::CanCreateFileIn(const std::string& folder) {
    std::wstring probe = Widen(folder);
    if (probe.empty()) return false;
    if (!IsSeparator(probe.back())) probe += L'\\';
    probe += L"Flurvane" + UniqueSuffix();
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

std::string SettingsPath(SettingsFileSystem& files) {
    const std::string dir = ProgramDirectory();
    bool appDataSet = false;
    const std::string appData = EnvironmentValue(L"APPDATA", &appDataSet);
    std::optional<std::string_view> appDataValue;
    if (appDataSet) appDataValue = appData;
    return ChooseIniPath(ProgramDirIniPath(dir, '\\'), files.CanCreateFileIn(dir), WindowsUserIniPath(appDataValue));
}

}  // namespace flurvane::win32
