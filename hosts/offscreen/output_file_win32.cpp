/*
 * Writes a block of bytes to a path, returning false with the system's error text in the caller's
 * string when that fails. The target is first opened as something that already exists, and the
 * handle's type picks the route: a device or pipe gets the bytes directly, while a disk file, or a
 * path that does not open, goes to the whole-file replacement.
 */
#include "output_file.h"

#include <windows.h>

#include <string_view>

#include "win32_files.h"
#include "win32_text.h"

namespace flurvane::render {
namespace {

bool Fail(std::string& reason, DWORD error) {
    reason = win32::SystemErrorText(error);
    return false;
}

}  // namespace

bool WriteOutputFile(const std::string& path, std::span<const unsigned char> bytes, std::string& reason) {
    const std::wstring target = win32::Widen(path);
    if (target.empty()) return Fail(reason, ERROR_INVALID_NAME);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Something that exists and is not a file on a disk (NUL, a pipe) is
    // written as it is.
    HANDLE existing = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        if (GetFileType(existing) != FILE_TYPE_DISK) {
            DWORD error = ERROR_SUCCESS;
            if (!win32::WriteAll(existing, text)) error = GetLastError();
            // Closing can fail too, but the first error is the one reported.
            if (CloseHandle(existing) == 0 && error == ERROR_SUCCESS) error = GetLastError();
            return error == ERROR_SUCCESS || Fail(reason, error);
        }
        // The handle does not share delete access, so the file could not be renamed or deleted
        // while it stayed open.
        CloseHandle(existing);
    }
    const DWORD error = win32::ReplaceFileWhole(target, text);
    return error == ERROR_SUCCESS || Fail(reason, error);
}

}  // namespace flurvane::render
