#pragma once
// The full-screen saver window "Flurvane_Main" and its frame loop.

#include <windows.h>

#include "settings/monitor_mode.h"
#include "settings/settings.h"

namespace flurvane::win32 {

// Opens the saver's windows, measures the machine's speed once and runs
// frames until an exit rule (or a close request from the system) ends the
// saver. `monitors`: each, one window and saver per monitor (the primary's
// first, on the default random stream); span, one window over the whole
// virtual screen; primary, the primary's saver and a black window on every
// other monitor. A display change (WM_DISPLAYCHANGE) makes the set again.
// `runMode` is true for "S", false for an empty command line. Returns the
// process's exit status.
int RunSaver(HINSTANCE instance, const Settings& settings, bool runMode, MonitorMode monitors);

}  // namespace flurvane::win32
