#pragma once
// The monitors of an X screen as the server lists them (RandR 1.5,
// Xinerama), and the events that say they changed.

#include <X11/Xlib.h>

#include <vector>

#include "monitor_layout.h"

namespace flurvane::x11 {

// The screen's monitors by ChooseMonitors' rule, in root pixels.
std::vector<MonitorRect> ScreenMonitors(Display* display, int screen);

// The places of the screen's savers for `rule` (PlaceSavers over
// ScreenMonitors and the root's size).
std::vector<SaverPlace> ScreenPlaces(Display* display, int screen, MonitorMode rule);

// Every screen's places, screen 0's first.
std::vector<SaverPlace> DisplayPlaces(Display* display, MonitorMode rule);

// Asks for the events that say the screen's monitors or size changed (the
// root's structure, RandR's screen change).
void WatchMonitors(Display* display, int screen);

// True when `event` says a watched screen's monitors may have changed. A
// RandR event also updates Xlib's idea of the screen size.
bool MonitorsChanged(Display* display, XEvent& event);

}  // namespace flurvane::x11
