#pragma once
// Where the X11 savers go: the monitors of a screen, and the places the
// saver, the wallpaper and flurvane-xss draw in for the monitors' rule.
// Plain data, without any X: the unit tests use it.

#include <optional>
#include <vector>

#include "settings/monitor_mode.h"

#include "settings/monitor_mode.h"

namespace flurvane::x11 {

using flurvane::MonitorMode;

// A rectangle in root-window pixels.
struct MonitorRect {
    int X = 0, Y = 0, Width = 0, Height = 0;
    bool Primary = false;
    bool operator==(const MonitorRect&) const = default;
};

// The monitors a screen's savers go by. RandR 1.5's list when the server
// has one (`randr`), unless Xinerama is active and lists other heads: a
// server that joins several screens into one root with Xinerama (Xephyr
// +xinerama, Xorg's old multi-head) leaves RandR speaking for its first
// screen only, while a RandR server's own Xinerama lists the same monitors.
// Without either, or where neither lists a monitor inside the root, the
// whole root is one monitor. Monitors are clipped to the root; empty and
// repeated rectangles (mirrored outputs) are dropped; the primary comes
// first (the first listed when none is marked).
std::vector<MonitorRect> ChooseMonitors(const std::optional<std::vector<MonitorRect>>& randr,
                                        const std::optional<std::vector<MonitorRect>>& xinerama, int rootWidth,
                                        int rootHeight);

// One window (or, in a window someone else owns, one part of it) of the
// loop: its rectangle and whether it is animated (else black).
struct SaverPlace {
    MonitorRect Rect;
    bool Animated = true;
    int Screen = 0;  // the X screen whose root the rectangle is in
    bool operator==(const SaverPlace&) const = default;
};

// The places for `rule` over the screen's monitors (ChooseMonitors' order,
// the primary first): one per monitor (each; primary, only the first
// animated), or the whole root (span).
std::vector<SaverPlace> PlaceSavers(MonitorMode rule, const std::vector<MonitorRect>& monitors, int rootWidth,
                                    int rootHeight, int screen = 0);

// The places inside a window at `window` (root pixels) that another program
// owns: the places that lie wholly inside it, in the window's own pixels.
// Fewer than two such places (a preview area, one monitor, a daemon's
// window per monitor) give the whole window to one saver.
std::vector<SaverPlace> PlacesInWindow(const std::vector<SaverPlace>& places, const MonitorRect& window);

// True when every monitor whose centre lies in `place` holds the centre of
// one of `covers` (full-screen or maximized windows, root pixels): a
// wallpaper's window over one monitor rests while a window fills that
// monitor; one spanning several rests only while all are filled. A place
// holding no monitor's centre is never covered.
bool PlaceCovered(const std::vector<MonitorRect>& monitors, const std::vector<MonitorRect>& covers,
                  const MonitorRect& place);

}  // namespace flurvane::x11
