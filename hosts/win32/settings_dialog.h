#pragma once
// The settings dialog "Flurvaneの設定" with Win32 controls, on the core's
// dialog rules.

#include <windows.h>

#include <string>

#include "settings/settings.h"
#include "settings/settings_file_system.h"

namespace flurvane::win32 {

// Shows the dialog modally, without an owner, and returns when it has
// closed. "設定" saves the nine values to `iniPath` in one commit.
int RunSettingsDialog(HINSTANCE instance, const Settings& settings, SettingsFileSystem& files,
                      const std::string& iniPath);

}  // namespace flurvane::win32
