#pragma once
// The settings store's file operations on Win32. Paths are UTF-8 and go to
// the W functions, so a program folder with any characters works.

#include "settings/settings_file_system.h"

namespace flurvane::win32 {

class Win32SettingsFileSystem final : public SettingsFileSystem {
public:
    FileReadResult ReadWhole(const std::string& path, std::string& bytes) override;
    // A temporary file beside the target, flushed with FlushFileBuffers, then
    // moved over the target with MoveFileExW (replace existing, write
    // through). Missing folders on the way are created first.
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

// The INI path the program uses: "Flurvane.ini" beside the executable when a
// file can be created there, else %APPDATA%\Flurvane\Flurvane.ini.
std::string SettingsPath(SettingsFileSystem& files);

}  // namespace flurvane::win32
