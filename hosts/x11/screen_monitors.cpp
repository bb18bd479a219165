/*
 * Asks the X server where a screen's monitors lie, through RandR first and Xinerama second, and
 * hands both answers with the root window's size to ChooseMonitors. The result is returned as it
 * is or turned into saver places by PlaceSavers, for one screen or for all in order. WatchMonitors
 * has to run on a screen's root before its change events arrive; MonitorsChanged then picks them
 * out of the event stream, and the caller asks for the places again, since no layout is kept here.
 */
#include "screen_monitors.h"

#include <optional>

#ifdef FLURVANE_HAVE_XRANDR
#include <X11/extensions/Xrandr.h>
#endif
#ifdef FLURVANE_HAVE_XINERAMA
#include <X11/extensions/Xinerama.h>
#endif

#include "error_trap.h"

namespace flurvane::x11 {
namespace {

// An empty optional means RandR gave no answer, which differs from a list that holds no monitors;
// ChooseMonitors receives that difference.
std::optional<std::vector<MonitorRect>> RandrMonitors([[maybe_unused]] Display* display, [[maybe_unused]] int screen) {
#ifdef FLURVANE_HAVE_XRANDR
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // The monitor requests came with RandR 1.5, so 1.4 is turned down by its minor number while
    // 2.0 passes on its major alone.
    if (XRRQueryExtension(display, &eventBase, &errorBase) == False ||
        XRRQueryVersion(display, &major, &minor) == 0 || major < 1 || (major == 1 && minor < 5))
        return std::nullopt;
    int count = 0;
    // True leaves out monitors that are not active.
    XRRMonitorInfo* list = XRRGetMonitors(display, RootWindow(display, screen), True, &count);
    TrapErrors(display);
    if (list == nullptr) return std::nullopt;
    std::vector<MonitorRect> monitors;
    for (int i = 0; i < count; ++i)
        monitors.push_back({list[i].x, list[i].y, list[i].width, list[i].height, list[i].primary != 0});
    XRRFreeMonitors(list);
    return monitors;
#else
    return std::nullopt;
#endif
}

std::optional<std::vector<MonitorRect>> XineramaHeads([[maybe_unused]] Display* display, [[maybe_unused]] int screen) {
#ifdef FLURVANE_HAVE_XINERAMA
    // Xinerama speaks for the one screen of a display whose screens it
    // joined; a display of several X screens has no active Xinerama.
    int eventBase = 0, errorBase = 0;
    if (screen != 0 || ScreenCount(display) != 1 || XineramaQueryExtension(display, &eventBase, &errorBase) == False ||
        XineramaIsActive(display) == False)
        return std::nullopt;
    int count = 0;
    XineramaScreenInfo* heads = XineramaQueryScreens(display, &count);
    if (heads == nullptr) return std::nullopt;
    std::vector<MonitorRect> monitors;
    // Xinerama marks no head as primary, hence the constant false.
    for (int i = 0; i < count; ++i)
        monitors.push_back({heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height, false});
    XFree(heads);
    return monitors;
#else
    return std::nullopt;
#endif
}

// The monitors of the screen whose root is `root` in size.
std::vector<MonitorRect> MonitorsOf(Display* display, int screen, const XWindowAttributes& root) {
    return ChooseMonitors(RandrMonitors(display, screen), XineramaHeads(display, screen), root.width, root.height);
}

}  // namespace

std::vector<MonitorRect> ScreenMonitors(Display* display, int screen) {
    XWindowAttributes root{};
    XGetWindowAttributes(display, RootWindow(display, screen), &root);
    return MonitorsOf(display, screen, root);
}

std::vector<SaverPlace> ScreenPlaces(Display* display, int screen, MonitorMode rule) {
    XWindowAttributes root{};
    XGetWindowAttributes(display, RootWindow(display, screen), &root);
    // One reading of the root's size serves both steps, so monitors and places are worked out
    // against the same width and height.
    return PlaceSavers(rule, MonitorsOf(display, screen, root), root.width, root.height, screen);
}

std::vector<SaverPlace> DisplayPlaces(Display* display, MonitorMode rule) {
    std::vector<SaverPlace> places;
    for (int screen = 0; screen < ScreenCount(display); ++screen) {
        const std::vector<SaverPlace> own = ScreenPlaces(display, screen, rule);
        places.insert(places.end(), own.begin(), own.end());
    }
    return places;
}

void WatchMonitors(Display* display, int screen) {
    const Window root = RootWindow(display, screen);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    // XSelectInput replaces this client's whole mask on the window, so the events already selected
    // on the root are carried over; without them an earlier selection would be lost.
    XSelectInput(display, root, attributes.your_event_mask | StructureNotifyMask);
#ifdef FLURVANE_HAVE_XRANDR
    int eventBase = 0, errorBase = 0;
    if (XRRQueryExtension(display, &eventBase, &errorBase) == True)
        XRRSelectInput(display, root, RRScreenChangeNotifyMask);
#endif
}

bool MonitorsChanged(Display* display, XEvent& event) {
    bool root = false;
    // A ConfigureNotify for an ordinary window, such as a saver's own, carries that window's id
    // and is dropped here.
    for (int screen = 0; screen < ScreenCount(display); ++screen)
        root = root || event.xany.window == RootWindow(display, screen);
    if (!root) return false;
    // Any client may send a made-up ConfigureNotify (XSendEvent): only the
    // server's own events count.
    if (event.type == ConfigureNotify) return !event.xconfigure.send_event;
#ifdef FLURVANE_HAVE_XRANDR
    int eventBase = 0, errorBase = 0;
    // The server assigns the extension's event numbers, so the type is compared with the base it
    // reports: with a base of 89, the event is 89 plus RRScreenChangeNotify.
    if (XRRQueryExtension(display, &eventBase, &errorBase) == True && event.type == eventBase + RRScreenChangeNotify) {
        // Until this call Xlib's DisplayWidth and DisplayHeight keep the old size.
        XRRUpdateConfiguration(&event);
        return !event.xany.send_event;
    }
#endif
    (void)display;
    return false;
}

}  // namespace flurvane::x11
