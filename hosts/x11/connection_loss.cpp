#include <X11/Xlib.h>
#include <unistd.h>

#include "x11_programs.h"

namespace flurvane::x11 {
namespace {

// Xlib ends the process itself if this returns, so it never does.
int OnConnectionLost(Display*) { _exit(0); }

}  // namespace

void InstallConnectionLossHandler() { XSetIOErrorHandler(OnConnectionLost); }

}  // namespace flurvane::x11
