// flurvane-xss: the animation for XScreenSaver and xsecurelock, drawn into
// the window the daemon gives it.
//
//   flurvane-xss --root             XSCREENSAVER_WINDOW, else the root window
//   flurvane-xss -root              the same, with flurvane's own settings (xsecurelock)
//   flurvane-xss --window-id ID     window ID, decimal or 0x hexadecimal
//   flurvane-xss                    XSCREENSAVER_WINDOW, flurvane's own settings
//
// plus the nine settings as options (xss_options.h says which source of
// settings wins). It leaves input and locking to the daemon and exits on
// SIGTERM or when its window goes away.

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/random.h"
#include "command_line.h"
#include "error_trap.h"
#include "posix_file_system.h"
#include "settings/settings_store.h"
#include "termination.h"
#include "x11_programs.h"
#include "linux_options.h"
#include "xss_options.h"

namespace {

void PrintUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: flurvane-xss [--root | -root | --window-id ID] [settings]\n"
                 "Options (one dash or two, as --name=value or --name value):\n%s"
                 "Without options it draws in $XSCREENSAVER_WINDOW.\n"
                 "With --root (as XScreenSaver starts it), --window-id or any setting option the\n"
                 "settings are the options' (defaults for the rest); with -root alone or no\n"
                 "options, flurvane's own, as 'flurvane /c' saves them.\n",
                 flurvane::OptionUsage(flurvane::kXssOptionsProgram).c_str());
}

// The folder of the flurvane program whose INI file this one shares: beside
// this program when it is there (a build tree), else the installed one.
std::string FlurvaneDirectory(const char* argv0) {
    const std::string own = flurvane::ProgramDirectory(argv0);
    if (access((own + "/flurvane").c_str(), X_OK) == 0) return own;
#ifdef FLURVANE_INSTALL_BINDIR
    return FLURVANE_INSTALL_BINDIR;
#else
    return own;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    using namespace flurvane;
    const OptionReading reading = ReadLinuxOptions(kXssOptionsProgram, argc, argv);
    const LinuxOptions& args = reading.Options;
    // A usage error is one line and status 2, as in flurvane and
    // flurvane-render.
    if (!reading.Error.empty()) {
        std::fprintf(stderr, "flurvane-xss: %s (try --help)\n", reading.Error.c_str());
        return 2;
    }
    if (args.Help) {
        PrintUsage(stdout);
        return 0;
    }
    if (args.Version) {
        std::printf("flurvane-xss %s\n", FLURVANE_VERSION);
        return 0;
    }
    // The monitor mode follows the settings: started by XScreenSaver, its
    // menu's --monitors (none for its default, each); started bare, as
    // xsecurelock does, flurvane's own ([Display] in its file). A
    // --monitors given either way wins.
    Settings settings = args.FromOptions;
    MonitorMode monitors = kDefaultMonitorMode;
    {
        PosixFileSystem files;
        Settings fromFile;
        MonitorMode fileMonitors = kDefaultMonitorMode;
        LoadSettings(fromFile, fileMonitors, files, PosixIniPath(FlurvaneDirectory(argv[0]), files));
        if (!args.SettingsFromOptions) {
            settings = fromFile;
            monitors = fileMonitors;
        }
    }
    monitors = args.Monitors.value_or(monitors);
    if (args.ShowSettings) {
        std::fputs(DescribeXssSettings(settings).c_str(), stdout);
        return 0;
    }

    x11::InstallTerminationHandlers();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "flurvane-xss: cannot open the X display\n");
        return 1;
    }
    x11::InstallErrorTrap();
    x11::InstallConnectionLossHandler();

    unsigned long target = 0;
    const char* fromDaemon = std::getenv("XSCREENSAVER_WINDOW");
    const bool haveDaemonWindow = fromDaemon != nullptr && *fromDaemon != '\0';
    if (!args.WindowId.empty()) {
        if (!ParseWindowId(args.WindowId, target)) {
            std::fprintf(stderr, "flurvane-xss: '%s' is not a window id (try --help)\n", args.WindowId.c_str());
            XCloseDisplay(display);
            return 2;
        }
    } else if (haveDaemonWindow) {
        if (!ParseWindowId(fromDaemon, target)) {
            std::fprintf(stderr, "flurvane-xss: XSCREENSAVER_WINDOW '%s' is not a window id\n", fromDaemon);
            XCloseDisplay(display);
            return 1;
        }
    } else if (args.Root) {
        target = DefaultRootWindow(display);
    } else {
        std::fputs("flurvane-xss: no window to draw in: give --root or --window-id ID, or set XSCREENSAVER_WINDOW "
                   "(try --help)\n",
                   stderr);
        XCloseDisplay(display);
        return 2;
    }

    // A window that is not there is the caller's mistake (a stale id, a
    // daemon that already tore its window down): say which id, so the
    // locker's log shows it, and fail.
    XWindowAttributes attributes{};
    x11::TrapErrors(display);
    if (XGetWindowAttributes(display, static_cast<Window>(target), &attributes) == 0 || x11::TrapErrors(display)) {
        std::fprintf(stderr, "flurvane-xss: window 0x%lx does not exist\n", target);
        XCloseDisplay(display);
        return 1;
    }

    Random random;
    const int status = x11::RunInForeignWindow(display, random, settings, static_cast<Window>(target), monitors);
    XCloseDisplay(display);
    return status;
}
