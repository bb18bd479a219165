#include "saver/saver_run.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "saver/calibration.h"
#include "saver/saver_state.h"

namespace flurvane {

std::int32_t FrameChanges::Count() const {
    return std::clamp<std::int32_t>(surface_.DirtyCount, 0, static_cast<std::int32_t>(surface_.DirtyRects.size()));
}

PixelRect FrameChanges::Rect(std::int32_t k) const {
    const Surface& s = surface_;
    if (!s.Attached() || s.RowBytes <= 0 || k < 0 || k >= Count()) return {};
    const DirtyRect& d = s.DirtyRects[static_cast<std::size_t>(k)];
    if (d.SpanBytes <= 0 || d.EndOffset < d.StartOffset || d.StartOffset < 0) return {};
    // Memory rows run bottom-up: the rectangle's lowest memory row is its
    // bottom screen line.
    const std::int64_t rowBytes = s.RowBytes;
    const std::int64_t lowRow = d.StartOffset / rowBytes;
    const std::int64_t highRow = d.EndOffset / rowBytes;
    const std::int64_t left = (d.StartOffset - lowRow * rowBytes) / 4;
    const std::int64_t x0 = std::max<std::int64_t>(left, 0);
    const std::int64_t x1 = std::min<std::int64_t>(left + d.SpanBytes / 4, s.ScreenW);
    const std::int64_t y0 = std::max<std::int64_t>(s.ScreenH - 1 - highRow, 0);
    const std::int64_t y1 = std::min<std::int64_t>(s.ScreenH - lowRow, s.ScreenH);
    if (x1 <= x0 || y1 <= y0) return {};
    return PixelRect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                     static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0)};
}

PixelRect FrameChanges::Bounds() const {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    const std::int32_t n = Count();
    for (std::int32_t k = 0; k < n; ++k) {
        const PixelRect r = Rect(k);
        if (r.Empty()) continue;
        if (!any) {
            x0 = r.X, y0 = r.Y, x1 = r.X + r.Width, y1 = r.Y + r.Height;
            any = true;
            continue;
        }
        x0 = std::min(x0, r.X);
        y0 = std::min(y0, r.Y);
        x1 = std::max(x1, r.X + r.Width);
        y1 = std::max(y1, r.Y + r.Height);
    }
    if (!any) return {};
    return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

RasterPath ChooseRasterPath(const SaverRunOptions& options) {
    if (options.Raster.has_value()) return *options.Raster;
    const ProcessEnvironment process;
    const RasterChoice choice = RasterPathFromEnvironment(options.Env != nullptr ? *options.Env : process);
    // Said once per process, however many savers (outputs) start.
    static std::atomic<bool> complained{false};
    if (!choice.Complaint.empty() && !complained.exchange(true))
        std::fprintf(stderr, "flurvane: %s\n", choice.Complaint.c_str());
    return choice.Path;
}

TimeSteps MeasureTimeSteps(Random& random, TickCounter& ticks) {
    return LimitTimeStep(CalibrateSpeed(random, ticks));
}

TimeSteps StartTimeSteps(const SaverRunOptions& options, Random& random, TickCounter* ticks) {
    if (options.FixedTimeStep.has_value()) return DeriveLags(*options.FixedTimeStep);
    if (ticks == nullptr) return LimitTimeStep(TimeSteps{});
    return MeasureTimeSteps(random, *ticks);
}

SaverRun::SaverRun(Random& random, ExitRules* rules)
    : state_(std::make_unique<SaverState>(random)), rules_(rules) {}

SaverRun::~SaverRun() = default;

void SaverRun::Start(const Settings& settings, TickCounter& ticks, const SaverRunOptions& options) {
    if (started_ || ended_) return;
    StartWith(settings, StartTimeSteps(options, state_->Rng, &ticks), options);
}

void SaverRun::Start(const Settings& settings, const TimeSteps& steps, const SaverRunOptions& options) {
    if (started_ || ended_) return;
    StartWith(settings, steps, options);
}

void SaverRun::StartWith(const Settings& settings, const TimeSteps& steps, const SaverRunOptions& options) {
    started_ = true;
    steps_ = steps;
    state_->Raster = ChooseRasterPath(options);
    if (options.Pacer != nullptr) pacer_.emplace(*options.Pacer, options.FramesPerSecond);
    holdFrame_ = options.HoldFrame;
    state_->Load(settings, steps);
    state_->Activate();
}

void SaverRun::Resize(std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t rowBytes) {
    if (ended_) return;
    // The rectangles of a frame not yet erased lie on the old memory: they
    // are forgotten, never erased on the new one.
    state_->Screen.DirtyCount = 0;
    state_->Screen.DirtyRects.clear();
    drawn_ = false;
    state_->Resize(pixels, width, height, rowBytes);
}

void SaverRun::DrawFrame() {
    if (!Running()) return;
    if (drawn_) EraseFrame();
    state_->Frame();
    drawn_ = true;
    ++framesDrawn_;
}

void SaverRun::EraseFrame() {
    if (!drawn_) return;
    drawn_ = false;
    state_->EraseFrame();
}

void SaverRun::Frame(FramePresenter& presenter) {
    if (!Running()) return;
    // The held frame stays on the screen: nothing is drawn or presented,
    // and the pacer still keeps a host's loop from spinning.
    if (holdFrame_.has_value() && framesDrawn_ >= *holdFrame_) {
        if (pacer_.has_value()) pacer_->WaitForNextFrame();
        return;
    }
    DrawFrame();
    if (pacer_.has_value()) pacer_->WaitForNextFrame();
    presenter.Present(FrameChanges(state_->Screen));
    EraseFrame();
}

bool SaverRun::MouseDown() {
    if (Running() && rules_ != nullptr && rules_->MouseDown()) End();
    return Ended();
}

bool SaverRun::MouseMove(float x, float y) {
    if (Running() && rules_ != nullptr && rules_->MouseMove(x, y)) End();
    return Ended();
}

void SaverRun::CloseRequest() {
    if (rules_ != nullptr) rules_->CloseRequest();
    End();
}

bool SaverRun::Running() const { return started_ && !Ended() && state_->Running; }

bool SaverRun::Ended() const { return ended_ || (rules_ != nullptr && rules_->Ended()); }

void SaverRun::End() {
    if (ended_) return;
    ended_ = true;
    drawn_ = false;
    state_->End();
}

RasterPath SaverRun::Raster() const { return state_->Raster; }

}  // namespace flurvane
