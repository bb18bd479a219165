// The Wayland host's present without a compositor: each scenario's frames
// drawn as the saver draws them and brought into two buffers that take
// turns, in a memory file mapped as the host maps its pool (4 KiB pages,
// shared), by BufferCopy::Present, the host's own code. Only that call is
// timed: the union of what each buffer lacks, the copy, the damage list.

#include "wayland_copy.h"

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "buffer_copy.h"
#include "pixel_buffer.h"
#include "saver/saver_state.h"
#include "saver/time_step.h"
#include "scenarios.h"

namespace flurvane::bench {
namespace {

struct CopyFigures {
    std::string Name;
    double CpuUs = 0;
    double CopiedKiB = 0;  // per frame, from the surface into the buffer
    double Runs = 0;       // row runs copied per frame
    double Damage = 0;     // rectangles damaged per frame
};

std::vector<CopyFigures>& CopyResults() {
    static std::vector<CopyFigures> results;
    return results;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The buffers' memory as the host has it: one shared memory file.
class SharedPool {
public:
    explicit SharedPool(std::size_t bytes) : bytes_(bytes) {
        const int fd = memfd_create("flurvane-bench", MFD_CLOEXEC);
        if (fd < 0) return;
        if (ftruncate(fd, static_cast<off_t>(bytes)) == 0) {
            void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (memory != MAP_FAILED) memory_ = static_cast<std::uint8_t*>(memory);
        }
        close(fd);
    }
    ~SharedPool() {
        if (memory_ != nullptr) munmap(memory_, bytes_);
    }
    SharedPool(const SharedPool&) = delete;
    SharedPool& operator=(const SharedPool&) = delete;
    std::uint8_t* Data() const { return memory_; }

private:
    std::size_t bytes_;
    std::uint8_t* memory_ = nullptr;
};

void BenchWaylandCopy(benchmark::State& state, const Scenario* scenario, std::string name) {
    const int width = scenario->Width, height = scenario->Height;
    const std::size_t one = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    PixelBuffer surface(one);
    SharedPool pool(one * wayland::BufferCopy::kBuffers);
    if (surface.Empty() || pool.Data() == nullptr) {
        state.SkipWithError("no memory");
        return;
    }
    Random random;
    auto saver = std::make_unique<SaverState>(random);
    SaverState& s = *saver;
    s.Resize(surface.Data(), width, height, width * 4);
    s.Load(scenario->Config, DeriveLags(scenario->TimeStep));
    s.Activate();
    wayland::BufferCopy copy;
    copy.Reset(width, height);
    FrameDamage damage;
    int turn = 0;
    std::size_t runs = 0, rects = 0;
    const auto present = [&] {
        damage.Collect(s.Screen);
        const auto sent = copy.Present(turn, FrameChanges(s.Screen, damage), pool.Data() + one * turn, width * 4);
        damage.Presented();
        turn = (turn + 1) % wayland::BufferCopy::kBuffers;
        runs += copy.Copied().Runs().size();
        rects += sent.size();
    };
    // Warmed up as the frame benchmarks are: the pool full, the chain away
    // from its start; each buffer has taken its first, whole copy.
    for (int n = 0; n < 20000 && (n < 1500 || s.Pool.LiveLast + 1 < s.Pool.PoolSize); ++n) {
        s.Frame();
        present();
        s.EraseFrame();
    }
    const std::uint64_t copied0 = copy.BytesCopied();
    runs = rects = 0;
    double cpu = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        s.Frame();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = ThreadCpuSeconds();
        present();
        cpu += ThreadCpuSeconds() - c0;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        s.EraseFrame();
        ++frames;
    }
    const double n = frames > 0 ? static_cast<double>(frames) : 1.0;
    CopyFigures f;
    f.Name = name;
    f.CpuUs = cpu / n * 1e6;
    f.CopiedKiB = static_cast<double>(copy.BytesCopied() - copied0) / n / 1024.0;
    f.Runs = static_cast<double>(runs) / n;
    f.Damage = static_cast<double>(rects) / n;
    state.counters["cpu_us"] = f.CpuUs;
    state.counters["copied_kib"] = f.CopiedKiB;
    state.counters["runs"] = f.Runs;
    CopyResults().push_back(f);
    s.End();
}

}  // namespace

void RegisterWaylandCopyBenchmarks(int frames) {
    for (const Scenario& scenario : Scenarios()) {
        const std::string name = std::string("WaylandCopy/") + scenario.Name;
        benchmark::RegisterBenchmark(name.c_str(), BenchWaylandCopy, &scenario, name)
            ->Iterations(frames)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
}

void PrintWaylandCopySummary() {
    if (CopyResults().empty()) return;
    std::printf("\nWayland present without a compositor, per frame (the host's BufferCopy::Present into two\n"
                "buffers that take turns)\n");
    std::printf("%-28s %10s %11s %10s %10s\n", "benchmark", "cpu us", "copied KiB", "row runs", "damaged");
    for (const CopyFigures& f : CopyResults())
        std::printf("%-28s %10.1f %11.1f %10.0f %10.0f\n", f.Name.c_str(), f.CpuUs, f.CopiedKiB, f.Runs, f.Damage);
}

}  // namespace flurvane::bench
