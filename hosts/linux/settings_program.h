#pragma once
// The settings dialog's own program, flurvane-settings (hosts/qt), started
// by `flurvane /c`. flurvane itself links no toolkit: the dialog runs in a
// child process while this one keeps the display connection and the single
// instance it claimed, and ends with the dialog's status.

#include <string>

#include "settings/settings.h"

namespace flurvane {

// Where flurvane-settings is: beside this program's own file (read from
// /proc/self/exe, so a copy of a build runs that build's dialog), else the
// path fixed when the program was built (its install place). Never looked up
// through PATH. Empty when neither is an executable file.
std::string SettingsProgramPath(const std::string& fixedPath);

// Runs flurvane-settings on `iniPath` (fork and execv) and waits for it.
// Its status is returned; a dialog that cannot be started is one line on
// stderr and status 1. `loaded` is not passed on: the dialog reads the same
// file itself.
int RunSettingsProgram(int argc, char** argv, const Settings& loaded, const std::string& iniPath);

}  // namespace flurvane
