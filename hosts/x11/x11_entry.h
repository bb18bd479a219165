#pragma once
// The X11 back end of the Linux program flurvane.

#include "display_backend.h"

namespace flurvane::x11 {

// "x11": the display DISPLAY names. The main instance is both searches of
// the X display (the saver's and the dialog's titles, and the instance
// selections, claimed under a server grab); any other instance is its own
// selections only.
extern const DisplayBackend kBackend;

}  // namespace flurvane::x11
