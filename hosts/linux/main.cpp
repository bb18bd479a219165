// flurvane: the screensaver on Linux, with the screensaver command lines
// (/s, /c, /p <window>, an empty command line) and the Linux conventions
// --help, -h and --version. Those two answer before any display is opened,
// so they work anywhere; a command line nothing answers to ends at once,
// without a window, and says so on stderr. Everything else goes to a
// display back end.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command_line.h"
#include "linux_launch.h"
#include "posix_file_system.h"
#ifdef FLURVANE_HAVE_WAYLAND
#include "wayland_entry.h"
#endif
#ifdef FLURVANE_HAVE_X11
#include "x11_entry.h"
#endif

#ifdef FLURVANE_HAVE_QT_DIALOG
#include "settings_dialog.h"
#endif

int main(int argc, char** argv) {
    using namespace flurvane;
    const LinuxCommandLine line = ReadLinuxCommandLine(argc, argv);
    PosixFileSystem files;
    const auto iniPath = [&] { return PosixIniPath(ProgramDirectory(argv[0]), files); };
    switch (line.Command) {
    case LinuxCommand::Help:
        std::fputs(LinuxUsage(iniPath()).c_str(), stdout);
        return 0;
    case LinuxCommand::Version:
        std::printf("flurvane %s\n", FLURVANE_VERSION);
        return 0;
    case LinuxCommand::Unknown:
        std::fprintf(stderr, "flurvane: unknown command line '%s' (try flurvane --help)\n", line.Text.c_str());
        return 2;
    case LinuxCommand::Run:
        break;
    }

    LinuxLaunch launch;
    launch.Decision = line.Decision;
    launch.PreviewWindow = line.PreviewWindow;
    launch.Argc = argc;
    launch.Argv = argv;
    if (line.Decision.LoadSettings) launch.IniPath = iniPath();
#ifdef FLURVANE_HAVE_QT_DIALOG
    launch.RunDialog = &RunSettingsDialog;
#endif

    // The display back end: Wayland when WAYLAND_DISPLAY names a compositor
    // that answers, unless FLURVANE_BACKEND=x11 asks for X11; X11 otherwise.
    const char* backend = std::getenv("FLURVANE_BACKEND");
    const bool forceX11 = backend != nullptr && std::strcmp(backend, "x11") == 0;
    const char* waylandName = std::getenv("WAYLAND_DISPLAY");
    const char* xName = std::getenv("DISPLAY");
#ifdef FLURVANE_HAVE_WAYLAND
    if (!forceX11) {
        if (wl_display* display = wayland::ConnectNamedCompositor()) return wayland::RunWayland(launch, display);
    }
#endif
    // Neither display: one line that names both variables.
    if (!forceX11) {
        std::string words = "flurvane: no display: WAYLAND_DISPLAY ";
        words += waylandName != nullptr && *waylandName != '\0'
                    ? std::string("'") + waylandName + "' names no compositor that answers"
                    : std::string("is not set");
        words += xName != nullptr && *xName != '\0' ? std::string(" and DISPLAY '") + xName + "' cannot be opened"
                                                   : std::string(" and DISPLAY is not set");
        launch.NoDisplayLine = words;
    }
#ifdef FLURVANE_HAVE_X11
    return x11::RunX11(launch);
#else
    std::fprintf(stderr, "%s\n", launch.NoDisplayLine.c_str());
    return 1;
#endif
}
