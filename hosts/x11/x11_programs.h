#pragma once
// The X11 windows of the programs. Each returns the process's exit status.

#include <X11/Xlib.h>

#include "base/random.h"
#include "monitor_layout.h"
#include "saver/saver_run.h"
#include "settings/settings.h"

namespace flurvane::x11 {

// The full-screen saver windows "Flurvane_Main" (one per monitor, or one
// per screen, by `rule`) with the exit rules. In run mode (`runMode`) the
// cursor is hidden and movement in both coordinates ends it; otherwise only
// a click does. `options`: the test aids.
int RunSaverWindow(Display* display, Random& random, const Settings& settings, bool runMode,
                   const SaverRunOptions& options, MonitorMode rule);

// The animation inside a window someone else owns (XScreenSaver,
// xsecurelock): one saver per monitor the window covers (by `rule`), or
// one over the whole window; follows its size, ignores input and ends on
// SIGTERM or when the window goes away; `framesPerSecond` as --fps.
int RunInForeignWindow(Display* display, Random& random, const Settings& settings, Window target,
                       MonitorMode rule, int framesPerSecond);

// flurvane --wallpaper: the saver as the desktop's background on every
// monitor of every screen, by `rule` (wallpaper_window.cpp); input never
// ends it.
int RunWallpaperWindow(Display* display, Random& random, const Settings& settings,
                       const SaverRunOptions& options, MonitorMode rule);

// The still preview as a child "Preview Window" of `host`; ends when the
// host is destroyed. Ends at once when `host` names no window.
int RunPreviewWindow(Display* display, Window host);

// Ends the process at once, with status 0, when the X connection is lost.
// The shared memory needs no clean-up: it was marked for removal when it was
// attached, and the process's exit detaches it. The server restores the
// cursor of a client that is gone.
void InstallConnectionLossHandler();

}  // namespace flurvane::x11
