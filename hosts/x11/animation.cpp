#include "animation.h"

#include "saver/calibration.h"

namespace flurvane::x11 {

Animation::Animation(Random& random, PacerClock& clock, Display* display, Window window,
                     Visual* visual, int depth)
    : random_(random),
      image_(display, window, visual, depth),
      pacer_(clock),
      state_(std::make_unique<SaverState>(random)) {}

void Animation::Start(const Settings& settings, TickCounter& ticks, int width, int height) {
    Resize(width, height);
    const TimeSteps steps = LimitTimeStep(CalibrateSpeed(random_, ticks));
    state_->Load(settings, steps);
    state_->Activate();
}

void Animation::Resize(int width, int height) {
    if (width == width_ && height == height_ && image_.SurfacePixels() != nullptr) return;
    width_ = width;
    height_ = height;
    if (image_.Resize(width, height))
        state_->Resize(image_.SurfacePixels(), width, height, image_.RowBytes());
    else
        state_->Resize(nullptr, 0, 0, 0);
}

void Animation::Frame() {
    SaverState& s = *state_;
    s.Frame();
    image_.MarkDrawn(s.Screen.DirtyRects, s.Screen.DirtyCount);
    pacer_.WaitForNextFrame();
    image_.Present();
    s.EraseFrame();
}

void Animation::End() {
    state_->End();
    image_.Release();
}

}  // namespace flurvane::x11
