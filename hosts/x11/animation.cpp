#include "animation.h"

#include "test_aids.h"

namespace flurvane::x11 {

Animation::Animation(Random& random, PacerClock& clock, Display* display, Window window,
                     Visual* visual, int depth, ExitRules* rules)
    : clock_(clock), image_(display, window, visual, depth), run_(random, rules) {}

void Animation::Start(const Settings& settings, TickCounter& ticks, int width, int height) {
    Resize(width, height);
    SaverRunOptions options;
    options.Pacer = &clock_;
    options.FramesPerSecond = 60;
    const TestAids aids = ReadTestAidsFromEnvironment();
    options.FixedTimeStep = aids.TimeStep;
    options.HoldFrame = aids.HoldFrame;
    run_.Start(settings, ticks, options);
}

void Animation::Start(const Settings& settings, const TimeSteps& steps, int width, int height, bool paced,
                      std::optional<std::int64_t> holdFrame) {
    Resize(width, height);
    SaverRunOptions options;
    options.Pacer = paced ? &clock_ : nullptr;
    options.FramesPerSecond = 60;
    options.HoldFrame = holdFrame;
    run_.Start(settings, steps, options);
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

void Animation::Present(const FrameChanges& changes) {
    image_.MarkDrawn(changes);
    image_.Present();
}

void Animation::End() {
    run_.End();
    image_.Release();
}

}  // namespace flurvane::x11
