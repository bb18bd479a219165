#pragma once
// What `flurvane --lock` does before anything else, in the program's entry
// before it connects to the compositor: with --daemonize the process forks
// (the parent only waits for the word "locked"), the process is hardened, the limits
// it runs under are checked (raised where they may be), and the password
// check's long-lived children are made while the process holds no
// descriptor but its standard streams. A lock that could not keep working
// refuses here, before it asks the compositor for the lock, with one line
// and status 1.

#include <memory>

#include "pam_check.h"

namespace flurvane::lock {

struct LockOptions {
    // --daemonize: the program forks first; the parent waits and exits with
    // status 0 once the child reports the session locked (ReportLocked), or
    // with the child's status when it ends first.
    bool Daemonize = false;
    // --grace SECONDS: within this time after the lock began, a key or a
    // pointer movement unlocks without a password.
    int GraceSeconds = 0;
    // --fingerprint: a second PAM conversation on the service
    // "flurvane-fingerprint", beside the password; either unlocks.
    bool Fingerprint = false;
    // --no-clock hides the clock and the date.
    bool Clock = true;
    // --check-timeout SECONDS: a check that has not answered by then is
    // abandoned and its child made anew.
    int CheckTimeoutSeconds = 30;
};

// The PAM services of the password and of the fingerprint.
inline constexpr const char* kPasswordService = "flurvane";
inline constexpr const char* kFingerprintService = "flurvane-fingerprint";

// Descriptors the lock needs at the least (the connection, the buffers of a
// few outputs, fonts, the checks' sockets).
inline constexpr long kMinimumFiles = 64;

struct PreparedLock {
    LockOptions Options;
    std::unique_ptr<PamCheck> Password;
    std::unique_ptr<PamCheck> Fingerprint;  // null without --fingerprint
};

// The start: -1 to go on, else the status to end with (its line said).
// `configDir`: another folder of PAM services (tests), empty for the
// system's.
int PrepareLock(const LockOptions& options, const char* configDir = "");

// --daemonize, in the child: the session is locked; the waiting parent
// exits with status 0. Nothing without --daemonize, or after the first call.
void ReportLocked();

// The pieces PrepareLock made, once; when it was not called they are made
// now (null when that fails).
std::unique_ptr<PreparedLock> TakePreparedLock();

}  // namespace flurvane::lock
