#include "wayland_span.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "error_line.h"
#include "wayland_output.h"
#include "wayland_saver.h"

namespace flurvane::wayland {

SpanSaver::SpanSaver(WaylandSaver& program)
    : program_(program),
      random_(Random::Stream(0)),
      run_(random_, &program.Rules()),
      schedule_(program.Clock(), program.Launch().Options.FramesPerSecond) {}

SpanSaver::~SpanSaver() {
    run_.Resize(nullptr, 0, 0, 0);
    run_.End();
}

void SpanSaver::Layout(const std::vector<SaverOutput*>& outputs) {
    std::vector<OutputPlace> places;
    std::vector<SaverOutput*> shown;
    for (SaverOutput* output : outputs) {
        if (output->ConfiguredWidth() <= 0 || output->ConfiguredHeight() <= 0) continue;
        const OutputDescription& d = output->Described();
        places.push_back({{static_cast<std::int32_t>(std::lround(d.LayoutX)), static_cast<std::int32_t>(std::lround(d.LayoutY)),
                           output->ConfiguredWidth(), output->ConfiguredHeight()},
                          output->UnitScale()});
        shown.push_back(output);
    }
    const SpanLayout layout = PlanSpan(places);
    // The saver lets go of the old memory first.
    run_.Resize(nullptr, 0, 0, 0);
    parts_.clear();
    memory_ = PixelBuffer();
    width_ = height_ = 0;
    if (layout.Width <= 0 || layout.Height <= 0) return;
    memory_ = PixelBuffer(static_cast<std::size_t>(layout.Width) * static_cast<std::size_t>(layout.Height) * 4);
    if (memory_.Empty()) {
        SayError("the span of " + std::to_string(layout.Width) + "x" + std::to_string(layout.Height) +
                 " pixels cannot be made: no memory");
        return;
    }
    width_ = layout.Width;
    height_ = layout.Height;
    parts_.reserve(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const PixelRect& area = layout.Parts[i];
        if (area.Empty() || !shown[i]->TakeSpanPart(area.Width, area.Height)) continue;
        Part& part = parts_.emplace_back();
        part.Output = shown[i];
        part.Area = area;
        // The part's rows inside the span's bottom-up memory: its lowest
        // line's row, at its left edge, with the span's row length.
        std::uint8_t* lowest = memory_.Data() + BottomUpRowOffset(height_, width_ * 4, area.Y + area.Height - 1) +
                               static_cast<std::size_t>(area.X) * 4;
        part.View.Attach(lowest, area.Width, area.Height, width_ * 4);
    }
    run_.Resize(memory_.Data(), width_, height_, width_ * 4);
    if (run_.Phase() == RunPhase::Idle && !parts_.empty())
        run_.Start(program_.Launch().Config, program_.Steps(random_), program_.Launch().Options);
}

std::int64_t SpanSaver::NextFrameTime(std::int64_t now) const {
    // The held frame (the test aids' hold) stays: only a part that could
    // not take it when it came is given it, once it can.
    if (run_.Phase() == RunPhase::Held) {
        for (const Part& part : parts_)
            if (part.Behind && part.Output->ReadyForSpanFrame()) return now;
        return INT64_MAX;
    }
    // While any output shows the span it draws; once every one is covered
    // (the wallpaper's rule), nothing wakes it for frames.
    if (!parts_.empty() &&
        std::all_of(parts_.begin(), parts_.end(), [](const Part& part) { return part.Output->Covered(); }))
        return INT64_MAX;
    // Paced by the first part's output that is not covered (a covered one
    // gets no frame callbacks, and would stall the others): its frame
    // callback and a free buffer open the gate; the others show the frame
    // if they can take it.
    const auto pacer = std::find_if(parts_.begin(), parts_.end(), [](const Part& part) { return !part.Output->Covered(); });
    const FrameGate gate{.Running = run_.Phase() == RunPhase::Running,
                         .Shown = !parts_.empty(),
                         .CallbackPending = false,
                         .BufferFree = pacer != parts_.end() && pacer->Output->ReadyForSpanFrame()};
    return schedule_.Next(gate, now);
}

void SpanSaver::DrawFrameIfDue(std::int64_t now) {
    if (NextFrameTime(now) > now) return;
    if (run_.Phase() == RunPhase::Held) {
        repairing_ = true;
        run_.PresentHeld(*this);
        repairing_ = false;
        return;
    }
    run_.Frame(*this);
    schedule_.Took(now);
}

bool SpanSaver::Present(const FrameChanges& changes) {
    bool any = false;
    for (Part& part : parts_) {
        if (repairing_ && !part.Behind) continue;
        // A part that cannot take the frame now keeps what it shows, and
        // repairs it at the frame it takes next (or, the frame held, as
        // soon as it can).
        part.Behind = true;
        if (!part.Output->ReadyForSpanFrame()) continue;
        part.Send.assign(part.Shown.begin(), part.Shown.end());
        if (part.Whole) part.Send.push_back(part.Area);
        const std::size_t before = part.Send.size();
        part.Send.insert(part.Send.end(), changes.Drawn().begin(), changes.Drawn().end());
        part.Damage.TakePart(part.Send, before, part.Area);
        if (!part.Output->PresentPart(FrameChanges(part.View, part.Damage))) continue;
        part.Behind = false;
        part.Whole = false;
        any = true;
        part.Shown.clear();
        for (const PixelRect& r : changes.Drawn())
            if (r.X < part.Area.X + part.Area.Width && part.Area.X < r.X + r.Width &&
                r.Y < part.Area.Y + part.Area.Height && part.Area.Y < r.Y + r.Height)
                part.Shown.push_back(r);
    }
    return any;
}

}  // namespace flurvane::wayland
