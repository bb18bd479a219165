#include "session_lock_role.h"

#include <unistd.h>

#include <cstdio>

#include "error_line.h"
#include "lock_start.h"
#include "pam_check.h"
#include "prompt_overlay.h"
#include "session_lock.h"

namespace flurvane::lock {
namespace {

class SessionLockRole final : public wayland::WaylandRole {
public:
    explicit SessionLockRole(const wayland::RoleContext& context)
        : launch_(context.Launch), lock_(context.Display, context.Clock) {}

    bool BindGlobal(wl_registry* registry, std::uint32_t name, std::string_view interface,
                    std::uint32_t version) override {
        return lock_.OnGlobal(registry, name, interface, version);
    }
    void SeatCapabilities(wl_seat* seat, std::uint32_t version, std::uint32_t capabilities) override {
        lock_.OnSeatCapabilities(seat, version, capabilities);
    }
    void DropSeat(wl_seat* seat) override { lock_.DropSeat(seat); }

    std::optional<int> Begin() override {
        if (!lock_.Ready()) {
            SayError("not locking: the password check could not be prepared");
            return 1;
        }
        if (!lock_.Offered()) {
            SayError("this Wayland compositor offers no ext_session_lock_manager_v1, so flurvane --lock "
                     "cannot lock it; use its own locker (GNOME's, KDE's), swaylock on sway 1.8 or later, or "
                     "flurvane-xss under XScreenSaver or xsecurelock on X11");
            return 1;
        }
        // Nobody may read this process's memory while the password is in it
        // (the program's start has done so already; this keeps it so).
        HardenProcess();
        lock_.Lock();
        return std::nullopt;
    }
    std::unique_ptr<wayland::SurfaceRole> MakeSurfaceRole(wl_surface* surface, wl_output* output,
                                                          wayland::RoleEvents& events) override {
        return lock_.MakeRole(surface, output, events);
    }

    // Only the password unlocks: the pointer ends nothing, a termination
    // signal leaves the session locked, and with no output left the lock
    // waits for the next one.
    bool InputEnds() const override { return false; }
    // The savers start once the session's locking has been reported (the
    // --daemonize parent told): the first start's speed measurement would
    // otherwise hold that back by its length (sway sends `locked` at once,
    // in the dispatch of the first configure).
    bool StartsSavers() const override { return reported_; }
    // Within the grace, a movement or a click unlocks.
    void PointerInput() override { lock_.OnPointerInput(); }
    bool EndsWithoutOutputs() const override { return false; }
    bool EndsOnSignal() const override { return false; }

    // The checks' news, the keys' repeats, the checks' time running out,
    // the idle wipe and the clock wake the loop.
    int WakeFd() const override { return lock_.CheckFd(); }
    std::int64_t NextWake() const override { return lock_.NextWake(); }
    std::optional<int> AfterWait(std::int64_t now) override;

    const OverlayImage* Overlay(double scale, int width, int height, std::uint32_t& generation) override {
        const OverlayImage& prompt = lock_.Prompt(scale, width, height);
        generation = lock_.PromptGeneration();
        return &prompt;
    }
    std::uint32_t OverlayGeneration() const override { return lock_.PromptGeneration(); }

private:
    void Locked();

    const wayland::SaverLaunch& launch_;
    SessionLock lock_;
    bool reported_ = false;
};

void SessionLockRole::Locked() {
    // --daemonize: the waiting parent (lock_start.h) exits with status 0
    // now, and not before, so swayidle -w goes on only with the session
    // locked.
    if (launch_.Daemonize) ReportLocked();
    if (launch_.OnLocked != nullptr) launch_.OnLocked();
    reported_ = true;
}

std::optional<int> SessionLockRole::AfterWait(std::int64_t now) {
    lock_.AfterWait(now);
    if (lock_.TakeLockedNews()) Locked();
    switch (lock_.Phase()) {
    case LockPhase::Refused:
        // `finished` before `locked` (or in the same dispatch): whatever any
        // file says, the session is not locked by us.
        SayError("the compositor refused to lock the session (another locker may hold it)");
        return 1;
    case LockPhase::Unlocked:
    case LockPhase::Finished:
        return 0;
    default:
        return std::nullopt;
    }
}

}  // namespace

std::unique_ptr<wayland::WaylandRole> MakeSessionLockRole(const wayland::RoleContext& context) {
    return std::make_unique<SessionLockRole>(context);
}

}  // namespace flurvane::lock
