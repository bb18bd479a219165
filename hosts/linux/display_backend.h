#pragma once
// A display back end of the Linux program flurvane: what differs between
// X11 and Wayland, behind one small interface. The program's start
// (linux_start.h) walks a table of back ends, connects through the first
// that answers, decides the single instance, loads the settings and runs the
// mode on the connection; each back end only connects, claims and runs.

#include <memory>
#include <string>
#include <string_view>

#include "linux_launch.h"
#include "saver/saver_run.h"
#include "settings/monitor_mode.h"
#include "settings/settings.h"

namespace flurvane {

// The programs of one instance never run twice on one display. `Name`
// tells instances apart (kMainInstance: the saver and the settings dialog,
// which exclude each other); `Take`: claim it for as long as the process
// runs, or only look whether another process holds it.
struct InstanceRule {
    std::string_view Name;
    bool Take = false;
};

inline constexpr std::string_view kMainInstance = "flurvane";
// The lock screen and the wallpaper: one of each per display, apart from
// the saver and the dialog and from each other.
inline constexpr std::string_view kLockInstance = "lock";
inline constexpr std::string_view kWallpaperInstance = "wallpaper";

enum class InstanceVerdict {
    Free,       // nobody else holds it (and, with Take, this process does now)
    Held,       // another process holds it: this one must not run
    Unguarded,  // it cannot be claimed on this display; `Why` says why
};

struct InstanceClaim {
    InstanceVerdict Verdict = InstanceVerdict::Free;
    std::string Why;  // Unguarded: the reason, for one line on stderr
};

// One open connection to a display, closed when it is destroyed.
class DisplaySession {
public:
    virtual ~DisplaySession() = default;

    // The single-instance test (and claim) for `rule` on this display.
    virtual InstanceClaim Claim(const InstanceRule& rule) = 0;

    // The saver on every screen or output; `runMode` as the decision's.
    virtual int RunSaver(const Settings& settings, bool runMode, const SaverRunOptions& options) = 0;
    // The saver as the session's lock screen or as the desktop's background
    // (`role` is not Saver); where the display cannot, one line and 1.
    virtual int RunRole(LinuxRole role, const Settings& settings, const SaverRunOptions& options, bool daemonize);
    // The still preview in the foreign window `window` (non-zero).
    virtual int RunPreview(unsigned long window) = 0;
    // Called just before the settings dialog runs in this process, so the
    // toolkit finds the display it should use.
    virtual void PrepareDialog() {}

    // How the saver and the roles use several monitors: the settings file's
    // choice, or --monitors for this run. The start sets it before it runs
    // the saver or a role; the runs read it.
    void UseMonitors(MonitorMode monitors) { monitors_ = monitors; }
    MonitorMode Monitors() const { return monitors_; }
    // The launch record this session runs, the command line's option
    // values (Launch().Options) among it: set by the start before any Run
    // call, and kept by the caller for the session's life.
    void SetLaunch(const LinuxLaunch& launch) { launch_ = &launch; }
    const LinuxLaunch& Launch() const { return launch_ != nullptr ? *launch_ : kNoLaunch; }

private:
    static inline const LinuxLaunch kNoLaunch{};
    const LinuxLaunch* launch_ = nullptr;
    MonitorMode monitors_ = kDefaultMonitorMode;
};

struct DisplayBackend {
    // FLURVANE_BACKEND's value that picks it.
    std::string_view Name;
    // What it connects to, for the line when a named one cannot:
    // "Wayland compositor", "X display".
    std::string_view Kind;
    // The connection, or null when no display of this kind answers.
    std::unique_ptr<DisplaySession> (*Connect)();
    // Why Connect gave null, naming the environment variable:
    // "DISPLAY ':97' cannot be opened", "DISPLAY is not set".
    std::string (*Unreachable)();
};

}  // namespace flurvane
