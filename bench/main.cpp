// flurvane-bench: what a frame of the saver core costs.
//
// For each scenario and drawing path: nanoseconds per frame for the whole
// core frame and for each phase, nanoseconds per drawn box pixel, the floor
// (a plain write and erase of every pixel of the rectangles that very frame
// recorded) and heap allocations per frame after the warm-up. With the X11
// host built, also the full-frame present against the changed-rectangles
// present; with the Wayland host's, the copy into its buffers. A summary
// table follows Google Benchmark's own report.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "scenarios.h"

#if defined(FLURVANE_BENCH_WAYLAND_COPY)
#include "wayland_copy.h"
#endif
#if defined(FLURVANE_BENCH_PRESENT)
#include "present.h"
#endif

namespace flurvane::bench {
namespace {

// Holds per-frame means once stored in Results(), though BenchFrame also uses one as the running
// sum before it divides. Times are in nanoseconds and are turned into microseconds only when
// printed.
struct Figures {
    double FrameNs = 0;
    double ChainNs = 0;
    double SparksNs = 0;
    double EraseNs = 0;
    double FloorNs = 0;
    double BoxPixels = 0;
    double AllocsPerFrame = 0;
};

// The one table shared by BenchFrame, which fills it while Google Benchmark runs, and
// PrintSummary, which reads it afterwards. Being a function-local static, it is built on first use
// and lives until the process ends.
std::map<std::string, Figures>& Results() {
    static std::map<std::string, Figures> results;
    return results;
}

// Gives text such as "heavy/avx512". Writer and readers of Results() must build the same key, and
// main() and PrintInterleaved() put their own prefix before it, so a change here also changes the
// names that filters match.
std::string Key(const Scenario& scenario, const RasterRow* path) {
    return std::string(scenario.Name) + "/" + path->Name;
}

// Runs once per repetition, each time with a fresh saver. The warm-up happens in the constructor
// of ScenarioRun, before the measured loop, so neither its time nor its allocations reach the
// figures.
void BenchFrame(benchmark::State& state, const Scenario* scenario, const RasterRow* path) {
    ScenarioRun run(*scenario, path);
    SaverState& s = run.Run.State();
    Figures sum;
    std::uint64_t allocations = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        // The counter is read right around the frame, so allocations made by Google Benchmark or
        // by the bookkeeping below stay out of the figure.
        const std::uint64_t before = HeapAllocations();
        const FrameCost cost = TimedFrame(s, true);
        allocations += HeapAllocations() - before;
        // Manual time is given in seconds: a frame of 2000000 ns is reported as 0.002. Frame()
        // leaves out the floor pass, which ran in the same call but is no part of the saver's
        // work.
        state.SetIterationTime(cost.Frame() / 1e9);
        sum.FrameNs += cost.Frame();
        sum.ChainNs += cost.Chain;
        sum.SparksNs += cost.Sparks;
        sum.EraseNs += cost.Erase;
        sum.FloorNs += cost.Floor;
        sum.BoxPixels += static_cast<double>(cost.BoxPixels);
        ++frames;
    }
    // Keeps the divisions below defined if the loop never ran a frame.
    const double n = frames > 0 ? static_cast<double>(frames) : 1.0;
    Figures avg{sum.FrameNs / n, sum.ChainNs / n,  sum.SparksNs / n, sum.EraseNs / n,
                sum.FloorNs / n, sum.BoxPixels / n, static_cast<double>(allocations) / n};
    // With repetitions, the summary keeps the least disturbed run.
    const auto known = Results().find(Key(*scenario, path));
    // The whole set is replaced at once, so the phase figures of a row belong to the same run as
    // its frame time. With means of 900 and 850 ns from two repetitions, the second set stays.
    if (known == Results().end() || avg.FrameNs < known->second.FrameNs) Results()[Key(*scenario, path)] = avg;
    state.counters["chain_ns"] = avg.ChainNs;
    state.counters["sparks_ns"] = avg.SparksNs;
    state.counters["erase_ns"] = avg.EraseNs;
    state.counters["floor_ns"] = avg.FloorNs;
    state.counters["box_px"] = avg.BoxPixels;
    // Drawing cost only: the sparks phase divided by the pixels of the recorded rectangles,
    // without chain or erase. 30000 ns over 20000 pixels gives 1.5; a run that drew nothing gives
    // 0.
    state.counters["ns_per_box_px"] = avg.BoxPixels > 0 ? avg.SparksNs / avg.BoxPixels : 0;
    state.counters["frame_per_floor"] = avg.FloorNs > 0 ? avg.FrameNs / avg.FloorNs : 0;
    state.counters["allocs_per_frame"] = avg.AllocsPerFrame;
    state.counters["warmup_frames"] = static_cast<double>(run.WarmUpFrames);
}

// Keeps addresses into the table of RasterRows(), so that table must outlive the run.
// PrintInterleaved() relies on these addresses when it tells the reference path from the others by
// pointer.
std::vector<const RasterRow*> Paths() {
    std::vector<const RasterRow*> paths;
    for (const RasterRow& row : RasterRows())
        if (row.Available()) paths.push_back(&row);
    return paths;
}

void PrintSummary() {
    // Nothing was measured, for example because a filter left out the frame benchmarks, so not
    // even a heading is printed.
    if (Results().empty()) return;
    std::printf("\nCore frame per scenario and drawing path (means over the measured frames)\n");
    std::printf("%-10s %-10s %11s %9s %11s %10s %11s %9s %12s %8s\n", "scenario", "path", "frame us",
                "speed-up", "sparks us", "ns/box px", "floor us", "x floor", "allocs/frame", "box px");
    for (const Scenario& scenario : Scenarios()) {
        // The reference may itself have been filtered out. Its absence doesn't drop the rows of
        // the other paths; they show a speed-up of 0.00x instead.
        const auto ref = Results().find(Key(scenario, &ReferenceRaster()));
        for (const RasterRow* path : Paths()) {
            const auto it = Results().find(Key(scenario, path));
            if (it == Results().end()) continue;
            const Figures& f = it->second;
            // A reference frame of 900000 ns against 300000 ns on this path prints as 3.00x, so
            // values below 1 mean slower than the reference.
            const double speedup = ref != Results().end() && f.FrameNs > 0 ? ref->second.FrameNs / f.FrameNs : 0;
            std::printf("%-10s %-10s %11.1f %8.2fx %11.1f %10.2f %11.1f %8.2fx %12.2f %8.0f\n", scenario.Name,
                        path->Name, f.FrameNs / 1e3, speedup, f.SparksNs / 1e3,
                        f.BoxPixels > 0 ? f.SparksNs / f.BoxPixels : 0, f.FloorNs / 1e3,
                        f.FloorNs > 0 ? f.FrameNs / f.FloorNs : 0, f.AllocsPerFrame, f.BoxPixels);
        }
    }
    std::printf("speed-up: reference frame / this path's frame; x floor: frame / floor, the floor being\n"
                "one plain write and one erase of every pixel of the rectangles each frame recorded.\n");
}

// The speed-up once more, with the reference and the path measured in turns:
// blocks of frames alternate between two savers in the same state, one on
// each path, and the figure is the median of the blocks' ratios. A machine
// whose speed drifts (other guests on the host, frequency changes) then
// slows both sides of each ratio alike.
struct Interleaved {
    double ReferenceUs = 0;  // median block mean, reference
    double PathUs = 0;       // median block mean, this path
    double Ratio = 0;        // median of the blocks' ratios
    double LowRatio = 0;     // the lowest block's ratio
};

// Takes its values by copy because sorting reorders them. An even count gives the mean of the
// middle two: 4, 1, 3, 2 gives 2.5. An empty list gives 0.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Needs at least one frame, since the sum is divided by the count. The floor pass is switched off
// here: its time wouldn't count, but its writes would still run between drawing and erasing.
double BlockMeanNs(SaverState& s, int frames) {
    double sum = 0;
    for (int n = 0; n < frames; ++n) sum += TimedFrame(s, false).Frame();
    return sum / frames;
}

// Both savers are warmed up before the first block and carry their state on from block to block.
// At least one block is needed, because the lowest ratio is read from the list without a check for
// an empty one.
Interleaved MeasureInterleaved(const Scenario& scenario, const RasterRow* path, int blocks, int framesPerBlock) {
    ScenarioRun reference(scenario, &ReferenceRaster());
    ScenarioRun fast(scenario, path);
    std::vector<double> refMeans, pathMeans, ratios;
    for (int b = 0; b < blocks; ++b) {
        double r = 0, f = 0;
        // Alternate which side goes first, so neither always follows the other.
        if (b % 2 == 0) {
            r = BlockMeanNs(reference.Run.State(), framesPerBlock);
            f = BlockMeanNs(fast.Run.State(), framesPerBlock);
        } else {
            f = BlockMeanNs(fast.Run.State(), framesPerBlock);
            r = BlockMeanNs(reference.Run.State(), framesPerBlock);
        }
        refMeans.push_back(r);
        pathMeans.push_back(f);
        // Each ratio pairs two neighbouring blocks. The median of these ratios is reported, which
        // needn't equal the ratio of the two median times printed beside it.
        ratios.push_back(f > 0 ? r / f : 0);
    }
    return Interleaved{Median(refMeans) / 1e3, Median(pathMeans) / 1e3, Median(ratios),
                       *std::min_element(ratios.begin(), ratios.end())};
}

void PrintInterleaved(const std::string& filter, int frames) {
    constexpr int kBlocks = 20;
    // Splits the frame count over the blocks: 1000 frames make 20 blocks of 50. The remainder is
    // dropped, and below 20 frames each block still gets one, so --frames 10 measures 20 per side.
    const int perBlock = std::max(1, frames / kBlocks);
    bool header = false;
    for (const Scenario& scenario : Scenarios()) {
        for (const RasterRow* path : Paths()) {
            if (path == &ReferenceRaster()) continue;
            const std::string name = "Interleaved/" + Key(scenario, path);
            // A plain substring test on the full name, not a regular expression. An empty filter
            // lets each pair through.
            if (!filter.empty() && name.find(filter) == std::string::npos) continue;
            // The heading waits for the first pair that passes the filter, so a filter that
            // matches nothing prints nothing.
            if (!header) {
                std::printf("\nSpeed-up measured in turns (%d blocks of %d frames per side, medians)\n", kBlocks,
                            perBlock);
                std::printf("%-10s %-10s %13s %11s %9s %13s\n", "scenario", "path", "reference us", "path us",
                            "speed-up", "lowest block");
                header = true;
            }
            const Interleaved m = MeasureInterleaved(scenario, path, kBlocks, perBlock);
            std::printf("%-10s %-10s %13.1f %11.1f %8.2fx %12.2fx\n", scenario.Name, path->Name,
                        m.ReferenceUs, m.PathUs, m.Ratio, m.LowRatio);
        }
    }
}

const char* kUsage =
    "usage: flurvane-bench [--frames N] [--no-present] [Google Benchmark options]\n"
    "\n"
    "Measures the saver core frame by frame in the scenarios default (1920x1080,\n"
    "default settings), heavy (1920x1080, Size 10, Explosion 100, Scatter 100,\n"
    "Quantity 1000, no random switches) and heavy-4k (the same at 3840x2160), all\n"
    "with the time step 0.0325, for each drawing path; then the Wayland host's\n"
    "copy into its buffers, and the X11 present path under its own Xvfb. Each benchmark warms up until its pool is full and then\n"
    "measures N frames (default 1000).\n"
    "  --frames N      frames measured per benchmark\n"
    "  --no-present    skip the X11 present benchmarks\n"
    "  --no-turns      skip the speed-ups measured in turns\n"
    "  --turns TEXT    measure in turns only the pairs whose name holds TEXT\n"
    "                  (e.g. heavy-4k/avx512; names are Interleaved/scenario/path)\n"
    "  e.g. --benchmark_filter=heavy to run only the heavy scenarios\n";

}  // namespace
}  // namespace flurvane::bench

