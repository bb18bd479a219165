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
#include "error_line.h"
#include "error_trap.h"
#include "posix_file_system.h"
#include "settings/settings_store.h"
#include "termination.h"
#include "window_loop.h"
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

// The window to draw in (--window-id, else XSCREENSAVER_WINDOW, else the
// root with --root), checked to exist. -1 to go on, else the exit status
// after one line on stderr.
int ChooseWindow(const flurvane::LinuxOptions& args, Display* display, unsigned long& target) {
    using flurvane::ParseWindowId;
    using flurvane::SayError;
    const char* fromDaemon = std::getenv("XSCREENSAVER_WINDOW");
    const bool haveDaemonWindow = fromDaemon != nullptr && *fromDaemon != '\0';
    if (!args.WindowId.empty()) {
        if (!ParseWindowId(args.WindowId, target)) {
            SayError("'" + args.WindowId + "' is not a window id (try --help)");
            return 2;
        }
    } else if (haveDaemonWindow) {
        if (!ParseWindowId(fromDaemon, target)) {
            SayError(std::string("XSCREENSAVER_WINDOW '") + fromDaemon + "' is not a window id");
            return 1;
        }
    } else if (args.Root) {
        target = DefaultRootWindow(display);
    } else {
        SayError("no window to draw in: give --root or --window-id ID, or set XSCREENSAVER_WINDOW (try --help)");
        return 2;
    }
    // A window that is not there is the caller's mistake (a stale id, a
    // daemon that already tore its window down): say which id, so the
    // locker's log shows it, and fail.
    XWindowAttributes attributes{};
    flurvane::x11::TrapErrors(display);
    if (XGetWindowAttributes(display, static_cast<Window>(target), &attributes) == 0 ||
        flurvane::x11::TrapErrors(display)) {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", target);
        SayError(std::string("window ") + id + " does not exist");
        return 1;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace flurvane;
    SetProgramName("flurvane-xss");
    const OptionReading reading = ReadLinuxOptions(kXssOptionsProgram, argc, argv);
    const LinuxOptions& args = reading.Options;
    // A usage error is one line and status 2, as in flurvane and
    // flurvane-render.
    if (!reading.Error.empty()) {
        SayError(reading.Error + " (try --help)");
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
        SayError("cannot open the X display");
        return 1;
    }
    x11::InstallErrorTrap();
    x11::InstallConnectionLossHandler();

    unsigned long target = 0;
    if (const int status = ChooseWindow(args, display, target); status >= 0) {
        XCloseDisplay(display);
        return status;
    }

    Random random;
    x11::UseBatteryRule(args.OnBattery);
    const int status =
        x11::RunInForeignWindow(display, random, settings, static_cast<Window>(target), monitors, args.Fps);
    XCloseDisplay(display);
    return status;
}
