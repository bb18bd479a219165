#include "x11_entry.h"

#include <X11/Xlib.h>

#include <cstdlib>

#include "base/random.h"
#include "termination.h"
#include "x11_programs.h"
#include "error_trap.h"
#include "instance_selection.h"
#include "window_loop.h"
#include "x11_titles.h"

namespace flurvane::x11 {
namespace {

class X11Session final : public DisplaySession {
public:
    explicit X11Session(Display* display) : display_(display) {
        InstallErrorTrap();
        InstallConnectionLossHandler();
    }
    // The connection stays open while the dialog runs on its own: on a
    // server with no other client, closing it first would reset the server
    // before the dialog could connect.
    ~X11Session() override { XCloseDisplay(display_); }
    X11Session(const X11Session&) = delete;
    X11Session& operator=(const X11Session&) = delete;

    InstanceClaim Claim(const InstanceRule& rule) override {
        // A saver or a settings dialog of this program already on the
        // display, in any process, holds the main instance.
        const bool main = rule.Name == kMainInstance;
        if (main && TitledWindowExists(display_, {kSaverTitle, kDialogTitle})) return {InstanceVerdict::Held, {}};
        // The title search cannot see a window another process is about to
        // make: the selections are claimed atomically, and given up when the
        // process ends and its connection closes.
        const bool held =
            rule.Take ? ClaimInstance(display_, rule.Name) == None : InstanceClaimed(display_, rule.Name);
        return {held ? InstanceVerdict::Held : InstanceVerdict::Free, {}};
    }

    int RunSaver(const Settings& settings, bool runMode, const SaverRunOptions& options) override {
        InstallTerminationHandlers();
        UseBatteryRule(Launch().Options.OnBattery);
        Random random;
        return RunSaverWindow(display_, random, settings, runMode, options, Monitors());
    }

    // --wallpaper; --lock has no X11 form (the session is locked by
    // XScreenSaver or xsecurelock there, which run flurvane-xss).
    int RunRole(LinuxRole role, const Settings& settings, const SaverRunOptions& options, bool daemonize) override {
        if (role != LinuxRole::Wallpaper) return DisplaySession::RunRole(role, settings, options, daemonize);
        InstallTerminationHandlers();
        UseBatteryRule(Launch().Options.OnBattery);
        Random random;
        return RunWallpaperWindow(display_, random, settings, options, Monitors());
    }

    int RunPreview(unsigned long window) override {
        InstallTerminationHandlers();
        return RunPreviewWindow(display_, static_cast<Window>(window));
    }

private:
    Display* display_;
};

std::unique_ptr<DisplaySession> Connect() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return nullptr;
    return std::make_unique<X11Session>(display);
}

std::string Unreachable() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return "DISPLAY is not set";
    return std::string("DISPLAY '") + name + "' cannot be opened";
}

}  // namespace

const DisplayBackend kBackend{"x11", "X display", &Connect, &Unreachable};

}  // namespace flurvane::x11
