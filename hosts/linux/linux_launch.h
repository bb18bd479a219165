#pragma once
// What the Linux program's entry (hosts/linux/main.cpp) hands to its start
// on a display (linux_start.h) once it has read the command line.

#include <string>

#include "linux_options.h"
#include "settings/settings.h"
#include "startup/launch.h"

namespace flurvane {

// The settings dialog of the build (Qt), or null when built without one.
using SettingsDialogRunner = int (*)(int argc, char** argv, const Settings& loaded, const std::string& iniPath);

struct LinuxLaunch {
    LaunchDecision Decision;
    // The options' values (linux_options.h): the role, --daemonize, and
    // whatever the table's rows read.
    LinuxOptions Options;
    // "/p": the window the preview goes into, read as an X window id
    // (decimal or 0x hexadecimal); 0 when the command line names none.
    unsigned long PreviewWindow = 0;
    // The settings file this program loads and the dialog saves.
    std::string IniPath;
    SettingsDialogRunner RunDialog = nullptr;
    // The program's own arguments, for the dialog's toolkit.
    int Argc = 0;
    char** Argv = nullptr;
};

}  // namespace flurvane
