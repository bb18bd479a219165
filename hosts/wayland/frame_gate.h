#pragma once
// When one output draws its next frame, without any Wayland code.
//
// Frames follow the core's pacer, so a faster output does not make the
// animation faster, and each waits for what the compositor says: the frame
// callback of the last commit and a buffer it has let go of. A frame
// callback a little early for its slot (the compositor's clock is not ours)
// still takes it: the pacer is read a quarter of its period ahead.

#include <cstdint>

#include "saver/frame_pacer.h"

namespace flurvane::wayland {

struct FrameGate {
    bool Running = false;          // the driver's phase is Running (not idle, held or ended)
    bool Shown = false;            // the surface has its role and the compositor shows it
    bool CallbackPending = false;  // the last commit's frame callback has not come
    bool BufferFree = false;       // a buffer the compositor has released
};

// The output's pacer, read through the gate.
class FrameSchedule {
public:
    explicit FrameSchedule(PacerClock& clock, int framesPerSecond = kFramesPerSecond)
        : pacer_(clock, framesPerSecond), early_(pacer_.PeriodNanoseconds() / 4) {}

    // Another rate, from the slot last taken on.
    void SetFramesPerSecond(int framesPerSecond) {
        pacer_.SetFramesPerSecond(framesPerSecond);
        early_ = pacer_.PeriodNanoseconds() / 4;
    }

    // The time (CLOCK_MONOTONIC nanoseconds) from which the next frame may
    // be drawn, or INT64_MAX while the gate is shut.
    std::int64_t Next(const FrameGate& gate, std::int64_t now) const {
        if (!gate.Running || !gate.Shown || gate.CallbackPending || !gate.BufferFree) return INT64_MAX;
        return pacer_.NextSlotTime(now + early_) - early_;
    }
    // A frame was drawn at `now`: its slot is taken.
    void Took(std::int64_t now) { pacer_.TakeSlot(now + early_); }

private:
    FramePacer pacer_;
    std::int64_t early_;  // how early a frame may come for its slot
};

// Whether the saver's surface holds the keyboard. A compositor sends no
// frame callback to a surface it does not show, as when another client's
// session lock hides it (sway 1.10 under swaylock), and there an overlay
// holding the keyboard would take the keys from the lock's prompt: a
// callback still missing a second after it was asked for lets the keys go,
// the next one that comes takes them back. A saver that is shown keeps them
// from the windows under it.
class KeyHold {
public:
    static constexpr std::int64_t kWithoutFrames = 1'000'000'000;

    // A frame callback was asked for at `now` (one still missing keeps the
    // time of the first).
    void Asked(std::int64_t now) {
        if (waiting_) return;
        waiting_ = true;
        since_ = now;
    }
    // The callback came: true when the keys are to be taken back.
    bool Done() {
        waiting_ = false;
        if (held_) return false;
        held_ = true;
        return true;
    }
    // When the keys go if no callback comes, or INT64_MAX.
    std::int64_t Deadline() const { return waiting_ && held_ ? since_ + kWithoutFrames : INT64_MAX; }
    // True once, when the keys are to go at `now`.
    bool Release(std::int64_t now) {
        if (now < Deadline()) return false;
        held_ = false;
        return true;
    }
    bool Held() const { return held_; }

private:
    bool waiting_ = false;
    bool held_ = true;
    std::int64_t since_ = 0;
};

}  // namespace flurvane::wayland
