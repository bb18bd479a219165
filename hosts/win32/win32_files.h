#pragma once
// The settings store's file operations on Win32. Paths are UTF-8 and go to
// the W functions, so a program folder with any characters works.

#include <windows.h>

#include <string>
#include <string_view>

#include "settings/settings_file_system.h"

namespace flurvane::win32 {

class Win32SettingsFileSystem final : public SettingsFileSystem {
public:
    FileReadResult ReadWhole(const std::string& path, std::string& bytes) override;
    // ReplaceFileWhole, after creating the missing folders on the way.
    bool ReplaceWhole(const std::string& path, std::string_view bytes) override;
    // Creates and at once deletes a uniquely named file in the folder.
    bool CanCreateFileIn(const std::string& folder) override;
    // The system's message (FormatMessageW) for the failed step's error code.
    std::string FailureReason() const override { return reason_; }

private:
    bool Fail(unsigned long error);
    std::string reason_;
};

// The system's message for a Win32 error code, in UTF-8, without the line
// break FormatMessageW ends it with; "error N" when the system has none.
std::string SystemErrorText(unsigned long error);

// Writes all of `bytes` to the file; false, with the last error set, when a
// write fails (ERROR_DISK_FULL when the system takes nothing).
bool WriteAll(HANDLE file, std::string_view bytes);

// Replaces the file at `target` (missing, or a file on a disk) in one step:
// the bytes go to a new file beside it, created exclusively, written,
// flushed with FlushFileBuffers, closed and moved over the target with
// MoveFileExW (replace existing, write through). On failure only that new
// file is removed. The result is ERROR_SUCCESS, or the error code of the
// first step that failed.
unsigned long ReplaceFileWhole(const std::wstring& target, std::string_view bytes);

// The INI path the program uses: "Flurvane.ini" beside the executable when a
// file can be created there, else %APPDATA%\Flurvane\Flurvane.ini.
std::string SettingsPath(SettingsFileSystem& files);

}  // namespace flurvane::win32
