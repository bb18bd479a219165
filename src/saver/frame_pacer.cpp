#include "saver/frame_pacer.h"

namespace flurvane {
namespace {

constexpr std::int64_t kSecond = 1000000000;

}  // namespace

FramePacer::FramePacer(PacerClock& clock, int framesPerSecond)
    : clock_(clock), framesPerSecond_(framesPerSecond > 0 ? framesPerSecond : kFramesPerSecond) {}

void FramePacer::Reset() { started_ = false; }

std::int64_t FramePacer::PeriodNanoseconds() const { return kSecond / framesPerSecond_; }

void FramePacer::SetFramesPerSecond(int framesPerSecond) {
    if (framesPerSecond <= 0 || framesPerSecond == framesPerSecond_) return;
    // The new grid starts at the slot last taken, so the next frame comes a
    // new period after the last one.
    if (started_) {
        origin_ = SlotTime(slot_);
        slot_ = 0;
    }
    framesPerSecond_ = framesPerSecond;
}

std::int64_t FramePacer::SlotTime(std::int64_t n) const {
    // Exact to the nanosecond without overflow: whole seconds, then the rest.
    return origin_ + (n / framesPerSecond_) * kSecond + (n % framesPerSecond_) * kSecond / framesPerSecond_;
}

bool FramePacer::WentBack(std::int64_t now) const {
    // Before the slot last taken. (Measuring "more than a period before the
    // next slot" instead took a frame that came exactly on its slot for a
    // clock gone back whenever the period is no whole number of
    // nanoseconds, as at 30 or 60 frames a second, one rounded period being
    // a nanosecond shorter than the one before it.)
    return now < SlotTime(slot_);
}

std::int64_t FramePacer::NextSlotTime(std::int64_t now) const {
    if (!started_ || WentBack(now)) return now;
    return SlotTime(slot_ + 1);
}

void FramePacer::WaitForNextFrame() {
    std::int64_t now = clock_.NowNanoseconds();
    // Sleep until the slot; a sleep that ends early sleeps again for the rest.
    for (std::int64_t target = NextSlotTime(now); now < target; now = clock_.NowNanoseconds())
        clock_.SleepNanoseconds(target - now);
    TakeSlot(now);
}

void FramePacer::TakeSlot(std::int64_t now) {
    if (!started_ || WentBack(now)) {
        // The first frame, or the clock went back behind the grid: a new
        // grid from now.
        started_ = true;
        origin_ = now;
        slot_ = 0;
        return;
    }
    // The frame belongs to the slot the clock is in now: the next normally,
    // a later one when this frame came late. Slots in between are skipped.
    const std::int64_t next = slot_ + 1;
    const std::int64_t elapsed = now - origin_;
    std::int64_t current = (elapsed / kSecond) * framesPerSecond_ + (elapsed % kSecond) * framesPerSecond_ / kSecond;
    while (SlotTime(current + 1) <= now) ++current;
    while (current > next && SlotTime(current) > now) --current;
    if (current < next) current = next;
    skipped_ += current - next;
    slot_ = current;
}

}  // namespace flurvane
