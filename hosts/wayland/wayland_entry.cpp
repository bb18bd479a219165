#include "wayland_entry.h"

#include <wayland-client.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "error_line.h"
#include "instance_lock.h"
#include "termination_signals.h"
#include "wayland_saver.h"

namespace flurvane::wayland {
namespace {

const char* NonEmpty(const char* value) { return value != nullptr && *value != '\0' ? value : nullptr; }

// The lock of `instance` (empty: the main one) for the display the
// environment names.
LockPlace LockPlaceFor(std::string_view instance) {
    const char* runtime = NonEmpty(std::getenv("XDG_RUNTIME_DIR"));
    const char* name = NonEmpty(std::getenv("WAYLAND_DISPLAY"));
    return DisplayLockPath(runtime != nullptr ? runtime : "", name != nullptr ? name : "", instance);
}

std::string MainLockPath() { return LockPlaceFor({}).Path; }

// Once the session is locked, a saver of ours that runs on the display (as
// swayidle starts /s before the lock) ends: hidden under the lock, it must
// not greet the user after the unlock. Its instance lock's record names
// it; a dialog there keeps running (its changes are the user's).
void EndSaverBeside() {
    const std::string record = HeldRecord(MainLockPath());
    long pid = 0;
    char what[16] = {};
    if (std::sscanf(record.c_str(), "%ld %15s", &pid, what) != 2 || pid <= 1 || std::strcmp(what, "saver") != 0)
        return;
    if (pid == getpid()) return;
    kill(static_cast<pid_t>(pid), SIGTERM);
}

class WaylandSession final : public DisplaySession {
public:
    WaylandSession(wl_display* display, bool shellClient) : display_(display), shellClient_(shellClient) {}
    ~WaylandSession() override { Disconnect(); }
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

    InstanceClaim Claim(const InstanceRule& rule) override {
        const LockPlace place = LockPlaceFor(rule.Name == kMainInstance ? std::string_view() : rule.Name);
        if (place.Path.empty()) return {rule.Take ? InstanceVerdict::Unguarded : InstanceVerdict::Free, place.Problem};
        // A look without a claim takes the lock and lets it go at once.
        InstanceLock look;
        InstanceLock& lock = rule.Take ? lock_ : look;
        switch (lock.Take(place.Path)) {
        case LockState::Taken:
            return {InstanceVerdict::Free, {}};
        case LockState::Held:
            return {InstanceVerdict::Held, {}};
        case LockState::Unavailable:
            break;
        }
        // A look that cannot look has nothing to refuse or to say.
        return {rule.Take ? InstanceVerdict::Unguarded : InstanceVerdict::Free, lock.Problem()};
    }

    int RunSaver(const Settings& settings, bool runMode, const SaverRunOptions& options) override {
        // Who holds the lock, for a lock screen that must end this saver.
        lock_.Record(std::to_string(getpid()) + " saver\n");
        return RunProgram(LaunchFor(settings, runMode, options));
    }

    int RunRole(LinuxRole role, const Settings& settings, const SaverRunOptions& options, bool daemonize) override {
        SaverLaunch launch = LaunchFor(settings, true, options);
        launch.Role = role;
        launch.Daemonize = daemonize;
        launch.OnLocked = [] { EndSaverBeside(); };
        launch.ShellClient = shellClient_;
        return RunProgram(launch);
    }

    // "/p": no window ids to draw into here; it ends as for an id that names
    // no window.
    int RunPreview(unsigned long) override {
        SayError("no preview on Wayland: it has no windows of other programs to draw into");
        return 0;
    }

    // Through Xwayland where there is one: there the dialog centres itself
    // and zooms with override-redirect outlines, which Wayland does not let
    // a client place. Natively otherwise.
    void PrepareDialog() override {
        Disconnect();
        // A list, so that a DISPLAY naming no X server falls back to the
        // compositor instead of ending the dialog.
        setenv("QT_QPA_PLATFORM", NonEmpty(std::getenv("DISPLAY")) != nullptr ? "xcb;wayland" : "wayland", 0);
    }

private:
    // What every program of this display starts from: the settings, the
    // options of the command line and the monitors' rule.
    SaverLaunch LaunchFor(const Settings& settings, bool runMode, const SaverRunOptions& options) const {
        SaverLaunch launch;
        launch.Config = settings;
        launch.RunMode = runMode;
        launch.Options = options;
        launch.OnBattery = Launch().Options.OnBattery;
        launch.Monitors = Monitors();
        launch.PrimaryOutput = Launch().Options.Output;
        return launch;
    }

    int RunProgram(const SaverLaunch& launch) {
        InstallTerminationHandlers();
        WaylandSaver program(display_, launch);
        return program.Run();
    }

    void Disconnect() {
        if (display_ != nullptr) wl_display_disconnect(display_);
        display_ = nullptr;
    }

    wl_display* display_;
    bool shellClient_;
    // One saver or dialog per display, held until this process ends.
    InstanceLock lock_;
};

std::unique_ptr<DisplaySession> Connect() {
    const char* name = NonEmpty(std::getenv("WAYLAND_DISPLAY"));
    if (name == nullptr) return nullptr;
    // A socket name means a socket in the runtime folder; without one there
    // is nothing to reach (and libwayland would complain on stderr).
    if (name[0] != '/' && NonEmpty(std::getenv("XDG_RUNTIME_DIR")) == nullptr) return nullptr;
    // A connection handed over by the compositor's own shell (WAYLAND_SOCKET,
    // which libwayland takes in place of the name and then unsets).
    const bool shellClient = NonEmpty(std::getenv("WAYLAND_SOCKET")) != nullptr;
    wl_display* display = wl_display_connect(name);
    if (display == nullptr) return nullptr;
    return std::make_unique<WaylandSession>(display, shellClient);
}

std::string Unreachable() {
    const char* name = NonEmpty(std::getenv("WAYLAND_DISPLAY"));
    if (name == nullptr) return "WAYLAND_DISPLAY is not set";
    return std::string("WAYLAND_DISPLAY '") + name + "' names no compositor that answers";
}

}  // namespace

const DisplayBackend kBackend{"wayland", "Wayland compositor", &Connect, &Unreachable};

}  // namespace flurvane::wayland
