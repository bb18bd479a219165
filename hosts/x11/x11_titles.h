#pragma once
// Window titles on X: reading them from any client's window, searching the
// window tree for them (the single-instance test), and setting our own.

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "base/window_titles.h"

namespace flurvane::x11 {

// The titles that keep a second process from starting, and the preview's.
using flurvane::kDialogTitle;
using flurvane::kPreviewTitle;
using flurvane::kSaverTitle;

// The window's titles as UTF-8: _NET_WM_NAME first, WM_NAME second, each
// that it has.
std::vector<std::string> WindowTitles(Display* display, Window window);

// True when some window anywhere in the tree of any screen carries one of
// the titles exactly, in _NET_WM_NAME or in WM_NAME. Client windows inside a
// window manager's frames are found too.
bool TitledWindowExists(Display* display, const std::vector<std::string>& titles);
// The first such window, or None.
Window FindTitledWindow(Display* display, const std::vector<std::string>& titles);

// Sets both _NET_WM_NAME (UTF-8) and WM_NAME.
void SetWindowTitle(Display* display, Window window, const std::string& utf8Title);

}  // namespace flurvane::x11
