#pragma once
// Which monitors a full-screen or maximized window covers, read from the
// window manager's list (_NET_CLIENT_LIST_STACKING) and each listed
// window's _NET_WM_STATE, and followed through their property and
// structure events. Under a compositing window manager the server never
// says a window is obscured, so the wallpaper asks the window manager.

#include <X11/Xlib.h>

#include <utility>
#include <vector>

#include "monitor_layout.h"

namespace flurvane::x11 {

class CoverWatch {
public:
    explicit CoverWatch(Display* display);

    // Asks for the root's property events on every screen and reads the
    // lists as they are now.
    void Start();

    // True when `event` may change what is covered (the list, a listed
    // window's state, map or place); the lists are then read again.
    bool Changed(const XEvent& event);

    // The caller's own windows: never covers, and their event masks are
    // left alone.
    void SetOwn(std::vector<Window> own) { own_ = std::move(own); }

    // True when every monitor of `screen` whose centre lies in `place` holds
    // the centre of a viewable full-screen or maximized window.
    bool Covers(int screen, const MonitorRect& place) const;

private:
    void Read();
    void ReadScreen(int screen);

    Display* display_;
    Atom stacking_, state_, fullscreen_, maximizedVert_, maximizedHorz_;
    std::vector<Window> own_;
    std::vector<Window> listed_;  // every listed window, watched for its events
    // Per screen: its monitors, and the full-screen or maximized windows'
    // rectangles (root pixels).
    std::vector<std::vector<MonitorRect>> monitors_;
    std::vector<std::vector<MonitorRect>> covers_;
};

}  // namespace flurvane::x11
