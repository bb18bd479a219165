// The full-screen saver windows.
//
// Each window is override-redirect: it needs no window manager, none can
// frame, move or restack it, and it covers its monitor (or, with the span
// rule or one monitor, the whole root window) above every managed window,
// as X screensavers have always done.
// It also carries _NET_WM_STATE above for tools that read
// them, and WM_DELETE_WINDOW so a close request ends it cleanly.

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "blank_cursor.h"
#include "error_line.h"
#include "error_trap.h"
#include "posix_clocks.h"
#include "posix_saver_services.h"
#include "screen_monitors.h"
#include "saver/exit_rules.h"
#include "termination.h"
#include "visual_choice.h"
#include "window_loop.h"
#include "x11_programs.h"
#include "x11_titles.h"

namespace flurvane::x11 {
namespace {

// The Linux exit rules' services, with the cursor hidden and shown on the X
// server.
class X11SaverServices final : public PosixSaverServices {
public:
    explicit X11SaverServices(Display* display) : display_(display) {}

    // The saver windows (one per screen) and their blank cursors.
    void SetWindows(std::vector<std::pair<Window, Cursor>> windows) {
        windows_ = std::move(windows);
        Apply();
    }

    // Leaves the cursor visible whatever the counter says (endings that do
    // not pass through the exit rules).
    void RestoreCursor() { ShowCursorAgain(); }

private:
    void CursorChanged() override { Apply(); }

    // XFixes hides the cursor on every screen; the blank cursor on the
    // windows keeps it hidden for servers without XFixes and makes the
    // cursor image empty.
    void Apply() {
        const bool hide = CursorHidden();
        int eventBase = 0, errorBase = 0;
        const bool fixes = XFixesQueryExtension(display_, &eventBase, &errorBase) == True;
        if (hide != hidden_ && fixes) {
            for (int screen = 0; screen < ScreenCount(display_); ++screen) {
                if (hide)
                    XFixesHideCursor(display_, RootWindow(display_, screen));
                else
                    XFixesShowCursor(display_, RootWindow(display_, screen));
            }
        }
        hidden_ = hide;
        for (const auto& [window, blank] : windows_) {
            if (hide && blank != None)
                XDefineCursor(display_, window, blank);
            else
                XUndefineCursor(display_, window);
        }
        XFlush(display_);
    }

