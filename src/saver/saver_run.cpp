#include "saver/saver_run.h"

#include <algorithm>
#include <utility>

#include "saver/calibration.h"
#include "saver/saver_state.h"

namespace flurvane {

RasterChoice ChooseRaster(const SaverRunOptions& options) {
    if (options.Raster != nullptr) return {&Runnable(*options.Raster), {}};
    const ProcessEnvironment process;
    return RasterFromEnvironment(options.Env != nullptr ? *options.Env : process);
}

TimeSteps MeasureTimeSteps(Random& random, TickCounter& ticks) {
    return LimitTimeStep(CalibrateSpeed(random, ticks));
}

TimeSteps StartTimeSteps(const SaverRunOptions& options, Random& random, TickCounter* ticks) {
    // A fixed step wins even when a clock is given, and LimitTimeStep is not applied to it here.
    if (options.FixedTimeStep.has_value()) return DeriveLags(*options.FixedTimeStep);
    if (ticks == nullptr) return LimitTimeStep(TimeSteps{});
    return MeasureTimeSteps(random, *ticks);
}

SaverRun::SaverRun(Random& random, ExitRules* rules)
    : state_(std::make_unique<SaverState>(random)), rules_(rules) {}

// Defined where SaverState is complete, as unique_ptr needs that to delete it; the header only
// declares the type.
SaverRun::~SaverRun() = default;

void SaverRun::Start(const Settings& settings, TickCounter& ticks, const SaverRunOptions& options) {
    if (phase_ != RunPhase::Idle) return;
    StartWith(settings, StartTimeSteps(options, state_->Rng, &ticks), options);
}

void SaverRun::Start(const Settings& settings, const TimeSteps& steps, const SaverRunOptions& options) {
    if (phase_ != RunPhase::Idle) return;
    StartWith(settings, steps, options);
}

void SaverRun::StartWith(const Settings& settings, const TimeSteps& steps, const SaverRunOptions& options) {
    phase_ = RunPhase::Running;
    steps_ = steps;
    RasterChoice raster = ChooseRaster(options);
    state_->Raster = raster.Row;
    rasterComplaint_ = std::move(raster.Complaint);
    stepsPerFrame_ = IsFrameRate(options.FramesPerSecond) ? kStepsPerSecond / options.FramesPerSecond : 1;
    if (options.Pacer != nullptr) pacer_.emplace(*options.Pacer, FramesPerSecond());
    holdFrame_ = options.HoldFrame;
    state_->Load(settings, steps);
    state_->Activate();
    HoldIfDue();
}

void SaverRun::HoldIfDue() {
    if (phase_ == RunPhase::Running && holdFrame_.has_value() && stepsTaken_ >= *holdFrame_) phase_ = RunPhase::Held;
}

void SaverRun::SetFramesPerSecond(int fps) {
    stepsPerFrame_ = IsFrameRate(fps) ? kStepsPerSecond / fps : 1;
    if (pacer_.has_value()) pacer_->SetFramesPerSecond(FramesPerSecond());
}

void SaverRun::Resize(std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t rowBytes) {
    if (phase_ == RunPhase::Ended) return;
    // A frame not yet erased lies on the old memory (the state forgets its
    // rectangles): it is never erased on the new one.
    drawn_ = false;
    // The host shows new memory too, black like the new surface.
    damage_.Forget();
    state_->Resize(pixels, width, height, rowBytes);
}

void SaverRun::DrawFrame() {
    if (Phase() != RunPhase::Running) return;
    if (drawn_) EraseFrame();
    // The steps of the frames not shown, then the one shown; the hold frame
    // is shown whatever the rate.
    std::int64_t steps = stepsPerFrame_;
    if (holdFrame_.has_value()) steps = std::max<std::int64_t>(1, std::min(steps, *holdFrame_ - stepsTaken_));
    for (std::int64_t i = 1; i < steps; ++i) state_->Frame(false);
    state_->Frame();
    stepsTaken_ += steps;
    drawn_ = true;
    ++framesDrawn_;
    HoldIfDue();
}

// Clearing drawn_ makes a second erase harmless. Resize and End clear it too, so an old frame is
// not erased on replaced or detached memory.
void SaverRun::EraseFrame() {
    if (!drawn_) return;
    drawn_ = false;
    state_->EraseFrame();
}

void SaverRun::Frame(FramePresenter& presenter) {
    const RunPhase phase = Phase();
    if (phase == RunPhase::Idle || phase == RunPhase::Ended) return;
    // The held frame stays on the screen: nothing is drawn or presented,
    // and the pacer still keeps a host's loop from spinning.
    if (phase == RunPhase::Held) {
        if (pacer_.has_value()) pacer_->WaitForNextFrame();
        return;
    }
    DrawFrame();
    if (pacer_.has_value()) pacer_->WaitForNextFrame();
    damage_.Collect(state_->Screen);
    if (presenter.Present(FrameChanges(state_->Screen, damage_))) damage_.Presented();
    // The hold frame stays on the surface as well as on the screen, so the
    // host can show it again under something new (PresentHeld).
    if (Phase() != RunPhase::Held) EraseFrame();
}

bool SaverRun::PresentHeld(FramePresenter& presenter) {
    if (Phase() != RunPhase::Held || !drawn_) return false;
    return presenter.Present(FrameChanges(state_->Screen, damage_));
}

bool SaverRun::MouseDown() {
    if (Running() && rules_ != nullptr && rules_->MouseDown()) End();
    return Phase() == RunPhase::Ended;
}

bool SaverRun::MouseMove(float x, float y) {
    if (Running() && rules_ != nullptr && rules_->MouseMove(x, y)) End();
    return Phase() == RunPhase::Ended;
}

void SaverRun::CloseRequest() {
    if (rules_ != nullptr) rules_->CloseRequest();
    End();
}

RunPhase SaverRun::Phase() const {
    if (rules_ != nullptr && rules_->Ended()) return RunPhase::Ended;
    return phase_;
}

void SaverRun::End() {
    if (phase_ == RunPhase::Ended) return;
    phase_ = RunPhase::Ended;
    drawn_ = false;
    state_->End();
}

const RasterRow& SaverRun::Raster() const { return *state_->Raster; }

}  // namespace flurvane
