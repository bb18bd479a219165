// The full-screen saver window.
//
// The window is override-redirect: it needs no window manager, none can
// frame, move or restack it, and it covers the whole root window (every
// monitor) above every managed window, as X screensavers have always done.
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

#include "animation.h"
#include "blank_cursor.h"
#include "error_trap.h"
#include "posix_clocks.h"
#include "saver/exit_rules.h"
#include "termination.h"
#include "visual_choice.h"
#include "x11_programs.h"
#include "x11_titles.h"

namespace flurvane::x11 {
namespace {

// The X11 side of the exit rules. There are no 95/98 password services on
// Linux and the system-parameter calls have no X11 counterpart.
class X11SaverServices final : public SaverServices {
public:
    explicit X11SaverServices(Display* display) : display_(display) {}

    // The saver windows (one per screen) and their blank cursors.
    void SetWindows(std::vector<std::pair<Window, Cursor>> windows) {
        windows_ = std::move(windows);
        Apply();
    }

    bool IsWindowsNT() override { return true; }
    void ShowCursor(bool show) override {
        counter_ += show ? 1 : -1;
        Apply();
    }
    void SetSaverRunning(bool) override {}
    void SetScreenSaveActive() override {}
    PasswordVerdict VerifyPassword() override { return PasswordVerdict::Accepted; }

    // Leaves the cursor visible whatever the counter says (endings that do
    // not pass through the exit rules).
    void RestoreCursor() {
        if (counter_ < 0) counter_ = 0;
        Apply();
    }

private:
    // The cursor is visible while the counter is 0 or more. XFixes hides it
    // on every screen; the blank cursor on the windows keeps it hidden for
    // servers without XFixes and makes the cursor image empty.
    void Apply() {
        const bool hide = counter_ < 0;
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
    int counter_ = 0;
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

// The saver on one screen: its window over the whole root window, in the
// screen's chosen visual, and its own driver.
struct ScreenSaver {
    int Screen = 0;
    Window Root = None;
    Window Frame = None;
    Colormap OwnColormap = None;
    Cursor Blank = None;
    std::unique_ptr<Animation> Drawing;
    int Width = 0, Height = 0;  // the size the window was last told
    bool RaiseWanted = false;   // obscured since the last raise
    std::int64_t LastRaise = 0;  // nanoseconds on the pacer's clock
};

// Raises of a saver window come at most this often: a window that raises
// itself whenever it is obscured (a locker, a misbehaving client) must not
// start a loop of raises with the saver.
constexpr std::int64_t kRaiseIntervalNanoseconds = 250'000'000;

// True when a viewable override-redirect window stacks above `window` among
// the root's children. Such a window (a screen locker such as i3lock, the
// daemon's own) is placed there on purpose, and no window manager will
// settle the order: the saver leaves it on top.
bool OverrideRedirectAbove(Display* display, Window root, Window window) {
    Window rootReturn = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) == 0) return false;
    bool above = false, seen = false;
    for (unsigned int i = 0; i < count && !above; ++i) {
        if (children[i] == window) {
            seen = true;
            continue;
        }
        XWindowAttributes attributes{};
        if (seen && XGetWindowAttributes(display, children[i], &attributes) != 0)
            above = attributes.override_redirect == True && attributes.map_state == IsViewable;
    }
    if (children != nullptr) XFree(children);
    TrapErrors(display);  // a child may vanish while it is read
    return above;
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

Window CreateSaverWindow(Display* display, ScreenSaver& saver, const XVisualInfo& visual, int width, int height) {
    const bool defaultVisual = visual.visual == DefaultVisual(display, saver.Screen);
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
        saver.OwnColormap = XCreateColormap(display, saver.Root, visual.visual, AllocNone);
        attributes.colormap = saver.OwnColormap;
        mask |= CWColormap;
    }
    const Window window = XCreateWindow(display, saver.Root, 0, 0, static_cast<unsigned int>(width),
                                        static_cast<unsigned int>(height), 0, visual.depth, InputOutput,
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
    // Root size changes (monitors added, removed or resized) reach us here.
    XSelectInput(display, saver.Root, StructureNotifyMask);
    return window;
}

// Every screen's visual for the saver window, or nothing when a screen has
// none (said on stderr).
std::optional<std::vector<XVisualInfo>> SaverVisuals(Display* display) {
    std::vector<XVisualInfo> visuals;
    for (int screen = 0; screen < ScreenCount(display); ++screen) {
        const std::optional<XVisualInfo> visual = SaverVisual(display, screen);
        if (!visual) {
            std::fprintf(stderr, "flurvane: screen %d has no TrueColor visual of %d bits or more to draw in\n",
                         screen, kMinimumVisualDepth);
            return std::nullopt;
        }
        visuals.push_back(*visual);
    }
    return visuals;
}

// The saver over every screen of the display: a window and a driver each,
// one set of exit rules, so that an ending on any screen ends them all.
class ScreenSavers {
public:
    ScreenSavers(Display* display, X11SaverServices& services, const std::vector<XVisualInfo>& visuals)
        : display_(display),
          services_(services),
          visuals_(visuals),
          deleteWindow_(XInternAtom(display, "WM_DELETE_WINDOW", False)) {}