    Display* display_;
    std::vector<std::pair<Window, Cursor>> windows_;
    bool hidden_ = false;
};

void SetAtomList(Display* display, Window window, const char* property,
                 std::initializer_list<const char*> names) {
    Atom atoms[4];
    int n = 0;
    for (const char* name : names) atoms[n++] = XInternAtom(display, name, False);
    XChangeProperty(display, window, XInternAtom(display, property, False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(atoms), n);
}

// The screen's visual for the saver window: TrueColor of 15 planes or more
// (ChooseVisual), or nothing.
std::optional<XVisualInfo> SaverVisual(Display* display, int screen) {
    XVisualInfo pattern{};
    pattern.screen = screen;
    int count = 0;
    XVisualInfo* list = XGetVisualInfo(display, VisualScreenMask, &pattern, &count);
    std::vector<VisualCandidate> candidates;
    const VisualID defaultId = XVisualIDFromVisual(DefaultVisual(display, screen));
    for (int i = 0; i < count; ++i)
        candidates.push_back({list[i].c_class == TrueColor, list[i].depth, list[i].visualid == defaultId});
    const int chosen = ChooseVisual(candidates);
    std::optional<XVisualInfo> result;
    if (chosen >= 0) result = list[chosen];
    if (list != nullptr) XFree(list);
    return result;
}

// An override-redirect window at `place` (root pixels) in `visual`; a
// visual other than the screen's default gets a colormap of its own, kept in
// `colormap`.
Window CreateSaverWindow(Display* display, const SaverPlace& place, const XVisualInfo& visual, Colormap& colormap) {
    const Window root = RootWindow(display, place.Screen);
    const bool defaultVisual = visual.visual == DefaultVisual(display, place.Screen);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // TrueColor black is pixel 0 in any visual; a visual other than the
    // screen's default needs a colormap of its own and an explicit border.
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    attributes.event_mask = ButtonPressMask | PointerMotionMask | KeyPressMask | ExposureMask |
                            StructureNotifyMask | VisibilityChangeMask;
    unsigned long mask = CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWEventMask;
    if (!defaultVisual) {
        colormap = XCreateColormap(display, root, visual.visual, AllocNone);
        attributes.colormap = colormap;
        mask |= CWColormap;
    }
    const MonitorRect& r = place.Rect;
    const Window window = XCreateWindow(display, root, r.X, r.Y, static_cast<unsigned int>(r.Width),
                                        static_cast<unsigned int>(r.Height), 0, visual.depth, InputOutput,
                                        visual.visual, mask, &attributes);
    SetWindowTitle(display, window, kSaverTitle);
    XClassHint classHint{const_cast<char*>("flurvane"), const_cast<char*>("Flurvane")};
    XSetClassHint(display, window, &classHint);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    // Not _NET_WM_STATE_FULLSCREEN: a window manager must not manage an
    // override-redirect window, and weston's Xwayland window manager stops
    // the compositor on an assertion when one asks for full screen.
    SetAtomList(display, window, "_NET_WM_STATE", {"_NET_WM_STATE_ABOVE"});
    const long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    return window;
}

// Every screen's visual for the saver window, or nothing when a screen has
// none (said on stderr).
std::optional<std::vector<XVisualInfo>> SaverVisuals(Display* display) {
    std::vector<XVisualInfo> visuals;
    for (int screen = 0; screen < ScreenCount(display); ++screen) {
        const std::optional<XVisualInfo> visual = SaverVisual(display, screen);
        if (!visual) {
            SayError("screen " + std::to_string(screen) + " has no TrueColor visual of " +
                     std::to_string(kMinimumVisualDepth) + " bits or more to draw in");
            return std::nullopt;
        }
        visuals.push_back(*visual);
    }
    return visuals;
}

// The saver's windows: one per monitor of every screen (or one per screen,
// by the monitors' rule), override-redirect, in the screen's chosen
// visual, each with its blank cursor.
class SaverWindows final : public WindowSet {
public:
    SaverWindows(Display* display, X11SaverServices& services, const std::vector<XVisualInfo>& visuals,
                 MonitorMode rule)
        : display_(display), services_(services), visuals_(visuals), rule_(rule) {
        // Root size and monitor changes reach the loop as layout events.
        for (int screen = 0; screen < ScreenCount(display_); ++screen) WatchMonitors(display_, screen);
    }

    std::vector<SaverPlace> Places() override { return DisplayPlaces(display_, rule_); }

    LoopWindow Make(const SaverPlace& place) override {
        const XVisualInfo& visual = visuals_[static_cast<std::size_t>(place.Screen)];
        Extras extras;
        LoopWindow window;
        window.Id = CreateSaverWindow(display_, place, visual, extras.OwnColormap);
        window.Screen = place.Screen;
        window.Kind = visual.visual;
        window.Depth = visual.depth;
        window.Place = place;
        extras.Blank = CreateBlankCursor(display_, window.Id);
        extras_.emplace_back(window.Id, extras);
        return window;
    }

    void Move(LoopWindow& window, const SaverPlace& place) override {
        XMoveResizeWindow(display_, window.Id, place.Rect.X, place.Rect.Y, static_cast<unsigned int>(place.Rect.Width),
                          static_cast<unsigned int>(place.Rect.Height));
    }

    // The cursors on every window, then all mapped and raised.
    void Made(const std::vector<LoopWindow>& windows) override {
        std::vector<std::pair<Window, Cursor>> cursors;
        for (const LoopWindow& window : windows) cursors.emplace_back(window.Id, ExtrasOf(window.Id).Blank);
        services_.SetWindows(cursors);
        for (const LoopWindow& window : windows) XMapRaised(display_, window.Id);
    }

    void Unmake(LoopWindow& window) override {
        const Extras extras = ExtrasOf(window.Id);
        XFreeCursor(display_, extras.Blank);
        if (!window.Gone) XDestroyWindow(display_, window.Id);
        if (extras.OwnColormap != None) XFreeColormap(display_, extras.OwnColormap);
        std::erase_if(extras_, [&](const auto& entry) { return entry.first == window.Id; });
    }

    bool LayoutEvent(XEvent& event) override { return MonitorsChanged(display_, event); }

private:
    struct Extras {
        Colormap OwnColormap = None;
        Cursor Blank = None;
    };
    Extras ExtrasOf(Window window) const {
        for (const auto& [id, extras] : extras_)
            if (id == window) return extras;
        return {};
    }

    Display* display_;
    X11SaverServices& services_;
    const std::vector<XVisualInfo>& visuals_;
    MonitorMode rule_;
    std::vector<std::pair<Window, Extras>> extras_;
};

}  // namespace

int RunSaverWindow(Display* display, Random& random, const Settings& settings, bool runMode,
                   const SaverRunOptions& options, MonitorMode rule) {
    // Every screen is covered, each in a visual the saver can draw in. A
    // screen without one ends the program before any window is made.
    const std::optional<std::vector<XVisualInfo>> visuals = SaverVisuals(display);
    if (!visuals) return 1;

    X11SaverServices services(display);
    // Run mode hides the cursor once before the window loads; the exit
    // rules show it again.
    if (runMode) services.ShowCursor(false);
    SaverWindows windows(display, services, *visuals, rule);
    PosixPacerClock clock;
    ExitRules rules(services, runMode);
    const LoopRole role{.EndsOnInput = true, .KeepsOnTop = true, .FocusOnMap = true};
    WindowLoop loop(display, role, windows, clock, &rules);
    loop.Open();
    loop.Play(settings, options, random);

    // Every ending leaves the same way: cursor visible, then everything the
    // windows hold freed.
    services.RestoreCursor();
    loop.End();
    return 0;
}

}  // namespace flurvane::x11
