#pragma once
// The saver core driven in an X window: the surface and its image, the
// calibrated time step, and one paced frame at a time.

#include <X11/Xlib.h>

#include <memory>

#include "base/random.h"
#include "base/tick_clock.h"
#include "frame_image.h"
#include "saver/frame_pacer.h"
#include "saver/saver_state.h"
#include "settings/settings.h"

namespace flurvane::x11 {

class Animation {
public:
    // Builds the image for `window` (of the given visual and depth); nothing
    // is drawn before Start().
    Animation(Random& random, PacerClock& clock, Display* display, Window window, Visual* visual,
              int depth);

    // The window's Load and Activate steps: the surface for the size, the
    // calibrated and range-limited time step, the working values from the
    // settings, then the chain and the pool.
    void Start(const Settings& settings, TickCounter& ticks, int width, int height);

    // The window's size changed: a new black surface (the core's Resize).
    void Resize(int width, int height);
    // The window was exposed or mapped: the next present sends all of it.
    void ShowWhole() { image_.MarkWhole(); }

    // One frame after the events were handled: chain, sparks and span change,
    // the present at the next pacer slot, the erase.
    void Frame();

    // Detaches the surface views and frees the image and shared memory.
    void End();

    SaverState& State() { return *state_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool UsesSharedMemory() const { return image_.UsesSharedMemory(); }

private:
    Random& random_;
    FrameImage image_;
    FramePacer pacer_;
    std::unique_ptr<SaverState> state_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace flurvane::x11
