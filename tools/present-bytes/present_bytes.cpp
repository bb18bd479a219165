// flurvane-present-bytes: the bytes each present rule moves per frame, on
// the real core's frames (a fixed time step, no window): the one box around
// what is to be sent (the Win32 present), the 32x32 tiles of the X11 and
// Wayland damage and of the Wayland copy before it copied row runs, the
// exact row runs a Wayland buffer lacks with two buffers taking turns (the
// Wayland copy now), and the rectangles of Send() summed with their overlaps.
// A measurement, not a test.
//
//   flurvane-present-bytes [FRAMES]   (default 600, after 300 to warm up)

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "buffer_copy.h"
#include "saver/saver_run.h"
#include "scenario_settings.h"
#include "settings/settings_store.h"
#include "tile_grid.h"

namespace {

using namespace flurvane;

struct Sums {
    double Box = 0, Tiles = 0, Runs = 0, Rects = 0, TileRuns = 0;
    int Frames = 0;
};

class Measure final : public FramePresenter {
public:
    Measure(int w, int h, bool count) : w_(w), count_(count) {
        tiles_.Reset(w, h);
        copy_.Reset(w, h);
        buffer_.assign(static_cast<std::size_t>(w) * h * 4, 0);
    }
    bool Present(const FrameChanges& changes) override {
        const std::uint64_t before = copy_.BytesCopied();
        copy_.Present(turn_, changes, buffer_.data(), w_ * 4);
        turn_ ^= 1;
        if (!count_) return true;
        const PixelRect box = changes.SendBounds();
        sums.Box += 4.0 * box.Width * box.Height;
        tiles_.Clear();
        tiles_.Mark(changes.Send());
        tiles_.ForEachRun([&](const PixelRect& r) {
            sums.Tiles += 4.0 * r.Width * r.Height;
            sums.TileRuns += 1;
        });
        for (const PixelRect& r : changes.Send()) sums.Rects += 4.0 * r.Width * r.Height;
        sums.Runs += static_cast<double>(copy_.BytesCopied() - before);
        ++sums.Frames;
        return true;
    }
    void Count(bool on) { count_ = on; }
    Sums sums;

private:
    int w_;
    bool count_;
    int turn_ = 0;
    TileGrid tiles_{32, 32};
    wayland::BufferCopy copy_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
    std::printf("%-10s %-8s %14s %14s %10s %14s %14s\n", "size", "settings", "box (Win32)", "tiles 32x32",
                "tile runs", "row runs", "rects summed");
    for (const auto& [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        for (const bool heavy : {false, true}) {
            std::vector<std::uint8_t> surface(static_cast<std::size_t>(w) * h * 4, 0);
            Random random;
            SaverRun run(random);
            run.Resize(surface.data(), w, h, w * 4);
            run.Start(heavy ? HeavySettings() : DefaultSettings(), DeriveLags(0.0325f));
            Measure m(w, h, false);
            for (int n = 0; n < 300; ++n) run.Frame(m);
            m.Count(true);
            for (int n = 0; n < frames; ++n) run.Frame(m);
            const double f = m.sums.Frames;
            std::printf("%-10s %-8s %14.0f %14.0f %10.1f %14.0f %14.0f\n",
                        (std::to_string(w) + "x" + std::to_string(h)).c_str(), heavy ? "heavy" : "default",
                        m.sums.Box / f, m.sums.Tiles / f, m.sums.TileRuns / f, m.sums.Runs / f, m.sums.Rects / f);
            run.End();
        }
    }
    std::puts("bytes per frame sent (4 a pixel); tile runs: rectangles per frame (one BitBlt or copy each)");
    return 0;
}
