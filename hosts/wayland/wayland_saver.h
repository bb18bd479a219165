#pragma once
// The saver on a Wayland compositor: one saver per output, one program.
//
// Each output gets a surface of its own, sized in that output's pixels, with
// its own saver (its own random stream, its own chain) driven by the core's
// SaverRun. What the surfaces are for is the program's role
// (wayland_role.h), chosen once at the start: the saver on the overlay
// layer (or a full-screen xdg_toplevel where the compositor has no layer
// shell), the wallpaper on the background layer, or the session lock. One
// calibration serves every output and one set of exit rules the whole
// program: where the role lets input end it, a qualifying movement or a
// click on any output ends every saver. Outputs that come while it runs get
// their saver; one that goes takes only its own saver with it.

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/random.h"
#include "posix_clocks.h"
#include "posix_saver_services.h"
#include "saver/exit_rules.h"
#include "saver/saver_run.h"
#include "settings/settings.h"
#include "wayland_role.h"
#ifdef FLURVANE_HAVE_POWER
#include "power_state.h"
#endif

struct wl_cursor_theme;

namespace flurvane::wayland {

class SaverOutput;
class SpanSaver;
enum class OutputPart;

class WaylandSaver {
public:
    WaylandSaver(wl_display* display, const SaverLaunch& launch);
    ~WaylandSaver();
    WaylandSaver(const WaylandSaver&) = delete;
    WaylandSaver& operator=(const WaylandSaver&) = delete;

    // Runs until the savers end; returns the process's exit status.
    int Run();

    // For the outputs.
    const CompositorGlobals& Globals() const { return globals_; }
    wl_display* Display() const { return display_; }
    ExitRules& Rules() { return rules_; }
    const SaverLaunch& Launch() const { return launch_; }
    PacerClock& Clock() { return clock_; }
    // The program's role: the surfaces' role, what is drawn over a frame.
    // Missing only in a build that lacks the role asked for, and then Run()
    // ends before any output is made.
    WaylandRole& Role() { return *role_; }
    const WaylandRole& Role() const { return *role_; }
    // The time steps every saver starts with, measured once (on the random
    // source of the first saver to start) or fixed by the test aid.
    TimeSteps Steps(Random& random);
    // The frames a second the outputs show now: --fps, or what the battery
    // rule gives on battery or in the power-saver profile; 0 for none (the
    // frame shown stays, and only a change of what the role draws over it
    // brings another).
    int FrameRate() const { return rate_; }
    // A close from the compositor (an xdg_toplevel's close): every saver ends.
    void CloseRequest();
    // What an output shows, by the monitor mode: its own saver, black, or
    // its part of the span. Asked once per output, at its first configure.
    OutputPart PartFor(const SaverOutput& output);
    // An output of the span was configured (or rescaled): the span is laid
    // out again.
    void SpanChanged() { spanDirty_ = true; }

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
    void LayOutSpan();
    // monitors=primary without --output: when the animated output went, the
    // first output left takes its place.
    void KeepPrimary();
    void Move(SaverOutput* output, wl_fixed_t x, wl_fixed_t y);
    void ApplyCursor(Seat& seat, SaverOutput* output);
    SaverOutput* OutputOf(wl_surface* surface);
    void DropSeat(Seat& seat);
    bool Ended() const;
    // The globals and what the outputs say of themselves: a status to end
    // with, or nothing to go on.
    std::optional<int> Connect();
    // Waits for the display, a termination signal or the time `next`
    // (INT64_MAX: no timeout), and dispatches what came. False once the
    // connection failed.
    bool WaitAndDispatch(std::int64_t next);
    // The exit status once the connection failed, with one line on stderr:
    // 0 when the compositor went away or dropped this client, 1 for a
    // protocol error.
    int ConnectionEnded();
    // The rate from the power state and the battery rule.
    void FollowPower();

    wl_display* display_;
    SaverLaunch launch_;
    // The exit rules' services; the pointer is hidden by each surface it
    // enters while they say hidden.
    PosixSaverServices services_;
    PosixPacerClock clock_;
    ExitRules rules_;
    wl_registry* registry_ = nullptr;
    CompositorGlobals globals_;
    std::vector<std::unique_ptr<Seat>> seats_;
    std::vector<std::unique_ptr<SaverOutput>> outputs_;
    std::uint32_t streams_ = 0;  // random streams handed out so far
    std::unique_ptr<SpanSaver> span_;  // monitors=span: the one saver
    bool spanDirty_ = false;           // the span's outputs changed since its last layout
    std::optional<TimeSteps> steps_;
    bool closed_ = false;
    wl_cursor_theme* cursorTheme_ = nullptr;
    wl_surface* cursorSurface_ = nullptr;
    std::unique_ptr<WaylandRole> role_;  // after the globals and clock it refers to
    int rate_;
#ifdef FLURVANE_HAVE_POWER
    PowerWatch power_;
#endif
};

}  // namespace flurvane::wayland
