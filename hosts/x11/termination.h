#pragma once
// SIGTERM, SIGINT and SIGHUP as a flag and a readable file descriptor, so
// that the X11 programs end cleanly between two frames or wake from a wait.

namespace flurvane::x11 {

// Installs the handlers (once per process).
void InstallTerminationHandlers();
// True once one of the signals has arrived.
bool TerminationRequested();
// Becomes readable when a signal arrives; for poll().
int TerminationFd();

}  // namespace flurvane::x11
