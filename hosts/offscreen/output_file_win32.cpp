#include "output_file.h"

#include <windows.h>

#include "win32_files.h"
#include "win32_text.h"

namespace flurvane::render {
namespace {

bool Fail(std::string& reason, DWORD error) {
    reason = win32::SystemErrorText(error);
    return false;
}

bool WriteAll(HANDLE h, std::span<const unsigned char> bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD wrote = 0;
        if (WriteFile(h, bytes.data(), chunk, &wrote, nullptr) == 0) return false;
        if (wrote == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        bytes = bytes.subspan(wrote);
    }
    return true;
}

}  // namespace

bool WriteOutputFile(const std::string& path, std::span<const unsigned char> bytes, std::string& reason) {
    const std::wstring target = win32::Widen(path);
    if (target.empty()) return Fail(reason, ERROR_INVALID_NAME);
    // Something that exists and is not a file on a disk (NUL, a pipe) is
    // written as it is.
    HANDLE existing = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        if (GetFileType(existing) != FILE_TYPE_DISK) {
            DWORD error = ERROR_SUCCESS;
            if (!WriteAll(existing, bytes)) error = GetLastError();
            if (CloseHandle(existing) == 0 && error == ERROR_SUCCESS) error = GetLastError();
            return error == ERROR_SUCCESS || Fail(reason, error);
        }
        CloseHandle(existing);
    }
    static unsigned counter = 0;
    const std::wstring temporary =
        target + L".tmp." + std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(++counter);
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return Fail(reason, GetLastError());
    DWORD error = ERROR_SUCCESS;
    const auto step = [&error](bool done) {
        if (!done && error == ERROR_SUCCESS) {
            error = GetLastError();
            if (error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
        }
        return done;
    };
    bool ok = step(WriteAll(file, bytes));
    ok = ok && step(FlushFileBuffers(file) != 0);
    ok = step(CloseHandle(file) != 0) && ok;
    ok = ok && step(MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0);
    if (!ok) {
        DeleteFileW(temporary.c_str());
        return Fail(reason, error);
    }
    return true;
}

}  // namespace flurvane::render
