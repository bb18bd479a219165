#pragma once
// The settings dialog on Linux, drawn with Qt 6 Widgets.

#include <functional>
#include <string>

#include "settings/settings.h"
#include "settings/settings_file_system.h"

class QDialog;

// Shows the settings dialog modally for the loaded settings and returns when
// it has closed. "設定" saves all nine values to `iniPath` in one commit;
// "ｷｬﾝｾﾙ" and the close box close without writing. Creates the Qt
// application when none exists yet. Returns 0.
int RunSettingsDialog(int argc, char** argv, const flurvane::Settings& loaded, const std::string& iniPath);

// The same with the file operations given, and a hook that runs once the
// dialog is built, just before it is shown (tests watch the controls there).
int RunSettingsDialogWith(int argc, char** argv, const flurvane::Settings& loaded, const std::string& iniPath,
                          flurvane::SettingsFileSystem& files, const std::function<void(QDialog&)>& beforeShow);
