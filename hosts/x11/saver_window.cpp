// The full-screen saver window.
//
// The window is override-redirect: it needs no window manager, none can
// frame, move or restack it, and it covers the whole root window (every
// monitor) above every managed window, as X screensavers have always done.
// It also carries _NET_WM_STATE fullscreen and above for tools that read
// them, and WM_DELETE_WINDOW so a close request ends it cleanly.

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <unistd.h>

#include <initializer_list>

#include "animation.h"
#include "posix_clocks.h"
#include "saver/exit_rules.h"
#include "termination.h"
#include "x11_programs.h"
#include "x11_util.h"

namespace flurvane::x11 {
namespace {

// The X11 side of the exit rules. There are no 95/98 password services on
// Linux and the system-parameter calls have no X11 counterpart.
class X11SaverServices final : public SaverServices {
public:
    explicit X11SaverServices(Display* display) : display_(display) {}

    void SetWindow(Window window, Cursor blank) {
        window_ = window;
        blank_ = blank;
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
    // on the whole screen; the blank cursor on the window keeps it hidden
    // for servers without XFixes and makes the cursor image empty.
    void Apply() {
        const bool hide = counter_ < 0;
        int eventBase = 0, errorBase = 0;
        const bool fixes = XFixesQueryExtension(display_, &eventBase, &errorBase) == True;
        if (hide != hidden_ && fixes) {
            if (hide)
                XFixesHideCursor(display_, DefaultRootWindow(display_));
            else
                XFixesShowCursor(display_, DefaultRootWindow(display_));
        }
        hidden_ = hide;
        if (window_ != None) {
            if (hide && blank_ != None)
                XDefineCursor(display_, window_, blank_);
            else
                XUndefineCursor(display_, window_);
        }
        XFlush(display_);
    }

    Display* display_;
    Window window_ = None;
    Cursor blank_ = None;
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

}  // namespace

int RunSaverWindow(Display* display, Random& random, const Settings& settings, bool runMode) {
    X11SaverServices services(display);
    // Run mode hides the cursor once before the window loads; the exit
    // rules show it again.
    if (runMode) services.ShowCursor(false);

    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    XWindowAttributes rootAttributes{};
    XGetWindowAttributes(display, root, &rootAttributes);

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.border_pixel = BlackPixel(display, screen);
    attributes.event_mask = ButtonPressMask | PointerMotionMask | KeyPressMask | ExposureMask |
                            StructureNotifyMask | VisibilityChangeMask;
    const Window window = XCreateWindow(
        display, root, 0, 0, static_cast<unsigned int>(rootAttributes.width),
        static_cast<unsigned int>(rootAttributes.height), 0, CopyFromParent, InputOutput,
        CopyFromParent, CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    SetWindowTitle(display, window, kSaverTitle);
    XClassHint classHint{const_cast<char*>("flurvane"), const_cast<char*>("Flurvane")};
    XSetClassHint(display, window, &classHint);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    SetAtomList(display, window, "_NET_WM_STATE", {"_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_ABOVE"});
    const long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    // Root size changes (monitors added, removed or resized) reach us here.
    XSelectInput(display, root, StructureNotifyMask);

    const Cursor blank = CreateBlankCursor(display, window);
    services.SetWindow(window, blank);
    XMapRaised(display, window);
    XSync(display, False);

    PosixTickCounter ticks;
    PosixPacerClock clock;
    ExitRules rules(services, runMode);
    Animation animation(random, clock, display, window, DefaultVisual(display, screen),
                        DefaultDepth(display, screen), &rules);
    animation.Start(settings, ticks, rootAttributes.width, rootAttributes.height);
    SaverRun& run = animation.Run();

    bool ended = false;
    while (!ended && run.Running()) {
        // The yield: every pending event, and only here.
        int width = animation.Width(), height = animation.Height();
        while (!ended && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            switch (event.type) {
            case ButtonPress:
                if (event.xbutton.window == window) ended = run.MouseDown();
                break;
            case MotionNotify:
                if (event.xmotion.window == window)
                    ended = run.MouseMove(static_cast<float>(event.xmotion.x),
                                          static_cast<float>(event.xmotion.y));
                break;
            case Expose:
                if (event.xexpose.window == window && event.xexpose.count == 0) animation.ShowWhole();
                break;
            case MapNotify:
                if (event.xmap.window == window) {
                    animation.ShowWhole();
                    // Keys typed while the saver runs reach nobody else.
                    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
                    TrapErrors(display);
                }
                break;
            case VisibilityNotify:
                if (event.xvisibility.state != VisibilityUnobscured) XRaiseWindow(display, window);
                break;
            case ConfigureNotify:
                if (event.xconfigure.window == root) {
                    XMoveResizeWindow(display, window, 0, 0,
                                      static_cast<unsigned int>(event.xconfigure.width),
                                      static_cast<unsigned int>(event.xconfigure.height));
                } else if (event.xconfigure.window == window) {
                    width = event.xconfigure.width;
                    height = event.xconfigure.height;
                }
                break;
            case ClientMessage:
                if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) {
                    run.CloseRequest();
                    ended = true;
                }
                break;
            case DestroyNotify:
                if (event.xdestroywindow.window == window) {
                    run.CloseRequest();
                    ended = true;
                }
                break;
            default:
                break;  // keys never end the saver
            }
        }
        if (TerminationRequested()) {
            run.CloseRequest();
            ended = true;
        }
        if (ended) break;
        animation.Resize(width, height);
        animation.Frame();
    }

    // Every ending leaves the same way: cursor visible, the surface detached,
    // image and shared memory freed, the window gone.
    services.RestoreCursor();
    animation.End();
    services.SetWindow(None, None);
    XFreeCursor(display, blank);
    XDestroyWindow(display, window);
    XSync(display, False);
    return 0;
}

}  // namespace flurvane::x11
