/*
 * Keeps X errors in one process-wide flag: the handler sets it, and each query reads and clears
 * it.
 */
#include "error_trap.h"

namespace flurvane::x11 {
namespace {

bool g_errorSeen = false;

int RecordError(Display*, XErrorEvent*) {
    g_errorSeen = true;
    return 0;
}

}  // namespace

void InstallErrorTrap() { XSetErrorHandler(RecordError); }

bool TrapErrors(Display* display) {
    // Requests are buffered, so their errors are certain to have arrived only after this round
    // trip.
    XSync(display, False);
    return TakeSeenErrors();
}

bool TakeSeenErrors() {
    const bool seen = g_errorSeen;
    g_errorSeen = false;
    return seen;
}

}  // namespace flurvane::x11