// Takes out its own options, hands the rest to Google Benchmark, checks the measuring itself, then
// registers, runs and prints. Bad arguments end with 2, a failed self-check with 1.
int main(int argc, char** argv) {
    using namespace flurvane::bench;
    int frames = 1000;
    bool present = true;
    bool turns = true;
    std::string turnsFilter;
    // Google Benchmark expects the program name in the first slot, as in argv, so the list of
    // passed-on arguments starts with it.
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            benchmark::PrintDefaultHelp();
            return 0;
        }
        if (arg == "--frames") {
            char* end = nullptr;
            const long value = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
            // The test for a missing argument must come first, because end is still null then and
            // must not be read. "12x" fails on the leftover x, an empty text on its value 0, and a
            // number too large for long on the upper limit.
            if (i + 1 >= argc || *end != '\0' || value < 1 || value > 10000000) {
                std::fprintf(stderr, "flurvane-bench: --frames wants a count from 1 to 10000000\n");
                return 2;
            }
            frames = static_cast<int>(value);
            ++i;
        } else if (arg == "--no-present") {
            present = false;
        } else if (arg == "--no-turns") {
            turns = false;
        } else if (arg == "--turns") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "flurvane-bench: --turns wants a text\n");
                return 2;
            }
            turnsFilter = argv[++i];
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    // Removes the options it knows from the list and lowers the count. What is left belongs to
    // neither side and is rejected on the next line.
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 2;

    // The allocation figures mean something only if the counting operator
    // new is the one in use.
    {
        const std::uint64_t before = HeapAllocations();
        auto probe = std::make_unique<int>(1);
        // Keeps the compiler from dropping the unused allocation, which would leave the counter
        // unchanged and fail the check wrongly.
        benchmark::DoNotOptimize(probe.get());
        if (HeapAllocations() == before) {
            std::fprintf(stderr, "flurvane-bench: heap allocations are not being counted\n");
            return 1;
        }
    }
    if (!TimedFrameMatchesSaver()) {
        std::fprintf(stderr, "flurvane-bench: the timed frame no longer matches SaverState::Frame()\n");
        return 1;
    }
    for (const Scenario& scenario : Scenarios()) {
        for (const flurvane::RasterRow* path : Paths()) {
            const std::string name = "Frame/" + Key(scenario, path);
            // The benchmark runs only later and keeps the pointer to the scenario until then,
            // which holds because Scenarios() returns a static list. The fixed iteration count
            // keeps Google Benchmark from choosing its own.
            benchmark::RegisterBenchmark(name.c_str(), BenchFrame, &scenario, path)
                ->Iterations(frames)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
#if defined(FLURVANE_BENCH_WAYLAND_COPY)
    RegisterWaylandCopyBenchmarks(frames);
#endif
#if defined(FLURVANE_BENCH_PRESENT)
    if (present) RegisterPresentBenchmarks(frames);
#else
    (void)present;
#endif
    // The summaries below read tables that are filled during this call, so they have to come after
    // it.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    // Runs outside Google Benchmark, so --benchmark_filter has no effect on it; --turns and
    // --no-turns steer it.
    if (turns) PrintInterleaved(turnsFilter, frames);
#if defined(FLURVANE_BENCH_WAYLAND_COPY)
    PrintWaylandCopySummary();
#endif
#if defined(FLURVANE_BENCH_PRESENT)
    PrintPresentSummary();
#endif
    return 0;
}
