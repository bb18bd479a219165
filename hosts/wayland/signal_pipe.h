#pragma once
// SIGTERM, SIGINT and SIGHUP as an event the Wayland loop can wait for:
// the handler only notes the request and writes a byte to a pipe whose read
// end sits in the loop's poll set.

namespace flurvane::wayland {

void InstallTerminationHandlers();
bool TerminationRequested();
// The pipe's read end (non-blocking), or -1 when no pipe could be made.
int TerminationFd();

}  // namespace flurvane::wayland
