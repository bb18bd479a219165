#pragma once
// The Linux side of the saver's exit rules, for every Linux host: there are
// no 95/98 password services, so leaving never asks for a password, and
// nothing is told to the system (no screensaver-running flag, no
// screen-save switch). The cursor follows the system's display counter: it
// is hidden while the counter is below 0. A host that shows or hides a real
// cursor does so in CursorChanged.

#include "saver/exit_rules.h"

namespace flurvane {

class PosixSaverServices : public SaverServices {
public:
    bool AsksPasswordOnLeaving() override { return false; }
    void ShowCursor(bool show) override {
        counter_ += show ? 1 : -1;
        CursorChanged();
    }
    void SetSaverRunning(bool) override {}
    void SetScreenSaveActive() override {}
    PasswordVerdict VerifyPassword() override { return PasswordVerdict::Accepted; }

    bool CursorHidden() const { return counter_ < 0; }

protected:
    // After every change of the counter.
    virtual void CursorChanged() {}
    // The counter back to visible where it says hidden, for endings that do
    // not pass through the exit rules; CursorChanged follows.
    void ShowCursorAgain() {
        if (counter_ < 0) counter_ = 0;
        CursorChanged();
    }

private:
    int counter_ = 0;
};

}  // namespace flurvane
