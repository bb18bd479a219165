#pragma once
// The saver driven in an X window: the surface and its image, and the
// driver's frames presented on them at the pacer's rate (kFramesPerSecond).

#include <X11/Xlib.h>

#include "base/random.h"
#include "base/tick_clock.h"
#include "frame_image.h"
#include "loop_window.h"
#include "saver/saver_run.h"
#include "settings/settings.h"

namespace flurvane::x11 {

class Animation final : public WindowPicture, private FramePresenter {
public:
    // Builds the image for `window` (of the given visual and depth), drawn
    // at (x, y) inside it; nothing is drawn before Start(). `random`: this
    // saver's own stream. `rules` as for SaverRun: null where the input
    // belongs to another program.
    Animation(const Random& random, PacerClock& clock, Display* display, Window window, Visual* visual, int depth,
              ExitRules* rules, int x, int y);

    // The surface for the size, then the driver's start with the time steps
    // (StartTimeSteps, once for every screen) and the options (the test
    // aids); `paced`: the frames wait for the pacer's slot, kFramesPerSecond a
    // second (one window of several may, the others sharing its slot).
    void Start(const Settings& settings, const TimeSteps& steps, const SaverRunOptions& options, int width,
               int height, bool paced);

    // A new size: a new black surface (the same size keeps the surface, and
    // a size whose image could not be made is not tried again).
    void Resize(int width, int height) override;
    void MoveTo(int x, int y) override { image_.MoveTo(x, y); }
    // The window was exposed or mapped: the next present sends all of it.
    void ShowWhole() override { image_.MarkWhole(); }

    // One frame after the events were handled: drawn, presented at the next
    // pacer slot, erased.
    void Frame() override { run_.Frame(*this); }

    // Input and endings, passed to the driver.
    SaverRun* Run() override { return &run_; }

    // Ends the driver and frees the image and shared memory.
    void End() override;

private:
    bool Present(const FrameChanges& changes) override;

    PacerClock& clock_;
    Random random_;
    FrameImage image_;
    SaverRun run_;
};

}  // namespace flurvane::x11
