// The animation in a window that XScreenSaver or xsecurelock owns. The
// daemon handles input, locking and the end of the saver; this program only
// draws at the window's size and leaves when told to or when the window is
// gone.

#include "animation.h"
#include "posix_clocks.h"
#include "termination.h"
#include "test_aids.h"
#include "x11_programs.h"
#include "error_trap.h"

namespace flurvane::x11 {

int RunInForeignWindow(Display* display, Random& random, const Settings& settings, Window target) {
    TrapErrors(display);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, target, &attributes) == 0 || TrapErrors(display)) return 0;
    // Only structure and exposure: the daemon keeps the input events for
    // itself, and another client's window accepts one button listener only.
    XSelectInput(display, target, StructureNotifyMask | ExposureMask);
    if (TrapErrors(display)) return 0;

    PosixTickCounter ticks;
    PosixPacerClock clock;
    const SaverRunOptions options = TestAidOptions();
    const TimeSteps steps = StartTimeSteps(options, random, &ticks);
    Animation animation(random, clock, display, target, attributes.visual, attributes.depth, nullptr);
    animation.Start(settings, steps, options, attributes.width, attributes.height, true);

    bool gone = false;
    while (!gone && !TerminationRequested() && animation.Run().Running()) {
        int width = animation.Width(), height = animation.Height();
        while (!gone && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == DestroyNotify && event.xdestroywindow.window == target) {
                gone = true;
            } else if (event.type == ConfigureNotify && event.xconfigure.window == target &&
                       !event.xconfigure.send_event) {
                // A made-up event from another client (send_event set) says
                // nothing about the window's real size.
                width = event.xconfigure.width;
                height = event.xconfigure.height;
            } else if ((event.type == Expose && event.xexpose.count == 0) || event.type == MapNotify) {
                animation.ShowWhole();
            }
        }
        if (gone || TerminationRequested()) break;
        animation.Resize(width, height);
        animation.Frame();
        // A window destroyed between two event reads shows up as an error
        // of the present.
        if (TrapErrors(display)) {
            XWindowAttributes check{};
            if (XGetWindowAttributes(display, target, &check) == 0 || TrapErrors(display)) gone = true;
        }
    }
    animation.End();
    XSync(display, False);
    return 0;
}

}  // namespace flurvane::x11
