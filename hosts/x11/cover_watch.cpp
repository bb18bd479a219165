/*
 * Keeps a snapshot, per screen, of the monitors and of the rectangles of viewable full-screen or
 * maximized windows, and answers from it whether a place is covered. Start selects the root events
 * and takes the first snapshot; Changed filters the events and rebuilds everything when one
 * matters; Covers only reads what was stored. Reading also selects events on each listed window
 * that is not the caller's own, which is what keeps later changes coming.
 */
#include "cover_watch.h"

#include <X11/Xatom.h>

#include <algorithm>

#include "error_trap.h"
#include "screen_monitors.h"

namespace flurvane::x11 {
namespace {

// A window's property of 32-bit items (atoms, window ids), empty when it has
// none. At most `limit` items are read.
std::vector<unsigned long> ListProperty(Display* display, Window window, Atom property, Atom type, long limit) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    // The limit counts 32-bit units, so one per item. A property of another type still returns
    // Success, hence the checks of type and format before the data is used.
    if (XGetWindowProperty(display, window, property, 0, limit, False, type, &actualType, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 32 && actualType == type) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);  // Xlib's longs for format 32
        items.assign(values, values + count);
    }
    if (data != nullptr) XFree(data);
    return items;
}

}  // namespace

CoverWatch::CoverWatch(Display* display)
    : display_(display),
      stacking_(XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False)),
      state_(XInternAtom(display, "_NET_WM_STATE", False)),
      fullscreen_(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False)),
      maximizedVert_(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
      maximizedHorz_(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)) {}

void CoverWatch::Start() {
    for (int screen = 0; screen < ScreenCount(display_); ++screen) {
        const Window root = RootWindow(display_, screen);
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, root, &attributes);
        // XSelectInput replaces this client's whole mask, so the events already selected on the
        // root are carried over.
        XSelectInput(display_, root, attributes.your_event_mask | PropertyChangeMask);
    }
    Read();
}

bool CoverWatch::Changed(const XEvent& event) {
    bool relevant = false;
    if (event.type == PropertyNotify) {
        // The atom alone decides here, whichever window the property belongs to; a new stacking
        // list also brings in windows not yet in listed_.
        relevant = event.xproperty.atom == stacking_ || event.xproperty.atom == state_;
    } else if (event.type == MapNotify || event.type == UnmapNotify || event.type == ConfigureNotify ||
               event.type == DestroyNotify) {
        // For these events xany.window is the window they were selected on, so it can be compared
        // with the listed ones.
        relevant = std::find(listed_.begin(), listed_.end(), event.xany.window) != listed_.end();
    }
    // Monitors added or moved change which monitor a window covers.
    for (int screen = 0; !relevant && screen < ScreenCount(display_); ++screen)
        relevant = event.type == ConfigureNotify && event.xany.window == RootWindow(display_, screen);
    if (relevant) Read();
    return relevant;
}

void CoverWatch::Read() {
    listed_.clear();
    covers_.clear();
    monitors_.clear();
    for (int screen = 0; screen < ScreenCount(display_); ++screen) ReadScreen(screen);
    // The sync brings in late errors and clears the flag, so a vanished window is not blamed on
    // the next caller's requests. The recording handler must be installed by then.
    TrapErrors(display_);  // a listed window may vanish while it is read
}

void CoverWatch::ReadScreen(int screen) {
    // Both lists grow together, one entry per screen, so the screen number indexes either of them.
    monitors_.push_back(ScreenMonitors(display_, screen));
    covers_.emplace_back();
    const Window root = RootWindow(display_, screen);
    for (const unsigned long id : ListProperty(display_, root, stacking_, XA_WINDOW, 4096)) {
        const auto window = static_cast<Window>(id);
        // Skipped before XSelectInput below, which would replace the mask of the caller's window.
        // For the first read this needs SetOwn before Start.
        if (std::find(own_.begin(), own_.end(), window) != own_.end()) continue;
        listed_.push_back(window);
        // Its state changes, maps, unmaps (minimized, another desktop) and
        // moves come as events from here on.
        XSelectInput(display_, window, PropertyChangeMask | StructureNotifyMask);
        const std::vector<unsigned long> state = ListProperty(display_, window, state_, XA_ATOM, 64);
        const auto has = [&](Atom atom) { return std::find(state.begin(), state.end(), atom) != state.end(); };
        // Maximized in one direction only is not a cover; full screen alone is enough.
        if (!has(fullscreen_) && !(has(maximizedVert_) && has(maximizedHorz_))) continue;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_, window, &attributes) == 0 || attributes.map_state != IsViewable) continue;
        int x = 0, y = 0;
        Window child = None;
        // The attributes give a position relative to the parent, which may be a window manager's
        // frame, so the origin is translated to the root. A 1920x1080 window on a second monitor
        // to the right is stored as {1920, 0, 1920, 1080}.
        if (XTranslateCoordinates(display_, window, root, 0, 0, &x, &y, &child) == False) continue;
        covers_.back().push_back({x, y, attributes.width, attributes.height, false});
    }
}

bool CoverWatch::Covers(int screen, const MonitorRect& place) const {
    // Before the first read, or for an unknown screen, nothing counts as covered.
    if (screen < 0 || static_cast<std::size_t>(screen) >= monitors_.size()) return false;
    const auto at = static_cast<std::size_t>(screen);
    return PlaceCovered(monitors_[at], covers_[at], place);
}

}  // namespace flurvane::x11
