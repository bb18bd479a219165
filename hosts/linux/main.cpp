// flurvane: the screensaver on Linux, with the screensaver command lines
// (/s, /c, /p <window>, an empty command line) and the options of the
// option table (linux_options.h), --help, -h and --version among them.
// Those two answer before any display is opened, so they work anywhere; a
// bad option or a command line nothing answers to ends at once, without a
// window, and says so in one line on stderr. Everything else goes to the
// first display back end of the table that answers (linux_start.h).

#include <cstdio>

#include "command_line.h"
#include "error_line.h"
#include "linux_launch.h"
#include "linux_start.h"
#include "posix_file_system.h"
#ifdef FLURVANE_HAVE_WAYLAND
#include "wayland_entry.h"
#endif
#ifdef FLURVANE_HAVE_LOCK
#include "lock_start.h"
#endif
#ifdef FLURVANE_HAVE_X11
#include "x11_entry.h"
#endif

#include "settings_program.h"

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
        SayError(line.Error + " (try flurvane --help)");
        return 2;
    case LinuxCommand::Run:
        break;
    }

#ifdef FLURVANE_HAVE_LOCK
    // The lock's password check is made first, while this process holds no
    // descriptor but its standard streams; a lock that could not keep
    // working refuses here, before anything asks the compositor.
    if (line.Options.Role == LinuxRole::Lock) {
        lock::LockOptions options;
        options.Daemonize = line.Options.Daemonize;
        options.GraceSeconds = line.Options.GraceSeconds;
        options.Fingerprint = line.Options.Fingerprint;
        options.Clock = line.Options.Clock;
        options.CheckTimeoutSeconds = line.Options.CheckTimeoutSeconds;
        if (const int status = lock::PrepareLock(options); status >= 0) return status;
    }
#endif

    LinuxLaunch launch;
    launch.Decision = line.Decision;
    launch.Options = line.Options;
    launch.PreviewWindow = line.PreviewWindow;
    launch.Argc = argc;
    launch.Argv = argv;
    if (line.Decision.LoadSettings) launch.IniPath = iniPath();
#ifdef FLURVANE_HAVE_QT_DIALOG
    launch.RunDialog = &RunSettingsProgram;
#endif

    // The display back ends, in the order they are tried: Wayland when
    // WAYLAND_DISPLAY names a compositor that answers, X11 otherwise.
    static const DisplayBackend kBackends[] = {
#ifdef FLURVANE_HAVE_WAYLAND
        wayland::kBackend,
#endif
#ifdef FLURVANE_HAVE_X11
        x11::kBackend,
#endif
    };
    return StartOnDisplay(launch, kBackends, ProcessEnvironment());
}
