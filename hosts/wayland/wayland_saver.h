#pragma once
// The saver on a Wayland compositor: one saver per output, one program.
//
// Each output gets a surface of its own, sized in that output's pixels, with
// its own saver (its own random stream, its own chain) driven by the core's
// SaverRun. Where the compositor offers the wlroots layer shell the surface
// sits on the overlay layer, anchored to every edge, above panels, holding
// the keyboard; elsewhere it is an xdg_toplevel set full screen on that
// output. One calibration serves every output and one set of exit rules the
// whole program: a qualifying movement or a click on any output ends every
// saver. Outputs that come while it runs get their saver; one that goes
// takes only its own saver with it.

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/random.h"
#include "posix_clocks.h"
#include "saver/exit_rules.h"
#include "saver/saver_run.h"
#include "settings/settings.h"
#include "surface_role.h"

struct wl_cursor_theme;
struct zwlr_layer_shell_v1;
struct xdg_wm_base;
struct zxdg_output_manager_v1;
struct wp_viewporter;
struct wp_fractional_scale_manager_v1;

namespace flurvane::lock {
class SessionLock;
}

namespace flurvane::wayland {

class SaverOutput;

// What the outputs' surfaces are for.
enum class SaverRole {
    Saver,      // /s and the empty command line: an overlay the exit rules end
    Lock,       // --lock: the session locked, a password ends it (lock/session_lock.h)
    Wallpaper,  // --wallpaper: the background layer, which input never ends
};

// How the savers start: the mode and what the test aids ask for.
struct SaverLaunch {
    Settings Config{};
    bool RunMode = true;  // "/s": movement ends it and the pointer is hidden
    SaverRole Role = SaverRole::Saver;
    // --lock --daemonize: once the session is locked, the process forks and
    // the parent ends with status 0.
    bool Daemonize = false;
    // --lock: called once the session is locked (after the fork of
    // --daemonize), to end a saver that runs beside.
    std::function<void()> OnLocked;
    // The options every output's driver starts with; their fixed time step
    // (a test aid) stands in place of the calibration.
    SaverRunOptions Options{};
};

// The Linux side of the exit rules: no password services, nothing to tell
// the system; the pointer is hidden by each surface it enters.
class WaylandSaverServices final : public SaverServices {
public:
    bool IsWindowsNT() override { return true; }
    void ShowCursor(bool show) override { counter_ += show ? 1 : -1; }
    void SetSaverRunning(bool) override {}
    void SetScreenSaveActive() override {}
    PasswordVerdict VerifyPassword() override { return PasswordVerdict::Accepted; }
    bool CursorHidden() const { return counter_ < 0; }

private:
    int counter_ = 0;
};

// The compositor's globals the savers use; null where it lacks one.
struct Globals {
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

class WaylandSaver {
public:
    WaylandSaver(wl_display* display, const SaverLaunch& launch);
    ~WaylandSaver();
    WaylandSaver(const WaylandSaver&) = delete;
    WaylandSaver& operator=(const WaylandSaver&) = delete;

    // Runs until the savers end; returns the process's exit status.
    int Run();

    // For the outputs.
    const Globals& Shared() const { return globals_; }
    wl_display* Display() const { return display_; }
    ExitRules& Rules() { return rules_; }
    const SaverLaunch& Launch() const { return launch_; }
    PacerClock& Clock() { return clock_; }
    // The role of an output's surface: the overlay layer where the
    // compositor has the layer shell, a full-screen toplevel elsewhere.
    std::unique_ptr<SurfaceRole> MakeRole(wl_surface* surface, wl_output* output, RoleEvents& events);
    // What goes over a frame on its way to the compositor, in the buffer
    // (`pixels`, top-down rows of `stride` bytes) the frame was copied to: the
    // lock's prompt. Returns the rectangle it drew, empty for none.
    PixelRect DrawOver(const FrameChanges& frame, std::uint8_t* pixels, std::int32_t stride, double scale);
    // The time steps every saver starts with, measured once (on the random
    // source of the first saver to start) or fixed by the test aid.
    TimeSteps Steps(Random& random);
    // A close from the compositor (an xdg_toplevel's close): every saver ends.
    void CloseRequest();

    // Seat and pointer events, routed by the static listeners.
    struct Seat;
    void OnCapabilities(Seat& seat, std::uint32_t capabilities);
    void OnPointerEnter(Seat& seat, std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y);
    void OnPointerLeave(Seat& seat, wl_surface* surface);
    void OnPointerMotion(Seat& seat, wl_fixed_t x, wl_fixed_t y);
    void OnPointerButton(Seat& seat, std::uint32_t state);
    void OnGlobal(std::uint32_t name, const char* interface, std::uint32_t version);
    void OnGlobalRemove(std::uint32_t name);

private:
    void RemoveClosedOutputs();
    void Move(SaverOutput* output, wl_fixed_t x, wl_fixed_t y);
    void ApplyCursor(Seat& seat, SaverOutput* output);
    SaverOutput* OutputOf(wl_surface* surface);
    void DropSeat(Seat& seat);
    bool Ended() const;
    // Input ends the saver only in the saver's role.
    bool InputEnds() const { return launch_.Role == SaverRole::Saver; }
    // --lock and --wallpaper: the checks before the loop, and the lock's
    // news after each wait. A status to end with, or -1 to go on.
    int RoleStarts();
    int LockNews();
    // Waits for the display, a termination signal or the time `next`
    // (INT64_MAX: no timeout), and dispatches what came. False once the
    // connection failed.
    bool WaitAndDispatch(std::int64_t next);
    // The exit status once the connection failed, with one line on stderr:
    // 0 when the compositor went away or dropped this client, 1 for a
    // protocol error.
    int ConnectionEnded();

    wl_display* display_;
    SaverLaunch launch_;
    WaylandSaverServices services_;
    PosixPacerClock clock_;
    ExitRules rules_;
    wl_registry* registry_ = nullptr;
    Globals globals_;
    std::vector<std::unique_ptr<Seat>> seats_;
    std::vector<std::unique_ptr<SaverOutput>> outputs_;
    std::uint32_t streams_ = 0;  // random streams handed out so far
    std::optional<TimeSteps> steps_;
    bool closed_ = false;
    wl_cursor_theme* cursorTheme_ = nullptr;
    wl_surface* cursorSurface_ = nullptr;
    std::unique_ptr<lock::SessionLock> lock_;  // --lock only
};

}  // namespace flurvane::wayland
