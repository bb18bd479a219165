// flurvane-soak: runs the saver core for many frames on a small surface and
// checks after every frame that the spark pool, the recorded rectangles and
// the surface keep their rules, and that memory does not grow.

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/random.h"
#include "frame_checks.h"
#include "render/rasterizer_fast.h"
#include "saver/saver_state.h"
#include "saver/time_step.h"
#include "settings/settings_store.h"

// Every allocation of the program goes through here, so the soak can show
// that the frame loop allocates nothing.
namespace {
// On only inside SoakRun's frame loop, so building the saver, the checkers and the report does not
// count. SoakRun switches it off on both ways out, the normal end and a failed check.
bool g_countAllocations = false;
// Adds up over all runs and is never reset; main passes the soak only if it is still 0 at the end.
long long g_allocations = 0;

// A request is counted before malloc is tried, so a failing one counts too. malloc(0) may return
// null without being out of memory, while operator new must give a real pointer, hence the 1 byte
// for size 0.
void* Allocate(std::size_t size) {
    if (g_countAllocations) ++g_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// The memory comes from malloc, so each replaced delete has to end in free. The sized forms ignore
// the size because free needs none.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr const char* kUsage =
    "usage: flurvane-soak [--frames N] [--size WxH] [--time-steps T1,T2,...]\n"
    "                     [--raster PATH,...] [--scan-every K] [--max-growth-kb KB]\n"
    "\n"
    "Runs the saver core offscreen with all four random switches on, the\n"
    "frames split evenly over one run per time step and drawing path, and\n"
    "checks after every frame: the spark pool's free and live lists, every\n"
    "recorded rectangle inside the surface or empty, and the surface black\n"
    "after the erase.\n"
    "Every K frames (and at the end of each run) it also scans the whole\n"
    "surface and the guard bands beside it. Fails if any check fails, if the\n"
    "frame loop allocates, or if the resident memory grows by more than KB\n"
    "within a run.\n"
    "  --frames N         frames in all (default 1000000)\n"
    "  --size WxH         surface size (default 160x120)\n"
    "  --time-steps LIST  time steps, 0.0001 to 10 (default\n"
    "                     0.005,0.0125,0.025,0.05,0.1,0.25,0.5,1)\n"
    "  --raster LIST      drawing paths: reference, portable, avx2, avx512, neon\n"
    "                     (default: every path this processor runs)\n"
    "  --scan-every K     full scans every K frames (default 64)\n"
    "  --max-growth-kb KB resident memory growth allowed (default 4096)\n";

// Returns 2 so that main can write `return Fail(...)`; a bad command line thus ends with a
// different exit code from a broken rule, which ends with 1.
int Fail(const std::string& message) {
    std::fprintf(stderr, "flurvane-soak: %s\n", message.c_str());
    return 2;
}

// Writes `out` only on success, so a default stays in place after a bad value. Empty text is
// refused first because strtoll would read it as 0, which passes when `min` is 0.
bool ParseCount(const std::string& text, long long& out, long long min) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an older error would otherwise make a
    // good number look bad.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // The whole text must be used up: "12x" stops at the x and is refused.
    if (*end != '\0' || errno != 0 || v < min) return false;
    out = v;
    return true;
}

// Splits at the first x: "160x120" gives "160" and "120", while "160x120x2" leaves "120x2", which
// ParseCount refuses. The limit is tested on the long long values, before they are narrowed to
// int.
bool ParseSize(const std::string& text, int& w, int& h) {
    const auto x = text.find('x');
    if (x == std::string::npos) return false;
    long long lw = 0, lh = 0;
    if (!ParseCount(text.substr(0, x), lw, 1) || !ParseCount(text.substr(x + 1), lh, 1)) return false;
    if (lw > 4096 || lh > 4096) return false;
    w = static_cast<int>(lw);
    h = static_cast<int>(lh);
    return true;
}

bool ParseSteps(const std::string& text, std::vector<float>& steps) {
    steps.clear();
    std::size_t from = 0;
    // The test is <= so that a trailing comma gives one more, empty item, which is refused. For
    // "0.5,1" the items start at 0 and 4, then `from` becomes 6, past the size of 5, and the loop
    // ends.
    while (from <= text.size()) {
        std::size_t comma = text.find(',', from);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(from, comma - from);
        char* end = nullptr;
        const double v = std::strtod(item.c_str(), &end);
        const auto step = static_cast<float>(v);
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // as well. The range is tested on the float, the value the run will use.
        if (item.empty() || *end != '\0' || !(step >= 0.0001f && step <= 10.0f)) return false;
        steps.push_back(step);
        from = comma + 1;
    }
    return !steps.empty();
}

// A figure of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1.
long long StatusKb(const char* key) {
    // The stream and the string may allocate, so this must be called only while allocations are
    // not being counted. The colon test keeps a key from matching a longer name that starts with
    // it, and atoll skips the blanks and stops before the unit.
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::atoll(line.c_str() + n + 1);
    return -1;
}

// Summed over all runs. A scanned frame that passes adds 3 to fullScans: outside the rectangles,
// the whole surface, the guard bands. A run of 1000 frames scanned every 64 has 15 multiples plus
// the last frame, so 16 scanned frames and 48 full scans.
struct Totals {
    long long frames = 0;
    long long poolChecks = 0;
    long long rectChecks = 0;
    long long eraseChecks = 0;
    long long fullScans = 0;
    long long Checks() const { return poolChecks + rectChecks + eraseChecks + fullScans; }
};

// Collects pointers to the rows, not copies. An unknown name and a path this processor cannot run
// are refused alike; a name given twice is kept twice and gets its own runs.
bool ParseRasters(const std::string& text, std::vector<const flurvane::RasterRow*>& paths) {
    paths.clear();
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t comma = text.find(',', from);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(from, comma - from);
        const flurvane::RasterRow* row = flurvane::RasterNamed(item);
        if (row == nullptr || !row->Available()) return false;
        paths.push_back(row);
        from = comma + 1;
    }
    return !paths.empty();
}

