#include "saver/exit_rules.h"

namespace flurvane {

bool ExitRules::MouseDown() { return EndSaver(); }

bool ExitRules::MouseMove(float x, float y) {
    if (!runMode_ || ended_) return ended_;
    if (!lastMouse_.Seen) {
        lastMouse_.X = x;
        lastMouse_.Y = y;
        lastMouse_.Seen = true;
        return false;
    }
    if (x == lastMouse_.X || y == lastMouse_.Y) return false;
    if (EndSaver()) return true;
    // The password was refused: the next movement records a new reference.
    lastMouse_.Seen = false;
    return false;
}

bool ExitRules::EndSaver() {
    if (ended_) return true;
    if (runMode_ && services_.AsksPasswordOnLeaving()) {
        services_.ShowCursor(true);
        const PasswordVerdict verdict = services_.VerifyPassword();
        // A password service that cannot be called at all would otherwise
        // leave the user no way out of the saver, so it counts as accepted.
        if (verdict == PasswordVerdict::Refused) {
            services_.ShowCursor(false);
            return false;
        }
    }
    LeaveSystem();
    return true;
}

void ExitRules::CloseRequest() {
    if (!ended_) LeaveSystem();
}

void ExitRules::LeaveSystem() {
    if (runMode_) {
        services_.SetSaverRunning(true);
        services_.ShowCursor(true);
    }
    services_.SetScreenSaveActive();
    ended_ = true;
}

}  // namespace flurvane
