#pragma once
// The X11 back end of the Linux program flurvane.

#include "linux_launch.h"

namespace flurvane::x11 {

// Opens the display (one line on stderr and status 1 without one), ends at
// once while a saver or settings dialog of this program is on it, then runs
// the preview, the saver or the settings dialog the launch asks for.
// Returns the process's exit status.
int RunX11(const LinuxLaunch& launch);

}  // namespace flurvane::x11
