#pragma once
// The Wayland back end of the Linux program flurvane.

#include <wayland-client.h>

#include "linux_launch.h"

namespace flurvane::wayland {

// A connection to the compositor WAYLAND_DISPLAY names (a socket name in
// $XDG_RUNTIME_DIR, or a path); null when the variable is unset or empty or
// no compositor answers there.
wl_display* ConnectNamedCompositor();

// Runs what the launch asks for on the compositor behind `display`, which
// it disconnects: the saver on every output, the settings dialog, nothing
// for a preview (Wayland has no foreign window to draw into). A second
// saver or dialog on the same display ends at once. Returns the process's
// exit status.
int RunWayland(const LinuxLaunch& launch, wl_display* display);

}  // namespace flurvane::wayland
