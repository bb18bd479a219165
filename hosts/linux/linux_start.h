#pragma once
// The one start of the Linux program on a display, for every back end:
//
//   1. the back end: the one FLURVANE_BACKEND names, else the first of the
//      table that connects (one line on stderr and status 1 when none does,
//      or when the named one cannot: it never falls back to another);
//   2. the single instance, for every mode (InstanceFor): a refused start
//      is one line on stderr and status 0;
//   3. the settings, for every mode that loads them, and the monitor mode
//      (the file's, or --monitors for this run), handed to the session;
//   4. the mode on the connection: the saver (with the test aids), the
//      preview, the settings dialog, or nothing.
//
// Another kind of instance (a lock screen, a wallpaper) is a new rule from
// InstanceFor and its own branch in step 4; the back ends only connect,
// claim and run.

#include <span>
#include <string>

#include "base/environment.h"
#include "display_backend.h"
#include "linux_launch.h"

namespace flurvane {

// The variable that picks a back end by its name.
inline constexpr char kBackendVariable[] = "FLURVANE_BACKEND";

// The instance each mode runs as: the saver and the dialog take the main
// instance; the preview and the password change only look whether it is
// held (they end at once beside a running saver or dialog).
InstanceRule InstanceFor(LaunchMode mode);
// The lock screen and the wallpaper take instances of their own.
InstanceRule InstanceFor(LinuxRole role, LaunchMode mode);

// The one line (without its newline and the program's name: SayError adds
// it) for a start refused because another
// process holds the instance.
std::string RefusalLine(LaunchMode mode);
std::string RefusalLine(LinuxRole role, LaunchMode mode);

// Steps 1 to 4 above; returns the process's exit status. `env` gives
// FLURVANE_BACKEND.
int StartOnDisplay(const LinuxLaunch& launch, std::span<const DisplayBackend> backends, const Environment& env);

}  // namespace flurvane
