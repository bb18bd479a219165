#pragma once
// The full-screen saver window "Flurvane_Main" and its frame loop.

#include <windows.h>

#include "settings/settings.h"

namespace flurvane::win32 {

// Opens the saver window over the whole virtual screen, measures the
// machine's speed and runs frames until an exit rule (or a close request
// from the system) ends the saver. `runMode` is true for "S", false for an
// empty command line. Returns the process's exit status.
int RunSaver(HINSTANCE instance, const Settings& settings, bool runMode);

}  // namespace flurvane::win32
