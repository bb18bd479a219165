// flurvane-settings: the settings dialog as a program of its own, started
// by `flurvane /c` (hosts/linux/settings_program.h) once that has claimed
// the single instance. Keeping Qt here means the saver, the lock screen and
// the wallpaper load no toolkit they never show.
//
//   flurvane-settings INI
//
// INI is the settings file that flurvane chose; the dialog loads it and
// saves to it. argv[0] reaches Qt as the application's name, so flurvane
// hands down its own and the dialog's window class stays "flurvane".

#include <cstdio>
#include <string>

#include "posix_file_system.h"
#include "settings/settings_store.h"
#include "settings_dialog.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fputs("usage: flurvane-settings INI (started by flurvane /c)\n", stderr);
        return 2;
    }
    const std::string iniPath = argv[1];
    flurvane::Settings settings{};
    flurvane::PosixFileSystem files;
    flurvane::LoadSettings(settings, files, iniPath);
    return RunSettingsDialog(1, argv, settings, iniPath);
}
