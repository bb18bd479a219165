#pragma once
// The saver driven in an X window: the surface and its image, and the
// driver's frames presented on them at the pacer's rate (kFramesPerSecond).

#include <X11/Xlib.h>

#include "base/random.h"
#include "base/tick_clock.h"
#include "frame_image.h"
#include "saver/saver_run.h"
#include "settings/settings.h"

namespace flurvane::x11 {

class Animation final : private FramePresenter {
public:
    // Builds the image for `window` (of the given visual and depth); nothing
    // is drawn before Start(). `rules` as for SaverRun: null where the input
    // belongs to another program.
    Animation(Random& random, PacerClock& clock, Display* display, Window window, Visual* visual,
              int depth, ExitRules* rules);

    // The surface for the size, then the driver's start with the time steps
    // (StartTimeSteps, once for every screen) and the options (the test
    // aids); `paced`: the frames wait for the pacer's slot, kFramesPerSecond a
    // second (one screen of several does, the others share its slot).
    void Start(const Settings& settings, const TimeSteps& steps, const SaverRunOptions& options, int width,
               int height, bool paced);

    // The window's size changed: a new black surface.
    void Resize(int width, int height);
    // The window was exposed or mapped: the next present sends all of it.
    void ShowWhole() { image_.MarkWhole(); }

    // One frame after the events were handled: drawn, presented at the next
    // pacer slot, erased.
    void Frame() { run_.Frame(*this); }

    // Input and endings, passed to the driver.
    SaverRun& Run() { return run_; }

    // Ends the driver and frees the image and shared memory.
    void End();

    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    bool Present(const FrameChanges& changes) override;

    PacerClock& clock_;
    FrameImage image_;
    SaverRun run_;
    int width_ = 0;
    int height_ = 0;
    // The size whose image could not be made: not tried again every frame.
    bool failed_ = false;
};

}  // namespace flurvane::x11
