#include "saver/frame_pacer.h"

namespace flurvane {
namespace {

constexpr std::int64_t kSecond = 1000000000;

}  // namespace

FramePacer::FramePacer(PacerClock& clock, int framesPerSecond)
    : clock_(clock), framesPerSecond_(framesPerSecond > 0 ? framesPerSecond : 60) {}

void FramePacer::Reset() { started_ = false; }

std::int64_t FramePacer::SlotTime(std::int64_t n) const {
    // Exact to the nanosecond without overflow: whole seconds, then the rest.
    return origin_ + (n / framesPerSecond_) * kSecond + (n % framesPerSecond_) * kSecond / framesPerSecond_;
}

void FramePacer::WaitForNextFrame() {
    std::int64_t now = clock_.NowNanoseconds();
    if (!started_) {
        started_ = true;
        origin_ = now;
        slot_ = 0;
        return;
    }
    const std::int64_t next = slot_ + 1;
    const std::int64_t target = SlotTime(next);
    const std::int64_t period = SlotTime(next + 1) - target;
    if (now < SlotTime(slot_) || target - now > period) {
        // The clock went back behind the grid: start a new grid from now.
        origin_ = now;
        slot_ = 0;
        return;
    }
    // Sleep until the slot; a sleep that ends early sleeps again for the rest.
    while (now < target) {
        clock_.SleepNanoseconds(target - now);
        now = clock_.NowNanoseconds();
    }
    // The frame belongs to the slot the clock is in now: `next` normally, a
    // later one when this frame came late. Slots in between are skipped.
    const std::int64_t elapsed = now - origin_;
    std::int64_t current = (elapsed / kSecond) * framesPerSecond_ + (elapsed % kSecond) * framesPerSecond_ / kSecond;
    while (SlotTime(current + 1) <= now) ++current;
    while (current > next && SlotTime(current) > now) --current;
    if (current < next) current = next;
    skipped_ += current - next;
    slot_ = current;
}

}  // namespace flurvane
