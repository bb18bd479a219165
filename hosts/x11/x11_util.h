#pragma once
// Small Xlib helpers shared by the X11 programs: titles, the single-instance
// search, error trapping and the blank cursor.

#include <X11/Xlib.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/window_titles.h"

namespace flurvane::x11 {

// The titles that keep a second process from starting.
using flurvane::kDialogTitle;
using flurvane::kPreviewTitle;
using flurvane::kSaverTitle;

// Installs an error handler that records errors instead of ending the
// process (windows of other clients can vanish while they are being read).
void InstallErrorTrap();
// Flushes the connection and returns true when an error arrived since the
// previous call.
bool TrapErrors(Display* display);

// The window's title as UTF-8: _NET_WM_NAME first, WM_NAME second. Empty
// when it has neither.
std::vector<std::string> WindowTitles(Display* display, Window window);

// True when some window anywhere in the tree of any screen carries one of
// the titles exactly, in _NET_WM_NAME or in WM_NAME. Client windows inside a
// window manager's frames are found too.
bool TitledWindowExists(Display* display, const std::vector<std::string>& titles);
// The first such window, or None.
Window FindTitledWindow(Display* display, const std::vector<std::string>& titles);

// The selection that a running program of `instance` owns on each screen:
// "_FLURVANE_INSTANCE_S<screen>" for the main instance (the saver and the
// settings dialog), "_FLURVANE_<INSTANCE>_INSTANCE_S<screen>" for another.
std::string InstanceSelectionName(std::string_view instance, int screen);

// The atomic half of the single instance, beside the title search (which
// cannot see a window that another process is about to make): takes the
// instance selection of every screen of the display for a window of its
// own. The test and the taking happen under a server grab, so of several
// processes started at the same moment exactly one gets them; the owner is
// confirmed with XGetSelectionOwner. Returns the owning window (unmapped,
// kept until the connection closes, which gives the selections up), or
// None when some other client holds any of them.
Window ClaimInstance(Display* display, std::string_view instance);
// True when any client holds the instance selection of any screen.
bool InstanceClaimed(Display* display, std::string_view instance);

// Sets both _NET_WM_NAME (UTF-8) and WM_NAME.
void SetWindowTitle(Display* display, Window window, const std::string& utf8Title);

// A cursor with no visible pixel; the caller frees it with XFreeCursor.
Cursor CreateBlankCursor(Display* display, Window window);

// Reads a window id: decimal, or hexadecimal with 0x. Returns false for
// anything else, including trailing text.
bool ParseWindowId(const std::string& text, unsigned long& id);

}  // namespace flurvane::x11