    // A window over each root window, in its screen's visual, with its
    // blank cursor; all mapped and raised.
    void Create() {
        std::vector<std::pair<Window, Cursor>> cursors;
        for (int screen = 0; screen < ScreenCount(display_); ++screen) {
            auto saver = std::make_unique<ScreenSaver>();
            saver->Screen = screen;
            saver->Root = RootWindow(display_, screen);
            XWindowAttributes rootAttributes{};
            XGetWindowAttributes(display_, saver->Root, &rootAttributes);
            saver->Width = rootAttributes.width;
            saver->Height = rootAttributes.height;
            saver->Frame = CreateSaverWindow(display_, *saver, visuals_[static_cast<std::size_t>(screen)],
                                             saver->Width, saver->Height);
            saver->Blank = CreateBlankCursor(display_, saver->Frame);
            cursors.emplace_back(saver->Frame, saver->Blank);
            savers_.push_back(std::move(saver));
        }
        services_.SetWindows(cursors);
        for (const auto& saver : savers_) XMapRaised(display_, saver->Frame);
        XSync(display_, False);
    }

    // Every screen's driver, started with the one measurement's steps. The
    // process's one random source serves every screen, drawn from in turn,
    // so the screens' animations differ. Only the first screen's frames wait
    // for the pacer: the others are drawn and presented in the same slot.
    void Start(Random& random, PacerClock& clock, ExitRules& rules, const Settings& settings, const TimeSteps& steps,
               const SaverRunOptions& options) {
        for (std::size_t i = 0; i < savers_.size(); ++i) {
            ScreenSaver& saver = *savers_[i];
            saver.Drawing = std::make_unique<Animation>(random, clock, display_, saver.Frame, visuals_[i].visual,
                                                        visuals_[i].depth, &rules);
            saver.Drawing->Start(settings, steps, options, saver.Width, saver.Height, i == 0);
        }
    }

    bool Running() const {
        for (const auto& saver : savers_)
            if (!saver->Drawing->Run().Running()) return false;
        return true;
    }

    void CloseAll() {
        for (const auto& saver : savers_) saver->Drawing->Run().CloseRequest();
    }

    // Every pending event, handled here, between two frames, and only here,
    // so no event lands in the middle of a frame. True when the saver ended.
    bool HandlePendingEvents() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (Handle(event)) return true;
        }
        return false;
    }

    // The raises that obscured windows asked for, at most one per window
    // every kRaiseIntervalNanoseconds, never above an override-redirect
    // window (which wins: a locker must stay on top).
    void RaiseObscured(std::int64_t now) {
        for (const auto& saver : savers_) {
            if (!saver->RaiseWanted || now - saver->LastRaise < kRaiseIntervalNanoseconds) continue;
            saver->RaiseWanted = false;
            if (OverrideRedirectAbove(display_, saver->Root, saver->Frame)) continue;
            saver->LastRaise = now;
            XRaiseWindow(display_, saver->Frame);
        }
    }

    // One frame on every screen, at the size its window was last told.
    void Frame() {
        for (const auto& saver : savers_) {
            saver->Drawing->Resize(saver->Width, saver->Height);
            saver->Drawing->Frame();
        }
    }

