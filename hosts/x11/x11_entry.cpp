#include "x11_entry.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "base/random.h"
#include "posix_file_system.h"
#include "settings/settings_store.h"
#include "termination.h"
#include "x11_programs.h"
#include "x11_util.h"

namespace flurvane::x11 {

int RunX11(const LinuxLaunch& launch) {
    const LaunchDecision& decision = launch.Decision;

    // The one failure a user is told about: without a display nothing can
    // be shown, not even the refusal of a second instance.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        if (!launch.NoDisplayLine.empty()) {
            std::fprintf(stderr, "%s\n", launch.NoDisplayLine.c_str());
            return 1;
        }
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "flurvane: cannot open the X display%s%s\n",
                     name != nullptr && *name != '\0' ? " " : " (DISPLAY is not set)",
                     name != nullptr && *name != '\0' ? name : "");
        return 1;
    }
    InstallErrorTrap();
    InstallConnectionLossHandler();

    // Single instance: a saver or a settings dialog of this program already
    // on the display, in any process, ends this one at once.
    if (TitledWindowExists(display, {kSaverTitle, kDialogTitle})) {
        XCloseDisplay(display);
        return 0;
    }
    // The title search cannot see a window another process is about to
    // make: the saver and the dialog also claim the instance selections,
    // atomically, and a held claim ends this process like a title does. The
    // claim is given up when the process ends and its connection closes.
    const bool claims = decision.Mode == LaunchMode::Saver || decision.Mode == LaunchMode::Settings;
    if (claims ? ClaimInstance(display) == None : InstanceClaimed(display)) {
        XCloseDisplay(display);
        return 0;
    }

    // The saver and the preview end cleanly on SIGTERM, SIGINT and SIGHUP;
    // the dialog keeps the default actions.
    if (decision.Mode == LaunchMode::Preview || decision.Mode == LaunchMode::Saver) InstallTerminationHandlers();

    if (decision.Mode == LaunchMode::Preview) {
        const int status =
            launch.PreviewWindow != 0 ? RunPreviewWindow(display, static_cast<Window>(launch.PreviewWindow)) : 0;
        XCloseDisplay(display);
        return status;
    }

    Settings settings{};
    PosixFileSystem files;
    if (decision.LoadSettings) LoadSettings(settings, files, launch.IniPath);

    int status = 0;
    switch (decision.Mode) {
    case LaunchMode::Saver: {
        Random random;
        status = RunSaverWindow(display, random, settings, decision.RunMode);
        break;
    }
    case LaunchMode::Settings:
        // This connection stays open while the dialog runs on its own: on a
        // server with no other client, closing it first would reset the
        // server before the dialog could connect.
        if (launch.RunDialog != nullptr) status = launch.RunDialog(launch.Argc, launch.Argv, settings, launch.IniPath);
        break;
    case LaunchMode::PasswordChange:  // no 95/98 password services here
    case LaunchMode::Preview:
    case LaunchMode::End:
        break;
    }
    XCloseDisplay(display);
    return status;
}

}  // namespace flurvane::x11
