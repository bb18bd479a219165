/*
 * Builds warmed-up savers for the fixed scenarios and times their frames phase by phase.
 * ScenarioRun brings a saver to a steady state on the chosen drawing path; TimedFrame then repeats
 * the saver's own frame from its single steps, reading the clock between them. Because that
 * sequence is written out a second time here, TimedFrameMatchesSaver runs it beside the real frame
 * and compares the results exactly. A change to the saver's frame therefore has to be followed in
 * TimedFrame.
 */
#include "scenarios.h"

#include <chrono>

#include "render/surface.h"
#include "scenario_settings.h"
#include "settings/settings_store.h"
#include "sim/emitters.h"
#include "sim/pool.h"

namespace flurvane::bench {

const std::vector<Scenario>& Scenarios() {
    // Built on the first call and kept until the process ends, so callers may hold pointers to
    // single scenarios, as the registered benchmarks do.
    static const std::vector<Scenario> list = [] {
        const Settings heavy = HeavySettings();
        return std::vector<Scenario>{
            {"default", 1920, 1080, DefaultSettings(), 0.0325f},
            {"heavy", 1920, 1080, heavy, 0.0325f},
            {"heavy-4k", 3840, 2160, heavy, 0.0325f},
        };
    }();
    return list;
}

// Memory must be set up before Run, which draws into it; the order of the members in the struct
// ensures that. At 4 bytes per pixel, 1920x1080 takes 8294400 bytes.
ScenarioRun::ScenarioRun(const Scenario& scenario, const RasterRow* path)
    : Memory(static_cast<std::size_t>(scenario.Width) * static_cast<std::size_t>(scenario.Height) * 4),
      Run(Rng, scenario.Config, scenario.Width, scenario.Height, scenario.TimeStep,
          std::span<std::uint8_t>(Memory.Data(), Memory.Size())) {
    SaverState& s = Run.State();
    s.Raster = path;
    // The chain starts in the top-left corner and leaves it at the first
    // span change; a spark lives a few hundred frames. So the warm-up runs
    // 1500 frames (several span changes, every spark replaced), and longer
    // while the pool is not yet full (bounded, for pools that never fill).
    constexpr std::int64_t kWarmUp = 1500;
    constexpr std::int64_t kBound = 20000;
    // LiveLast is an index, so the number of live sparks is one more: a pool of 1000 is full at
    // 999.
    while (WarmUpFrames < kWarmUp || (WarmUpFrames < kBound && s.Pool.LiveLast + 1 < s.Pool.PoolSize)) {
        Run.Frame();
        Run.Erase();
        ++WarmUpFrames;
    }
}

namespace {

using Clock = std::chrono::steady_clock;

double Nanoseconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::nano>(b - a).count();
}

// The floor: each pixel of each recorded rectangle written once, then erased
// once, by the plainest loops.
std::int64_t TouchRects(Surface& screen, std::uint32_t value) {
    std::int64_t pixels = 0;
    for (std::int32_t k = 0; k < screen.DirtyCount; ++k) {
        const DirtyRect& rect = screen.DirtyRects[k];
        const std::int64_t width = rect.SpanBytes / 4;
        if (width <= 0) continue;
        // Offsets are in bytes, and EndOffset lies in the last row, which still counts. With
        // RowBytes 7680, SpanBytes 12, StartOffset 15368 and EndOffset 23048, rows start at pixels
        // 3842 and 5762, 6 pixels in all. Overlapping rectangles count again.
        for (std::int64_t row = rect.StartOffset / 4; row <= rect.EndOffset / 4; row += screen.RowBytes / 4) {
            std::uint32_t* p = screen.PixelLongs + row;
            for (std::int64_t x = 0; x < width; ++x) p[x] = value;
            pixels += width;
        }
    }
    return pixels;
}

}  // namespace

FrameCost TimedFrame(SaverState& s, bool floor) {
    FrameCost cost;
    const Clock::time_point t0 = Clock::now();
    HeadStep(s.Chain, s.Chain.Emitters[0]);
    const std::int32_t last = s.Chain.LastEmitter;
    // Goes in rising order, so each emitter follows one that has already moved in this frame.
    for (std::int32_t i = 1; i <= last; ++i) FollowStep(s.Chain, s.Chain.Emitters[i - 1], s.Chain.Emitters[i]);
    const Clock::time_point t1 = Clock::now();
    if (s.Screen.ScreenH > 0) UpdateSparks(s.Pool, s.Chain, s.Rng, s.TimeStep, s.Screen, *s.Raster);
    const Clock::time_point t2 = Clock::now();
    // The test comes before the clock advances, so it sees the time as the previous frame left it.
    if (s.SpanClock > s.SpanLength) s.SpanChange();
    s.SpanClock = static_cast<float>(static_cast<double>(s.SpanClock) + s.TimeStep);
    const Clock::time_point t3 = Clock::now();
    if (floor) {
        // Only this first pass is counted; the second goes over the same pixels.
        cost.BoxPixels = TouchRects(s.Screen, 0x00ffffffu);
        TouchRects(s.Screen, 0);
    }
    const Clock::time_point t4 = Clock::now();
    s.EraseFrame();
    const Clock::time_point t5 = Clock::now();
    // The chain's time has two parts, before and after the sparks.
    cost.Chain = Nanoseconds(t0, t1) + Nanoseconds(t2, t3);
    cost.Sparks = Nanoseconds(t1, t2);
    cost.Floor = Nanoseconds(t3, t4);
    cost.Erase = Nanoseconds(t4, t5);
    return cost;
}

bool TimedFrameMatchesSaver() {
    for (const Scenario& scenario : Scenarios()) {
        if (scenario.Width > 1920) continue;
        Random ra, rb;
        OffscreenRun a(ra, scenario.Config, scenario.Width, scenario.Height, scenario.TimeStep);
        OffscreenRun b(rb, scenario.Config, scenario.Width, scenario.Height, scenario.TimeStep);
        SaverState& sa = a.State();
        SaverState& sb = b.State();
        for (int frame = 0; frame < 300; ++frame) {
            a.Frame();
            a.Erase();
            TimedFrame(sb, false);
            // Exact comparison is intended: equal steps on equal random numbers must give
            // identical values. Checking LiveLast first also keeps the spark loop below within
            // both lists.
            if (sa.Pool.LiveLast != sb.Pool.LiveLast || sa.SpanClock != sb.SpanClock || sa.Chain.TargetX != sb.Chain.TargetX ||
                sa.Chain.TargetY != sb.Chain.TargetY)
                return false;
            for (std::int32_t i = 0; i <= sa.Chain.LastEmitter; ++i)
                if (sa.Chain.Emitters[i].X != sb.Chain.Emitters[i].X || sa.Chain.Emitters[i].Y != sb.Chain.Emitters[i].Y) return false;
            for (std::int32_t q = 0; q <= sa.Pool.LiveLast; ++q) {
                const Spark& x = sa.Pool.Sparks[sa.Pool.LiveList[q]];
                const Spark& y = sb.Pool.Sparks[sb.Pool.LiveList[q]];
                if (x.X != y.X || x.Y != y.Y || x.Bright != y.Bright) return false;
            }
        }
        // The next random number differs if one side has drawn more often than the other, even
        // where positions still agree.
        if (ra.Next() != rb.Next()) return false;
    }
    return true;
}

}  // namespace flurvane::bench
