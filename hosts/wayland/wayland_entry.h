#pragma once
// The Wayland back end of the Linux program flurvane.

#include "display_backend.h"

namespace flurvane::wayland {

// "wayland": the compositor WAYLAND_DISPLAY names (a socket name in
// $XDG_RUNTIME_DIR, or a path). The saver covers every output; the preview
// has no foreign window to draw into here; the single instance is an
// flock(2) on a file in the runtime folder (instance_lock.h).
extern const DisplayBackend kBackend;

}  // namespace flurvane::wayland
