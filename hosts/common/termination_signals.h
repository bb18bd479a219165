#pragma once
// SIGTERM, SIGINT and SIGHUP as a request to end cleanly, for every Linux
// program's event loop: the handler only notes the request and writes a
// byte to a pipe whose read end the loop waits on beside its display.

namespace flurvane {

void InstallTerminationHandlers();
bool TerminationRequested();
// The pipe's read end (non-blocking), or -1 when no pipe could be made.
int TerminationFd();

}  // namespace flurvane
