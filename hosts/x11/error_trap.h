#pragma once
// X errors as values: windows of other clients can vanish while this
// program reads or draws into them, and Xlib's default handler would end the
// process for that.

#include <X11/Xlib.h>

namespace flurvane::x11 {

// Installs an error handler that records errors instead of ending the
// process.
void InstallErrorTrap();
// Flushes the connection and returns true when an error arrived since the
// previous call.
bool TrapErrors(Display* display);
// The same without the round trip: the errors the last reply or sync has
// already brought.
bool TakeSeenErrors();

}  // namespace flurvane::x11