    // The drivers ended, the surfaces detached, images and shared memory
    // freed, the windows and their cursors and colormaps gone.
    void Destroy() {
        for (const auto& saver : savers_)
            if (saver->Drawing) saver->Drawing->End();
        services_.SetWindows({});
        for (const auto& saver : savers_) {
            XFreeCursor(display_, saver->Blank);
            XDestroyWindow(display_, saver->Frame);
            if (saver->OwnColormap != None) XFreeColormap(display_, saver->OwnColormap);
        }
        savers_.clear();
        XSync(display_, False);
    }

private:
    // One event on a saver window or its root; true when it ended the saver.
    bool Handle(const XEvent& event) {
        ScreenSaver* on = nullptr;
        for (const auto& saver : savers_)
            if (event.xany.window == saver->Frame || event.xany.window == saver->Root) on = saver.get();
        if (on == nullptr) return false;
        if (event.xany.window == on->Root) {
            // Root size changes (monitors added, removed or resized). Any
            // client may send a made-up ConfigureNotify (XSendEvent): sizes
            // come only from the server's own events.
            if (event.type == ConfigureNotify && !event.xconfigure.send_event)
                XMoveResizeWindow(display_, on->Frame, 0, 0, static_cast<unsigned int>(event.xconfigure.width),
                                  static_cast<unsigned int>(event.xconfigure.height));
            return false;
        }
        SaverRun& run = on->Drawing->Run();
        switch (event.type) {
        case ButtonPress:
            return run.MouseDown();
        case MotionNotify:
            return run.MouseMove(static_cast<float>(event.xmotion.x), static_cast<float>(event.xmotion.y));
        case Expose:
            if (event.xexpose.count == 0) on->Drawing->ShowWhole();
            return false;
        case MapNotify:
            on->Drawing->ShowWhole();
            // Keys typed while the saver runs reach nobody else.
            if (on->Screen == DefaultScreen(display_))
                XSetInputFocus(display_, on->Frame, RevertToPointerRoot, CurrentTime);
            TrapErrors(display_);
            return false;
        case VisibilityNotify:
            // Raised between two frames, by RaiseObscured.
            on->RaiseWanted = event.xvisibility.state != VisibilityUnobscured;
            return false;
        case ConfigureNotify:
            if (!event.xconfigure.send_event) {
                on->Width = event.xconfigure.width;
                on->Height = event.xconfigure.height;
            }
            return false;
        case ClientMessage:
            if (static_cast<Atom>(event.xclient.data.l[0]) != deleteWindow_) return false;
            CloseAll();
            return true;
        case DestroyNotify:
            CloseAll();
            return true;
        default:
            return false;  // keys never end the saver
        }
    }

    Display* display_;
    X11SaverServices& services_;
    const std::vector<XVisualInfo>& visuals_;
    const Atom deleteWindow_;
    std::vector<std::unique_ptr<ScreenSaver>> savers_;
};

}  // namespace

int RunSaverWindow(Display* display, Random& random, const Settings& settings, bool runMode,
                   const SaverRunOptions& options) {
    // Every screen is covered, each in a visual the saver can draw in. A
    // screen without one ends the program before any window is made.
    const std::optional<std::vector<XVisualInfo>> visuals = SaverVisuals(display);
    if (!visuals) return 1;

    X11SaverServices services(display);
    // Run mode hides the cursor once before the window loads; the exit
    // rules show it again.
    if (runMode) services.ShowCursor(false);
    ScreenSavers savers(display, services, *visuals);
    savers.Create();

    // One measurement of the machine's speed (or the options' fixed step)
    // for every screen.
    PosixTickCounter ticks;
    PosixPacerClock clock;
    ExitRules rules(services, runMode);
    savers.Start(random, clock, rules, settings, StartTimeSteps(options, random, &ticks), options);

    while (savers.Running()) {
        if (savers.HandlePendingEvents()) break;
        if (TerminationRequested()) {
            savers.CloseAll();
            break;
        }
        savers.RaiseObscured(clock.NowNanoseconds());
        savers.Frame();
    }

    // Every ending leaves the same way: cursor visible, then everything the
    // screens hold freed.
    services.RestoreCursor();
    savers.Destroy();
    return 0;
}

}  // namespace flurvane::x11
