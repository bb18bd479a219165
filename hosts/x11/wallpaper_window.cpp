// flurvane --wallpaper on X11: the saver as the desktop's background.
//
// One window per screen over its whole root window, of type
// _NET_WM_WINDOW_TYPE_DESKTOP and kept below every other window, so the
// window manager stacks it as the desktop. It takes no input (nothing the
// user does ends it) and stops drawing while the server says it is fully
// obscured (VisibilityNotify), waiting on the connection with no timer of
// its own until part of it shows again. Under a compositing window manager
// every window is drawn off screen and never counts as obscured: there it
// draws on. SIGTERM, SIGINT, SIGHUP and a lost connection end it.

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <vector>

#include "animation.h"
#include "error_trap.h"
#include "posix_clocks.h"
#include "termination.h"
#include "x11_programs.h"

namespace flurvane::x11 {
namespace {

struct Background {
    Window Frame = None;
    std::unique_ptr<Animation> Drawing;
    int Width = 0, Height = 0;
    bool Obscured = false;
};

void SetAtoms(Display* display, Window window, const char* property, std::initializer_list<const char*> names) {
    std::vector<Atom> atoms;
    for (const char* name : names) atoms.push_back(XInternAtom(display, name, False));
    XChangeProperty(display, window, XInternAtom(display, property, False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

// The window on one screen, in its default visual (TrueColor of 15 planes
// or more, as every desktop today has), or None.
Window MakeBackground(Display* display, int screen) {
    Visual* visual = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);
    if (visual->c_class != TrueColor || depth < 15) return None;
    const Window root = RootWindow(display, screen);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask = StructureNotifyMask | ExposureMask | VisibilityChangeMask;
    const Window window =
        XCreateWindow(display, root, 0, 0, static_cast<unsigned>(DisplayWidth(display, screen)),
                      static_cast<unsigned>(DisplayHeight(display, screen)), 0, depth, InputOutput, visual,
                      CWBackPixel | CWEventMask, &attributes);
    XStoreName(display, window, "Flurvane");
    XClassHint hint{const_cast<char*>("flurvane"), const_cast<char*>("Flurvane")};
    XSetClassHint(display, window, &hint);
    SetAtoms(display, window, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
    SetAtoms(display, window, "_NET_WM_STATE",
             {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
              "_NET_WM_STATE_SKIP_PAGER"});
    XMapWindow(display, window);
    XLowerWindow(display, window);
    return window;
}

}  // namespace

int RunWallpaperWindow(Display* display, Random& random, const Settings& settings,
                       const SaverRunOptions& options) {
    std::vector<Background> screens;
    for (int screen = 0; screen < ScreenCount(display); ++screen) {
        const Window window = MakeBackground(display, screen);
        if (window == None) continue;
        Background background;
        background.Frame = window;
        background.Width = DisplayWidth(display, screen);
        background.Height = DisplayHeight(display, screen);
        screens.push_back(std::move(background));
    }
    if (screens.empty()) {
        std::fputs("flurvane: no screen of this X display has a TrueColor default visual of 15 planes or more\n",
                   stderr);
        return 1;
    }
    XSync(display, False);

    PosixTickCounter ticks;
    PosixPacerClock clock;
    const TimeSteps steps = StartTimeSteps(options, random, &ticks);
    for (Background& background : screens) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, background.Frame, &attributes);
        background.Drawing = std::make_unique<Animation>(random, clock, display, background.Frame, attributes.visual,
                                                         attributes.depth, nullptr);
        // Every screen waits for its pacer slot: a screen that is covered
        // must not leave the others unpaced.
        background.Drawing->Start(settings, steps, options, background.Width, background.Height, true);
    }

    bool gone = false;
    while (!gone && !TerminationRequested()) {
        while (!gone && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            for (Background& b : screens) {
                if (event.xany.window != b.Frame) continue;
                if (event.type == DestroyNotify) {
                    gone = true;
                } else if (event.type == ConfigureNotify && !event.xconfigure.send_event) {
                    b.Width = event.xconfigure.width;
                    b.Height = event.xconfigure.height;
                } else if (event.type == VisibilityNotify) {
                    b.Obscured = event.xvisibility.state == VisibilityFullyObscured;
                    if (!b.Obscured) b.Drawing->ShowWhole();
                } else if ((event.type == Expose && event.xexpose.count == 0) || event.type == MapNotify) {
                    b.Drawing->ShowWhole();
                }
            }
        }
        if (gone || TerminationRequested()) break;
        bool drew = false;
        for (Background& b : screens) {
            if (b.Obscured || !b.Drawing->Run().Running()) continue;
            b.Drawing->Resize(b.Width, b.Height);
            b.Drawing->Frame();
            drew = true;
        }
        TrapErrors(display);
        if (!drew) {
            // Every screen covered (or held): sleep until the server or a
            // signal has something to say.
            XFlush(display);
            if (XPending(display) > 0) continue;
            pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {TerminationFd(), POLLIN, 0}};
            poll(fds, TerminationFd() >= 0 ? 2 : 1, -1);
        }
    }
    for (Background& b : screens) {
        b.Drawing->End();
        if (!gone) XDestroyWindow(display, b.Frame);
    }
    XSync(display, False);
    return 0;
}

}  // namespace flurvane::x11
