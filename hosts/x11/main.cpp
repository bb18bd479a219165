// flurvane: the screensaver on Linux/X11, with the screensaver command
// lines: /s runs it full screen (cursor hidden), no arguments run it with
// the cursor visible, /p <id> shows the still preview inside window <id>,
// /c opens the settings dialog; anything else ends at once.

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/random.h"
#include "posix_file_system.h"
#include "settings/settings_store.h"
#include "startup/launch.h"
#include "termination.h"
#include "x11_programs.h"
#include "x11_util.h"

#ifdef FLURVANE_HAVE_QT_DIALOG
#include "settings_dialog.h"
#endif

int main(int argc, char** argv) {
    using namespace flurvane;
    const LaunchDecision decision = DecideLaunch(JoinArguments(argc, argv));

    // The one failure a user is told about: without a display nothing can
    // be shown, not even the refusal of a second instance.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "flurvane: cannot open the X display%s%s\n",
                     name != nullptr && *name != '\0' ? " " : " (DISPLAY is not set)",
                     name != nullptr && *name != '\0' ? name : "");
        return 1;
    }
    x11::InstallErrorTrap();
    x11::InstallConnectionLossHandler();

    // Single instance: a saver or a settings dialog of this program already
    // on the display, in any process, ends this one at once.
    if (x11::TitledWindowExists(display, {x11::kSaverTitle, x11::kDialogTitle})) {
        XCloseDisplay(display);
        return 0;
    }

    // The saver and the preview end cleanly on SIGTERM, SIGINT and SIGHUP;
    // the dialog keeps the default actions.
    if (decision.Mode == LaunchMode::Preview || decision.Mode == LaunchMode::Saver)
        x11::InstallTerminationHandlers();

    if (decision.Mode == LaunchMode::Preview) {
        // X window ids are positive; 0 or a negative number names no window.
        const std::int32_t host = decision.Handle.value_or(0);
        const int status =
            host > 0 ? x11::RunPreviewWindow(display, static_cast<Window>(host)) : 0;
        XCloseDisplay(display);
        return status;
    }

    Settings settings{};
    PosixFileSystem files;
    const std::string iniPath = PosixIniPath(ProgramDirectory(argv[0]), files);
    if (decision.LoadSettings) LoadSettings(settings, files, iniPath);

    int status = 0;
    switch (decision.Mode) {
    case LaunchMode::Saver: {
        Random random;
        status = x11::RunSaverWindow(display, random, settings, decision.RunMode);
        break;
    }
    case LaunchMode::Settings:
        // This connection stays open while the dialog runs on its own: on a
        // server with no other client, closing it first would reset the
        // server before the dialog could connect.
#ifdef FLURVANE_HAVE_QT_DIALOG
        status = RunSettingsDialog(argc, argv, settings, iniPath);
#endif
        break;
    case LaunchMode::PasswordChange:  // no 95/98 password services here
    case LaunchMode::Preview:
    case LaunchMode::End:
        break;
    }
    if (display != nullptr) XCloseDisplay(display);
    return status;
}
