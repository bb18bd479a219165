#pragma once
// What the Wayland saver's outputs are for: its role, one object chosen once
// when the program starts, from the command line's LinuxRole.
//
// The loop (wayland_saver.cpp) runs the outputs the same way in every role
// and asks the role for what differs: the globals it binds for itself, the
// seats' keyboards, each output's surface role, whether input, a missing
// output or a termination signal ends it, what else the loop waits on, the
// work after each wait, and what is drawn over a frame. Three roles:
//
//   saver      "/s" and the empty command line: an overlay layer surface
//              (or a full-screen xdg_toplevel) that the exit rules end;
//   wallpaper  --wallpaper: the background layer, which input never ends
//              (or, for a desktop shell that started it, windows titled
//              for their outputs that the shell shows as the background);
//   lock       --lock: the session locked, a password ends it
//              (lock/session_lock_role.h; left out of builds without the
//              lock screen).

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "linux_launch.h"
#include "lock/prompt_overlay.h"
#include "saver/frame_changes.h"
#include "saver/frame_pacer.h"
#include "saver/saver_run.h"
#include "settings/monitor_mode.h"
#include "settings/settings.h"
#include "surface_role.h"

struct zwlr_layer_shell_v1;
struct xdg_wm_base;
struct zxdg_output_manager_v1;
struct wp_viewporter;
struct wp_fractional_scale_manager_v1;

namespace flurvane::wayland {

// The status of a program whose compositor connection was lost (the
// compositor ended, or dropped this client): never 0, so a lock that lost
// its compositor is never taken for an unlock.
inline constexpr int kConnectionLostStatus = 3;

// The compositor's globals the savers use; null where it lacks one.
struct CompositorGlobals {
    wl_compositor* Compositor = nullptr;
    std::uint32_t CompositorVersion = 0;
    wl_shm* Shm = nullptr;
    zwlr_layer_shell_v1* LayerShell = nullptr;
    xdg_wm_base* WmBase = nullptr;
    zxdg_output_manager_v1* OutputManager = nullptr;
    wp_viewporter* Viewporter = nullptr;
    wp_fractional_scale_manager_v1* FractionalScale = nullptr;

    // A surface can be made and shown: a compositor, shared memory and a
    // shell to give the surface a role.
    bool CanShow() const {
        return Compositor != nullptr && Shm != nullptr && (LayerShell != nullptr || WmBase != nullptr);
    }
};

// How the savers start: the mode and what the test aids ask for.
struct SaverLaunch {
    Settings Config{};
    bool RunMode = true;  // "/s": movement ends it and the pointer is hidden
    LinuxRole Role = LinuxRole::Saver;
    // --lock --daemonize: the program forked at its start (lock/lock_start.h);
    // once the session is locked the waiting parent ends with status 0.
    bool Daemonize = false;
    // Started by the desktop shell on a connection of its own
    // (WAYLAND_SOCKET, as GNOME Shell's extension starts it): where there is
    // no layer shell, the wallpaper's windows are the shell's to show.
    bool ShellClient = false;
    // --lock: called once the session is locked (after the fork of
    // --daemonize), to end a saver that runs beside.
    std::function<void()> OnLocked;
    // The options every output's driver starts with; their fixed time step
    // (a test aid) stands in place of the calibration.
    SaverRunOptions Options{};
    // --on-battery: the rate on battery or in the power-saver profile.
    BatteryRule OnBattery = BatteryRule::Half;
    // How the outputs are covered: a saver on each, one across them all, or
    // the primary's (the output named `PrimaryOutput`, else the first one
    // listed) with the others black.
    MonitorMode Monitors = kDefaultMonitorMode;
    std::string PrimaryOutput;
};

// What a role may use; all of it outlives the role. The globals are filled
// in after the role is made, before Begin().
struct RoleContext {
    wl_display* Display;
    const CompositorGlobals& Globals;
    const SaverLaunch& Launch;
    PacerClock& Clock;  // the loop's clock, CLOCK_MONOTONIC nanoseconds
};

class WaylandRole {
public:
    virtual ~WaylandRole() = default;

    // A registry global the role binds for itself (the lock manager): true
    // when it took it.
    virtual bool BindGlobal(wl_registry*, std::uint32_t /*name*/, std::string_view /*interface*/,
                            std::uint32_t /*version*/) {
        return false;
    }
    // The seats beyond their pointers, which the loop keeps for every role:
    // a seat's capabilities (its keyboard may come later) and a seat that
    // goes.
    virtual void SeatCapabilities(wl_seat*, std::uint32_t /*version*/, std::uint32_t /*capabilities*/) {}
    virtual void DropSeat(wl_seat*) {}

    // Once the globals are known, before the loop: a status to end with at
    // once (what the role needs is missing), or nothing to go on.
    virtual std::optional<int> Begin() = 0;
    // The role of an output's surface; null when none can be given yet (the
    // output's next done event tries again).
    virtual std::unique_ptr<SurfaceRole> MakeSurfaceRole(wl_surface* surface, wl_output* output,
                                                         RoleEvents& events) = 0;

    // Pointer movements and clicks go to the exit rules.
    virtual bool InputEnds() const = 0;
    // A configured output may start its saver now (its first start measures
    // the machine's speed, for a while); until then it stays black.
    virtual bool StartsSavers() const { return true; }
    // A pointer movement or click on one of the role's surfaces, whatever
    // InputEnds says (the lock's grace).
    virtual void PointerInput() {}
    // The program ends when its last output goes (false: it waits for the
    // next), and on a termination signal.
    virtual bool EndsWithoutOutputs() const { return true; }
    virtual bool EndsOnSignal() const { return true; }

    // What the loop waits on beside the compositor and the signals: a
    // descriptor (-1 for none) and a time (CLOCK_MONOTONIC nanoseconds,
    // INT64_MAX for none).
    virtual int WakeFd() const { return -1; }
    virtual std::int64_t NextWake() const { return INT64_MAX; }
    // The work after each wait, at the loop's time `now`: a status to end
    // the program with, or nothing to go on.
    virtual std::optional<int> AfterWait(std::int64_t /*now*/) { return std::nullopt; }

    // What goes over the frames on their way to the compositor, for an
    // output of `scale` pixels per surface unit: a picture and its
    // generation, which changes whenever the picture does (the output then
    // presents it at its next frame, whether or not a spark changed, and
    // otherwise composes it only over what it copies). Null for none.
    // `width` x `height`: the output's size in pixels, which the picture
    // never exceeds.
    virtual const lock::OverlayImage* Overlay(double /*scale*/, int /*width*/, int /*height*/,
                                              std::uint32_t& /*generation*/) {
        return nullptr;
    }
    // Whether `output` is covered (a maximized or full-screen window on it,
    // for the wallpaper): its output then draws nothing, and no timer wakes
    // the loop for it.
    virtual bool Covers(wl_output* /*output*/) const { return false; }
    // The generation Overlay would give now, without drawing anything.
    virtual std::uint32_t OverlayGeneration() const { return 0; }

protected:
    WaylandRole() = default;
};

// The role `context.Launch.Role` asks for, from the table of the roles this
// build has; null for one it lacks (the lock screen, built without
// xkbcommon, Pango or PAM).
std::unique_ptr<WaylandRole> MakeWaylandRole(const RoleContext& context);

}  // namespace flurvane::wayland
