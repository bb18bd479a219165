#pragma once
// The X11 programs end cleanly on SIGTERM, SIGINT and SIGHUP through the
// handlers every Linux program shares.

#include "termination_signals.h"

namespace flurvane::x11 {

using flurvane::InstallTerminationHandlers;
using flurvane::TerminationFd;
using flurvane::TerminationRequested;

}  // namespace flurvane::x11
