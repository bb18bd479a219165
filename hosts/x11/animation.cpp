/*
 * Joins a frame image to the saver run that draws into it: a resize hands the run the image's
 * pixels, and the run's frames come back through Present to be sent to the window.
 */
#include "animation.h"

namespace flurvane::x11 {

Animation::Animation(const Random& random, PacerClock& clock, Display* display, Window window, Visual* visual,
                     int depth, ExitRules* rules, int x, int y)
    : clock_(clock), random_(random), image_(display, window, visual, depth), run_(random_, rules) {
    image_.MoveTo(x, y);
}

void Animation::Start(const Settings& settings, const TimeSteps& steps, const SaverRunOptions& options, int width,
                      int height, bool paced) {
    Resize(width, height);
    SaverRunOptions withPacer = options;
    // Overwrites whatever pacer the caller's options carried, in both cases.
    withPacer.Pacer = paced ? &clock_ : nullptr;
    run_.Start(settings, steps, withPacer);
}

void Animation::Resize(int width, int height) {
    if (width == image_.Width() && height == image_.Height()) return;
    // The old pixels are freed even when this fails, so the run must get the new surface or none
    // at all.
    if (image_.Resize(width, height))
        run_.Resize(image_.SurfacePixels(), width, height, image_.RowBytes());
    else
        run_.Resize(nullptr, 0, 0, 0);
}

bool Animation::Present(const FrameChanges& changes) {
    image_.MarkChanges(changes);
    image_.Present();
    return true;
}

void Animation::End() {
    // The run ends first, while the pixels it was given still exist.
    run_.End();
    image_.Release();
}

}  // namespace flurvane::x11
