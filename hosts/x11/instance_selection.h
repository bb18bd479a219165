#pragma once
// The atomic half of the single instance on X, beside the title search
// (which cannot see a window that another process is about to make): an
// instance's selections, one per screen, owned by its running process.

#include <X11/Xlib.h>

#include <string>
#include <string_view>

namespace flurvane::x11 {

// The selection that a running program of `instance` owns on each screen:
// "_FLURVANE_INSTANCE_S<screen>" for the main instance (the saver and the
// settings dialog), "_FLURVANE_<INSTANCE>_INSTANCE_S<screen>" for another.
std::string InstanceSelectionName(std::string_view instance, int screen);

// Takes the instance selection of every screen of the display for a window
// of its own. The test and the taking happen under a server grab, so of
// several processes started at the same moment exactly one gets them; the
// owner is confirmed with XGetSelectionOwner. Returns the owning window
// (unmapped, kept until the connection closes, which gives the selections
// up), or None when some other client holds any of them.
Window ClaimInstance(Display* display, std::string_view instance);
// True when any client holds the instance selection of any screen.
bool InstanceClaimed(Display* display, std::string_view instance);

}  // namespace flurvane::x11
