/*
 * Turns raw monitor lists into the rectangles savers draw in, by plain arithmetic with no state
 * kept between calls. Both server lists are first brought to one form (clipped, without repeats,
 * primary first), and one of them is chosen. That list becomes places in root pixels, which can
 * then be shifted into another window's pixels or tested against covering windows. The placing
 * step relies on the primary being at index 0.
 */
#include "monitor_layout.h"

#include <algorithm>

namespace flurvane::x11 {
namespace {

// An empty result is all zeros, so callers need only test Width. With a 1280 wide root, X = -100
// and Width = 1920 give 0 to 1280.
MonitorRect Clip(const MonitorRect& m, int rootWidth, int rootHeight) {
    const int x0 = std::max(m.X, 0), y0 = std::max(m.Y, 0);
    const int x1 = std::min(m.X + m.Width, rootWidth), y1 = std::min(m.Y + m.Height, rootHeight);
    if (m.Width <= 0 || m.Height <= 0 || x1 <= x0 || y1 <= y0) return MonitorRect{};
    return {x0, y0, x1 - x0, y1 - y0, m.Primary};
}

bool SameRect(const MonitorRect& a, const MonitorRect& b) {
    return a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Height == b.Height;
}

// Clipped, without empty or repeated rectangles, the primary first.
std::vector<MonitorRect> Usable(const std::vector<MonitorRect>& list, int rootWidth, int rootHeight) {
    std::vector<MonitorRect> kept;
    for (const MonitorRect& m : list) {
        const MonitorRect clipped = Clip(m, rootWidth, rootHeight);
        if (clipped.Width == 0) continue;
        auto same = std::find_if(kept.begin(), kept.end(), [&](const MonitorRect& k) { return SameRect(k, clipped); });
        // A mirrored output may be the one marked primary, so its mark passes to the copy already
        // kept.
        if (same == kept.end())
            kept.push_back(clipped);
        else
            same->Primary = same->Primary || clipped.Primary;
    }
    auto primary = std::find_if(kept.begin(), kept.end(), [](const MonitorRect& m) { return m.Primary; });
    // Rotating, not swapping, keeps the other monitors in their listed order.
    if (primary != kept.end()) std::rotate(kept.begin(), primary, primary + 1);
    for (std::size_t i = 0; i < kept.size(); ++i) kept[i].Primary = i == 0;
    return kept;
}

// Looking one way is enough: the sizes match and neither list from Usable repeats a rectangle.
// Order and primary marks don't count.
bool SameRects(const std::vector<MonitorRect>& a, const std::vector<MonitorRect>& b) {
    if (a.size() != b.size()) return false;
    for (const MonitorRect& m : a)
        if (std::none_of(b.begin(), b.end(), [&](const MonitorRect& n) { return SameRect(m, n); })) return false;
    return true;
}

// Right and bottom edges are exclusive, so a centre on the border of two adjoining rectangles
// belongs to one only.
bool HoldsCentreOf(const MonitorRect& r, const MonitorRect& of) {
    const int x = of.X + of.Width / 2, y = of.Y + of.Height / 2;
    return x >= r.X && y >= r.Y && x < r.X + r.Width && y < r.Y + r.Height;
}

}  // namespace

std::vector<MonitorRect> ChooseMonitors(const std::optional<std::vector<MonitorRect>>& randr,
                                        const std::optional<std::vector<MonitorRect>>& xinerama, int rootWidth,
                                        int rootHeight) {
    std::vector<MonitorRect> chosen;
    const std::vector<MonitorRect> fromRandr = randr ? Usable(*randr, rootWidth, rootHeight) : chosen;
    const std::vector<MonitorRect> fromXinerama = xinerama ? Usable(*xinerama, rootWidth, rootHeight) : chosen;
    // When both list the same rectangles, RandR's list is kept, with its own order and primary.
    if (!fromXinerama.empty() && !SameRects(fromRandr, fromXinerama))
        chosen = fromXinerama;
    else
        chosen = fromRandr;
    if (chosen.empty() && rootWidth > 0 && rootHeight > 0) chosen.push_back({0, 0, rootWidth, rootHeight, true});
    return chosen;
}

std::vector<SaverPlace> PlaceSavers(MonitorMode rule, const std::vector<MonitorRect>& monitors, int rootWidth,
                                    int rootHeight, int screen) {
    std::vector<SaverPlace> places;
    // An empty list also ends here, so there is always at least one place.
    if (rule == MonitorMode::Span || monitors.size() < 2) {
        places.push_back({{0, 0, rootWidth, rootHeight, true}, true, screen});
        return places;
    }
    for (std::size_t i = 0; i < monitors.size(); ++i)
        places.push_back({monitors[i], rule == MonitorMode::Each || i == 0, screen});
    return places;
}

std::vector<SaverPlace> PlacesInWindow(const std::vector<SaverPlace>& places, const MonitorRect& window) {
    std::vector<SaverPlace> inside;
    for (const SaverPlace& place : places) {
        const MonitorRect& r = place.Rect;
        if (r.X < window.X || r.Y < window.Y || r.X + r.Width > window.X + window.Width ||
            r.Y + r.Height > window.Y + window.Height)
            continue;
        inside.push_back({{r.X - window.X, r.Y - window.Y, r.Width, r.Height, r.Primary}, place.Animated, place.Screen});
    }
    // This one place is animated even if the only place inside was a black one.
    if (inside.size() < 2) return {{{0, 0, window.Width, window.Height, true}, true, places.empty() ? 0 : places[0].Screen}};
    return inside;
}

bool PlaceCovered(const std::vector<MonitorRect>& monitors, const std::vector<MonitorRect>& covers,
                  const MonitorRect& place) {
    bool any = false;
    for (const MonitorRect& monitor : monitors) {
        if (!HoldsCentreOf(place, monitor)) continue;
        any = true;
        // A window below a 30 pixel panel still holds a 1920x1080 monitor's centre (960, 540), so
        // it counts.
        if (std::none_of(covers.begin(), covers.end(), [&](const MonitorRect& c) { return HoldsCentreOf(monitor, c); }))
            return false;
    }
    return any;
}

}  // namespace flurvane::x11
