#include "animation.h"

namespace flurvane::x11 {

Animation::Animation(Random& random, PacerClock& clock, Display* display, Window window,
                     Visual* visual, int depth, ExitRules* rules)
    : clock_(clock), image_(display, window, visual, depth), run_(random, rules) {}

void Animation::Start(const Settings& settings, const TimeSteps& steps, const SaverRunOptions& options, int width,
                      int height, bool paced) {
    Resize(width, height);
    SaverRunOptions paced60 = options;
    paced60.Pacer = paced ? &clock_ : nullptr;
    paced60.FramesPerSecond = kFramesPerSecond;
    run_.Start(settings, steps, paced60);
}

void Animation::Resize(int width, int height) {
    if (width == width_ && height == height_ && (image_.SurfacePixels() != nullptr || failed_)) return;
    width_ = width;
    height_ = height;
    failed_ = !image_.Resize(width, height);
    if (!failed_)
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
    run_.End();
    image_.Release();
}

}  // namespace flurvane::x11
