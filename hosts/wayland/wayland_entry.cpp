#include "wayland_entry.h"

#include <cstdio>
#include <cstdlib>

#include "instance_lock.h"
#include "posix_file_system.h"
#include "settings/settings_store.h"
#include "termination_signals.h"
#include "test_aids.h"
#include "wayland_saver.h"

namespace flurvane::wayland {
namespace {

const char* NonEmpty(const char* value) { return value != nullptr && *value != '\0' ? value : nullptr; }

}  // namespace

wl_display* ConnectNamedCompositor() {
    const char* name = NonEmpty(std::getenv("WAYLAND_DISPLAY"));
    if (name == nullptr) return nullptr;
    // A socket name means a socket in the runtime folder; without one there
    // is nothing to reach (and libwayland would complain on stderr).
    if (name[0] != '/' && NonEmpty(std::getenv("XDG_RUNTIME_DIR")) == nullptr) return nullptr;
    return wl_display_connect(name);
}

int RunWayland(const LinuxLaunch& launch, wl_display* display) {
    const LaunchDecision& decision = launch.Decision;
    const bool saver = decision.Mode == LaunchMode::Saver;
    const bool dialog = decision.Mode == LaunchMode::Settings;
    if (!saver && !dialog) {
        // "/p": no window ids to draw into here, as for an id that names no
        // window; "/a" and the rest: nothing to do.
        wl_display_disconnect(display);
        return 0;
    }

    // One saver or dialog per display, held until this process ends.
    InstanceLock lock;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string lockPath =
        InstanceLockPath(runtime != nullptr ? runtime : "", NonEmpty(std::getenv("WAYLAND_DISPLAY")) != nullptr
                                                                ? std::getenv("WAYLAND_DISPLAY")
                                                                : "");
    if (lock.Take(lockPath) == LockState::Held) {
        wl_display_disconnect(display);
        return 0;
    }

    Settings settings{};
    PosixFileSystem files;
    if (decision.LoadSettings) LoadSettings(settings, files, launch.IniPath);

    if (dialog) {
        wl_display_disconnect(display);
        if (launch.RunDialog == nullptr) return 0;
        // Through Xwayland where there is one: there the dialog centres
        // itself and zooms with override-redirect outlines, which Wayland
        // does not let a client place. Natively otherwise.
        setenv("QT_QPA_PLATFORM", NonEmpty(std::getenv("DISPLAY")) != nullptr ? "xcb" : "wayland", 0);
        return launch.RunDialog(launch.Argc, launch.Argv, settings, launch.IniPath);
    }

    InstallTerminationHandlers();
    SaverLaunch saverLaunch;
    saverLaunch.Config = settings;
    saverLaunch.RunMode = decision.RunMode;
    const TestAids aids = ReadTestAidsFromEnvironment();
    saverLaunch.FixedTimeStep = aids.TimeStep;
    saverLaunch.Options.HoldFrame = aids.HoldFrame;
    int status = 0;
    {
        WaylandSaver program(display, saverLaunch);
        status = program.Run();
    }
    wl_display_disconnect(display);
    return status;
}

}  // namespace flurvane::wayland
