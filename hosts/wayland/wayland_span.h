#pragma once
// monitors=span on Wayland: one saver across every output.
//
// The outputs' logical rectangles (xdg-output's positions, the sizes their
// surfaces were configured to) make one box; the saver draws it in the
// largest scale's pixels (PlanSpan, saver/screen_plan.h) on memory of its
// own, and each output's buffers take its part of every frame, pixel for
// pixel, shown over the output's surface through a viewport: the compositor
// scales a part once (an output at a smaller scale), or not at all (the
// output at the span's scale). Outputs that come, go or change scale lay
// the span out again, on new memory.

#include <cstdint>
#include <vector>

#include "base/random.h"
#include "frame_gate.h"
#include "pixel_buffer.h"
#include "saver/frame_changes.h"
#include "saver/saver_run.h"
#include "saver/screen_plan.h"

namespace flurvane::wayland {

class SaverOutput;
class WaylandSaver;

class SpanSaver final : private FramePresenter {
public:
    explicit SpanSaver(WaylandSaver& program);
    ~SpanSaver() override;
    SpanSaver(const SpanSaver&) = delete;
    SpanSaver& operator=(const SpanSaver&) = delete;

    // The span over `outputs` (those showing a part, configured or not):
    // the layout, the memory, every output's buffers; the saver starts at
    // the first layout with a part to show.
    void Layout(const std::vector<SaverOutput*>& outputs);

    SaverRun& Run() { return run_; }
    bool Started() const { return run_.Phase() != RunPhase::Idle; }
    std::int64_t NextFrameTime(std::int64_t now) const;
    void DrawFrameIfDue(std::int64_t now);

private:
    bool Present(const FrameChanges& changes) override;

    struct Part {
        SaverOutput* Output = nullptr;
        PixelRect Area;      // in span pixels
        Surface View;        // the span's memory, seen as the part's own surface
        // What the frame this output shows last drew on it, in span pixels:
        // each part keeps its own, since one output may take a frame that
        // another cannot (no buffer free, its frame callback not come).
        std::vector<PixelRect> Shown;
        std::vector<PixelRect> Send;  // Shown, then this frame's rectangles
        FrameDamage Damage;           // Send in the part's pixels
        bool Behind = false;          // it could not take the last frame presented
        // Laid out anew: what its buffers showed before is not in Shown, so
        // its first present damages the whole part.
        bool Whole = true;
    };
    bool repairing_ = false;  // presenting the held frame to the parts behind only

    WaylandSaver& program_;
    Random random_;  // the default stream: the span is the one saver
    SaverRun run_;
    FrameSchedule schedule_;
    PixelBuffer memory_;
    std::int32_t width_ = 0, height_ = 0;
    std::vector<Part> parts_;
};

}  // namespace flurvane::wayland