// `frame` counts from 1 within its run, not over the whole soak. `what` is a bare pointer, so
// filling this in needs no string.
struct Failure {
    long long frame = 0;
    float timeStep = 0;
    const flurvane::RasterRow* raster = &flurvane::ReferenceRaster();
    const char* what = nullptr;
};

// One saver run of `frames` frames at one time step. Returns false with
// `failure` filled at the first broken rule.
bool SoakRun(flurvane::Random& random, int width, int height, float timeStep, const flurvane::RasterRow* raster,
             long long frames,
             long long scanEvery, Totals& totals, Failure& failure, long long& baselineRssKb,
             long long& growthKb) {
    using namespace flurvane;
    // Declared before the saver, which is handed a raw pointer into these pixels, so they are
    // destroyed after it.
    checks::GuardedPixels pixels(width, height);
    auto state = std::make_unique<SaverState>(random);
    state->Resize(pixels.Pixels(), width, height, pixels.RowBytes());
    state->Load(DefaultSettings(), DeriveLags(timeStep));
    state->Activate();
    state->Raster = raster;
    checks::PoolChecker pool;
    checks::OutsideRectsChecker outside(width, height);
    // Sized once, before counting starts, so that copying the rectangles in each frame allocates
    // nothing.
    std::vector<DirtyRect> drawn(static_cast<std::size_t>(kSparkSlots));
    // Read after the set-up, so the memory of the saver and the checkers is not taken for growth.
    const long long startRssKb = StatusKb("VmRSS");
    if (baselineRssKb < 0) baselineRssKb = startRssKb;

    // Ends the counting and returns false, so each check can leave with `return fail(...)`.
    const auto fail = [&](long long frame, const char* what) {
        failure = Failure{frame, timeStep, raster, what};
        g_countAllocations = false;
        return false;
    };
    // From here the checks are counted along with the saver's own work, so they may not allocate
    // either.
    g_countAllocations = true;
    for (long long n = 1; n <= frames; ++n) {
        state->Frame();
        const Surface& screen = state->Screen;
        ++totals.poolChecks;
        if (const char* why = pool.Check(*state)) return fail(n, why);
        ++totals.rectChecks;
        // Has to come before RectsBlack, which reads pixels through these rectangles and needs
        // them inside the surface.
        if (const char* why = checks::CheckRects(screen)) return fail(n, why);
        // The last frame is scanned whatever its number, so even a run shorter than scanEvery gets
        // one full scan.
        const bool scan = n % scanEvery == 0 || n == frames;
        if (scan) {
            ++totals.fullScans;
            // Must run before the erase, while the drawn pixels are still there to be compared
            // with the rectangles.
            if (!outside.Check(screen)) return fail(n, "a pixel outside the recorded rectangles is not black");
        }
        const auto count = static_cast<std::size_t>(screen.DirtyCount);
        // Guards the copy below. A negative DirtyCount would also stop here, since the cast turns
        // it into a huge number.
        if (count > drawn.size()) return fail(n, "more rectangles than spark slots in one frame");
        // Copied before the erase, so the check after it does not depend on what EraseFrame does
        // to the recorded list.
        std::copy_n(screen.DirtyRects.begin(), count, drawn.begin());
        state->EraseFrame();
        ++totals.eraseChecks;
        if (!checks::RectsBlack(screen, drawn.data(), count)) return fail(n, "a rectangle is not black after the erase");
        if (scan) {
            ++totals.fullScans;
            if (!pixels.AllBlack()) return fail(n, "the surface is not all black after the erase");
            ++totals.fullScans;
            if (!pixels.GuardsIntact()) return fail(n, "a byte beside the surface was written");
        }
        ++totals.frames;
    }
    g_countAllocations = false;
    // Growth within the run: between runs the freed saver may stay mapped
    // (a sanitizer's quarantine keeps it), so runs are measured one by one.
    const long long endRssKb = StatusKb("VmRSS");
    // Keeps the largest growth of any run: 10000 to 10300 kB gives 300, and a later run growing by
    // 120 leaves it at 300. A reading of -1 leaves it alone.
    if (startRssKb >= 0 && endRssKb >= 0 && endRssKb - startRssKb > growthKb) growthKb = endRssKb - startRssKb;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    long long frames = 1000000;
    long long scanEvery = 64;
    long long maxGrowthKb = 4096;
    int width = 160, height = 120;
    std::vector<float> steps{0.005f, 0.0125f, 0.025f, 0.05f, 0.1f, 0.25f, 0.5f, 1.0f};
    std::vector<const flurvane::RasterRow*> rasters;
    for (const flurvane::RasterRow& row : flurvane::RasterRows())
        if (row.Available()) rasters.push_back(&row);

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Tested before the value check because help is the one option that takes no value.
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) return Fail("missing value after " + arg);
        const std::string value = argv[++i];
        if (arg == "--frames") {
            if (!ParseCount(value, frames, 1)) return Fail("bad frame count '" + value + "' (want 1 or more)");
        } else if (arg == "--size") {
            if (!ParseSize(value, width, height)) return Fail("bad size '" + value + "' (want WxH, each 1 to 4096)");
        } else if (arg == "--time-steps") {
            if (!ParseSteps(value, steps))
                return Fail("bad time steps '" + value + "' (want a comma-separated list, each 0.0001 to 10)");
        } else if (arg == "--raster") {
            if (!ParseRasters(value, rasters))
                return Fail("bad drawing paths '" + value +
                            "' (want a comma-separated list of reference, portable, avx2, avx512 this processor runs)");
        } else if (arg == "--scan-every") {
            if (!ParseCount(value, scanEvery, 1)) return Fail("bad scan interval '" + value + "' (want 1 or more)");
        } else if (arg == "--max-growth-kb") {
            if (!ParseCount(value, maxGrowthKb, 0)) return Fail("bad memory growth '" + value + "' (want 0 or more)");
        } else {
            return Fail("unknown option " + arg);
        }
    }

    flurvane::Random random;
    Totals totals;
    Failure failure;
    long long baselineRssKb = -1;
    long long growthKb = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const auto runs = static_cast<long long>(steps.size() * rasters.size());
    for (long long r = 0; r < runs; ++r) {
        // The first frames % runs runs take one frame more, so the shares add up exactly. With
        // 1000000 frames and 24 runs, 16 runs get 41667 and 8 get 41666.
        const long long share = frames / runs + (r < frames % runs ? 1 : 0);
        // With fewer frames than runs, the later runs have nothing to do.
        if (share == 0) continue;
        // The steps turn fastest, and the path changes after each full round of them. With 8
        // steps, run 10 takes step 2 and path 1, both counted from 0.
        const float step = steps[static_cast<std::size_t>(r) % steps.size()];
        const flurvane::RasterRow* raster = rasters[static_cast<std::size_t>(r) / steps.size()];
        if (!SoakRun(random, width, height, step, raster, share, scanEvery, totals, failure, baselineRssKb,
                     growthKb)) {
            std::fprintf(stderr, "flurvane-soak: FAILED at frame %lld of the run at time step %g, %s path: %s\n",
                         failure.frame, static_cast<double>(failure.timeStep), failure.raster->Name,
                         failure.what);
            return 1;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Reported only; the verdict below rests on the growth within single runs.
    const long long endRssKb = StatusKb("VmRSS");
    const long long peakKb = StatusKb("VmHWM");

    std::printf("frames run:      %lld on %dx%d in %lld runs (time steps", totals.frames, width, height, runs);
    for (float s : steps) std::printf(" %g", static_cast<double>(s));
    std::printf("; drawing paths");
    for (const flurvane::RasterRow* path : rasters) std::printf(" %s", path->Name);
    std::printf(")\n");
    std::printf("checks made:     %lld (pool %lld, rectangles %lld, erase %lld, full scans %lld)\n", totals.Checks(),
                totals.poolChecks, totals.rectChecks, totals.eraseChecks, totals.fullScans);
    std::printf("memory:          VmRSS %lld kB after the first set-up, %lld kB at the end; largest growth\n"
                "                 within a run %lld kB; peak VmHWM %lld kB\n",
                baselineRssKb, endRssKb, growthKb, peakKb);
    std::printf("allocations:     %lld during frames\n", g_allocations);
    std::printf("time:            %.1f s (%.0f frames/s)\n", seconds, static_cast<double>(totals.frames) / seconds);

    // Judged after the report is printed, so the figures are there for a failed soak too.
    if (g_allocations != 0) {
        std::fprintf(stderr, "flurvane-soak: FAILED: the frame loop allocated %lld times\n", g_allocations);
        return 1;
    }
    // Growth equal to the limit still passes, so a limit of 0 allows none at all.
    if (growthKb > maxGrowthKb) {
        std::fprintf(stderr, "flurvane-soak: FAILED: resident memory grew by %lld kB in a run (allowed %lld)\n",
                     growthKb, maxGrowthKb);
        return 1;
    }
    std::printf("result:          all checks passed\n");
    return 0;
}
