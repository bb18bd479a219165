// The animation in a window that XScreenSaver or xsecurelock owns. The
// daemon handles input, locking and the end of the saver; this program only
// draws at the window's size (one saver per monitor the window covers) and
// leaves when told to or when the window is gone.

#include "error_trap.h"
#include "posix_clocks.h"
#include "screen_monitors.h"
#include "test_aids.h"
#include "window_loop.h"
#include "x11_programs.h"

namespace flurvane::x11 {
namespace {

// The parts of the daemon's window: the places of its screen's monitors
// that lie wholly inside it, or the whole window.
class WindowParts final : public WindowSet {
public:
    WindowParts(Display* display, Window target, const XWindowAttributes& attributes, MonitorMode rule)
        : display_(display),
          target_(target),
          screen_(XScreenNumberOfScreen(attributes.screen)),
          visual_(attributes.visual),
          depth_(attributes.depth),
          rule_(rule),
          width_(attributes.width),
          height_(attributes.height) {
        WatchMonitors(display_, screen_);
    }

    std::vector<SaverPlace> Places() override {
        // Where the window lies in its root, for the monitors' rectangles,
        // and its size as the server has it now: a root window's
        // ConfigureNotify under Xinerama (Xephyr +xinerama) gives the size
        // of its first screen only.
        int x = 0, y = 0;
        Window child = None;
        XWindowAttributes now{};
        if (XGetWindowAttributes(display_, target_, &now) != 0) {
            width_ = now.width;
            height_ = now.height;
        }
        XTranslateCoordinates(display_, target_, RootWindow(display_, screen_), 0, 0, &x, &y, &child);
        TrapErrors(display_);
        return PlacesInWindow(ScreenPlaces(display_, screen_, rule_), {x, y, width_, height_, false});
    }

    LoopWindow Make(const SaverPlace& place) override {
        LoopWindow window;
        window.Id = target_;
        window.Screen = screen_;
        window.Kind = visual_;
        window.Depth = depth_;
        window.Place = place;
        window.X = place.Rect.X;
        window.Y = place.Rect.Y;
        return window;
    }

    void Move(LoopWindow& window, const SaverPlace& place) override {
        window.X = place.Rect.X;
        window.Y = place.Rect.Y;
        // A part left black is cleared of the saver that was there.
        if (!window.Picture) XClearArea(display_, target_, window.X, window.Y, static_cast<unsigned>(place.Rect.Width),
                                        static_cast<unsigned>(place.Rect.Height), False);
    }

    void Unmake(LoopWindow&) override {}  // the daemon's window stays

    // The window's size (only the server's own events say it changed) and
    // the monitors.
    bool LayoutEvent(XEvent& event) override {
        if (event.type == ConfigureNotify && event.xconfigure.window == target_) return !event.xconfigure.send_event;
        return MonitorsChanged(display_, event);
    }

private:
    Display* display_;
    Window target_;
    int screen_;
    Visual* visual_;
    int depth_;
    MonitorMode rule_;
    int width_, height_;
};

}  // namespace

int RunInForeignWindow(Display* display, Random& random, const Settings& settings, Window target, MonitorMode rule,
                       int framesPerSecond) {
    TrapErrors(display);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, target, &attributes) == 0 || TrapErrors(display)) return 0;
    // Only structure and exposure: the daemon keeps the input events for
    // itself, and another client's window accepts one button listener only.
    XSelectInput(display, target, StructureNotifyMask | ExposureMask);
    if (TrapErrors(display)) return 0;

    WindowParts parts(display, target, attributes, rule);
    PosixPacerClock clock;
    // The first part waits for the pacer; the others share its slot.
    const LoopRole role{};
    WindowLoop loop(display, role, parts, clock, nullptr);
    loop.Open();
    SaverRunOptions options = TestAidOptions();
    options.FramesPerSecond = framesPerSecond;
    loop.Play(settings, options, random);
    loop.End();
    return 0;
}

}  // namespace flurvane::x11
