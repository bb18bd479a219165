// flurvane --wallpaper on X11: the saver as the desktop's background.
//
// One window per monitor of every screen (or per screen, by the monitors'
// rule), of type _NET_WM_WINDOW_TYPE_DESKTOP and kept below every other
// window, so the window manager stacks it as the desktop. It takes no input
// (nothing the user does ends it) and stops drawing while the server says
// it is fully obscured (VisibilityNotify) or while the window manager says a
// full-screen or maximized window covers its monitor (CoverWatch: under a
// compositing window manager every window is drawn off screen and never
// counts as obscured), waiting on the connection with no timer of its own
// until part of it shows again. SIGTERM, SIGINT, SIGHUP and a lost
// connection end it.

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <initializer_list>
#include <vector>

#include "error_line.h"
#include "cover_watch.h"
#include "posix_clocks.h"
#include "screen_monitors.h"
#include "window_loop.h"
#include "x11_programs.h"

namespace flurvane::x11 {
namespace {

void SetAtoms(Display* display, Window window, const char* property, std::initializer_list<const char*> names) {
    std::vector<Atom> atoms;
    for (const char* name : names) atoms.push_back(XInternAtom(display, name, False));
    XChangeProperty(display, window, XInternAtom(display, property, False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

// A screen's default visual when the saver can draw in it (TrueColor of 15
// planes or more, as every desktop today has).
bool Drawable(Display* display, int screen) {
    return DefaultVisual(display, screen)->c_class == TrueColor && DefaultDepth(display, screen) >= 15;
}

// The place is the user's, not the window manager's to choose: without it
// openbox places a desktop window where a new window would go, off its
// monitor, and may size it otherwise.
void HoldPlace(Display* display, Window window, const MonitorRect& r) {
    XSizeHints hints{};
    hints.flags = USPosition | USSize | PPosition | PSize | PMinSize | PMaxSize;
    hints.x = r.X;
    hints.y = r.Y;
    hints.width = hints.min_width = hints.max_width = r.Width;
    hints.height = hints.min_height = hints.max_height = r.Height;
    XSetWMNormalHints(display, window, &hints);
}

// The desktop windows, one per place, in their screen's default visual.
class Backgrounds final : public WindowSet {
public:
    Backgrounds(Display* display, MonitorMode rule) : display_(display), rule_(rule), covers_(display) {
        for (int screen = 0; screen < ScreenCount(display_); ++screen) WatchMonitors(display_, screen);
    }

    std::vector<SaverPlace> Places() override {
        std::vector<SaverPlace> places;
        for (const SaverPlace& place : DisplayPlaces(display_, rule_))
            if (Drawable(display_, place.Screen)) places.push_back(place);
        return places;
    }

    LoopWindow Make(const SaverPlace& place) override {
        const int screen = place.Screen;
        XSetWindowAttributes attributes{};
        attributes.background_pixel = BlackPixel(display_, screen);
        attributes.event_mask = StructureNotifyMask | ExposureMask | VisibilityChangeMask;
        const MonitorRect& r = place.Rect;
        LoopWindow window;
        window.Id = XCreateWindow(display_, RootWindow(display_, screen), r.X, r.Y, static_cast<unsigned>(r.Width),
                                  static_cast<unsigned>(r.Height), 0, DefaultDepth(display_, screen), InputOutput,
                                  DefaultVisual(display_, screen), CWBackPixel | CWEventMask, &attributes);
        window.Screen = screen;
        window.Kind = DefaultVisual(display_, screen);
        window.Depth = DefaultDepth(display_, screen);
        window.Place = place;
        HoldPlace(display_, window.Id, r);
        XStoreName(display_, window.Id, "Flurvane");
        XClassHint hint{const_cast<char*>("flurvane"), const_cast<char*>("Flurvane")};
        XSetClassHint(display_, window.Id, &hint);
        SetAtoms(display_, window.Id, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
        SetAtoms(display_, window.Id, "_NET_WM_STATE",
                 {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                  "_NET_WM_STATE_SKIP_PAGER"});
        XMapWindow(display_, window.Id);
        XLowerWindow(display_, window.Id);
        return window;
    }

    void Move(LoopWindow& window, const SaverPlace& place) override {
        HoldPlace(display_, window.Id, place.Rect);
        XMoveResizeWindow(display_, window.Id, place.Rect.X, place.Rect.Y, static_cast<unsigned>(place.Rect.Width),
                          static_cast<unsigned>(place.Rect.Height));
    }

    void Unmake(LoopWindow& window) override {
        if (!window.Gone) XDestroyWindow(display_, window.Id);
    }

    // The windows the window manager lists are read again with our own
    // left out.
    void Made(const std::vector<LoopWindow>& windows) override {
        std::vector<Window> own;
        for (const LoopWindow& window : windows) own.push_back(window.Id);
        covers_.SetOwn(std::move(own));
        if (windows.empty()) return;
        covers_.Start();
        fresh_ = true;  // the windows' first event marks them
    }

    // A window that is no longer covered shows its whole picture again.
    void Notice(const XEvent& event, std::vector<LoopWindow>& windows) override {
        if (!covers_.Changed(event) && !fresh_) return;
        fresh_ = false;
        for (LoopWindow& window : windows) {
            const bool covered = covers_.Covers(window.Screen, window.Place.Rect);
            if (window.Covered && !covered && window.Picture) window.Picture->ShowWhole();
            window.Covered = covered;
        }
    }

    bool LayoutEvent(XEvent& event) override { return MonitorsChanged(display_, event); }

private:
    Display* display_;
    MonitorMode rule_;
    CoverWatch covers_;
    bool fresh_ = false;
};

}  // namespace

int RunWallpaperWindow(Display* display, Random& random, const Settings& settings, const SaverRunOptions& options,
                       MonitorMode rule) {
    Backgrounds backgrounds(display, rule);
    PosixPacerClock clock;
    // Every window waits for its pacer slot: a window that is covered must
    // not leave the others unpaced.
    const LoopRole role{.RestsWhenCovered = true, .PacesEvery = true};
    WindowLoop loop(display, role, backgrounds, clock, nullptr);
    loop.Open();
    if (loop.Windows().empty()) {
        SayError("no screen of this X display has a TrueColor default visual of 15 planes or more");
        return 1;
    }
    loop.Play(settings, options, random);
    loop.End();
    return 0;
}

}  // namespace flurvane::x11
