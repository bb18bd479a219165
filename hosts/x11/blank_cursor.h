#pragma once
// The saver's cursor: none to see.

#include <X11/Xlib.h>

namespace flurvane::x11 {

// A cursor with no visible pixel; the caller frees it with XFreeCursor.
Cursor CreateBlankCursor(Display* display, Window window);

}  // namespace flurvane::x11
