#pragma once
// The Qt application's start without an abort. Qt ends the process with
// SIGABRT when no platform plugin of QT_QPA_PLATFORM can start (no display
// there, a name it does not know); while a PlatformStartGuard lives, that
// becomes one line on stderr and status 1, and the warnings of plugins that
// were tried and failed (a fall-back that worked is no news) are not shown.

namespace flurvane::qt {

class PlatformStartGuard {
public:
    PlatformStartGuard();
    // Puts Qt's previous message handler back, and passes on what it held
    // that did not come from the platform plugins.
    ~PlatformStartGuard();
    PlatformStartGuard(const PlatformStartGuard&) = delete;
    PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;
};

}  // namespace flurvane::qt
