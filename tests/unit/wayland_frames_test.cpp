// The Wayland host's pieces that need no compositor: the copy from the
// saver's surface into shared-memory buffers the compositor may still hold,
// and the damage it reports.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "buffer_copy.h"
#include "covered_outputs.h"
#include "saver/saver_run.h"
#include "settings/settings_store.h"

namespace flurvane::wayland {
namespace {

constexpr int kW = 330;  // not a whole number of tiles either way
constexpr int kH = 250;

// The saver's surface turned over, every fourth byte 0xff: what a buffer
// must hold once a frame is presented in it.
std::vector<std::uint8_t> Expected(const FrameChanges& c) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(c.Width()) * c.Height() * 4);
    for (int y = 0; y < c.Height(); ++y) {
        const std::uint8_t* from = c.Pixels() + static_cast<std::size_t>(c.Height() - 1 - y) * c.RowBytes();
        std::uint8_t* to = out.data() + static_cast<std::size_t>(y) * c.Width() * 4;
        std::memcpy(to, from, static_cast<std::size_t>(c.Width()) * 4);
        for (int x = 0; x < c.Width(); ++x) to[x * 4 + 3] = 0xff;
    }
    return out;
}

bool Covered(const std::vector<PixelRect>& rects, int x, int y) {
    for (const PixelRect& r : rects)
        if (x >= r.X && x < r.X + r.Width && y >= r.Y && y < r.Y + r.Height) return true;
    return false;
}

// Presents every frame of a real saver into two buffers in the order the
// pattern gives (a compositor that releases at once lets one buffer serve
// again and again; one that holds lets them take turns; "x": none is free,
// and nothing reaches the screen).
class Presenter final : public FramePresenter {
public:
    explicit Presenter(std::string pattern) : pattern_(std::move(pattern)) {
        copy_.Reset(kW, kH);
        // New buffers are not filled: their first present copies them whole.
        for (auto& b : buffers_) b.assign(static_cast<std::size_t>(kW) * kH * 4, 0x5a);
        for (auto& held : held_) held.assign(static_cast<std::size_t>(kW) * kH, true);
        shown_.assign(static_cast<std::size_t>(kW) * kH * 4, 0);
        FillOpaqueBlack(shown_.data(), shown_.size());
    }

    bool Present(const FrameChanges& changes) override {
        const char turn = pattern_[frame_++ % pattern_.size()];
        if (turn == 'x') return false;
        const int b = turn - '0';
        const auto damage = copy_.Present(b, changes, buffers_[b].data(), kW * 4);
        const std::vector<PixelRect> rects(damage.begin(), damage.end());
        const std::vector<std::uint8_t> expected = Expected(changes);
        if (rects.empty()) {
            // Nothing attached: the picture shown must be the frame already.
            if (shown_ != expected) ADD_FAILURE() << "nothing to damage, and the frame changed, frame " << frame_;
            return true;
        }
        if (buffers_[b] != expected) {
            ADD_FAILURE() << "buffer " << b << " in frame " << frame_;
            return true;
        }
        // Exactly the pixels the buffer lacked were copied: those its own
        // frame drew and those this frame drew, each once.
        std::vector<bool> drawn(static_cast<std::size_t>(kW) * kH, false);
        for (const PixelRect& r : changes.Drawn())
            for (int y = r.Y; y < r.Y + r.Height; ++y)
                for (int x = r.X; x < r.X + r.Width; ++x) drawn[static_cast<std::size_t>(y) * kW + x] = true;
        std::vector<bool> copied(drawn.size(), false);
        int lastY = -1;
        int lastX1 = -1;
        for (const RowRun& run : copy_.Copied().Runs()) {
            if (run.Y < lastY || (run.Y == lastY && run.X0 <= lastX1) || run.X0 >= run.X1) {
                ADD_FAILURE() << "runs out of order or touching, frame " << frame_;
                return true;
            }
            lastY = run.Y;
            lastX1 = run.X1;
            for (int x = run.X0; x < run.X1; ++x) copied[static_cast<std::size_t>(run.Y) * kW + x] = true;
        }
        for (std::size_t i = 0; i < drawn.size(); ++i)
            if (copied[i] != (drawn[i] || held_[b][i])) {
                ADD_FAILURE() << "pixel " << i % kW << "," << i / kW << (copied[i] ? " copied" : " not copied")
                              << ", frame " << frame_;
                return true;
            }
        held_[b] = drawn;
        bytes_ += copy_.Copied().PixelCount() * 4;
        if (copy_.BytesCopied() != bytes_) ADD_FAILURE() << "the byte counter, frame " << frame_;
        // Every pixel that differs from the picture shown before lies in
        // the damage.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * kW + x) * 4;
                if (std::memcmp(&shown_[at], &expected[at], 4) != 0 && !Covered(rects, x, y)) {
                    ADD_FAILURE() << "undamaged change at " << x << "," << y;
                    return true;
                }
            }
        shown_ = expected;
        lit_ = lit_ || rects.size() > 1;
        return true;
    }

    bool SawSparks() const { return lit_; }

private:
    std::string pattern_;
    std::size_t frame_ = 0;
    BufferCopy copy_;
    std::vector<std::uint8_t> buffers_[2];
    std::vector<bool> held_[2];  // per buffer: what its frame drew (all: no frame yet)
    std::vector<std::uint8_t> shown_;
    std::uint64_t bytes_ = 0;
    bool lit_ = false;
};

TEST(WaylandBufferCopy, EveryPresentedBufferHoldsTheFrameWhateverBufferWasShownBefore) {
    for (const char* pattern : {"01", "0", "001", "0111", "1000110", "0x1", "01xx0x"}) {
        SCOPED_TRACE(pattern);
        std::vector<std::uint8_t> surface(static_cast<std::size_t>(kW) * kH * 4, 0);
        Random random;
        SaverRun run(random);
        run.Resize(surface.data(), kW, kH, kW * 4);
        run.Start(DefaultSettings(), DeriveLags(0.0325f));
        Presenter presenter(pattern);
        // Past the first span change, so the chain crosses tile borders.
        for (int frame = 0; frame < 400 && !::testing::Test::HasFatalFailure(); ++frame) run.Frame(presenter);
        EXPECT_TRUE(presenter.SawSparks());
        run.End();
    }
}

TEST(WaylandBufferCopy, FirstPresentDamagesTheWholePictureAndAForeignSizeNothing) {
    std::vector<std::uint8_t> surface(static_cast<std::size_t>(kW) * kH * 4, 0);
    Surface s;
    s.Attach(surface.data(), kW, kH, kW * 4);
    std::vector<std::uint8_t> buffer(surface.size(), 0);
    BufferCopy tiles;
    tiles.Reset(kW, kH);
    const FrameDamage nothing;  // a frame without sparks
    const auto first = tiles.Present(0, FrameChanges(s, nothing), buffer.data(), kW * 4);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].Width, kW);
    EXPECT_EQ(first[0].Height, kH);
    EXPECT_TRUE(tiles.Present(1, FrameChanges(s, nothing), buffer.data(), kW * 4).empty())
        << "a frame without sparks after a black one changes nothing";
    tiles.Reset(kW + 1, kH);
    EXPECT_TRUE(tiles.Present(0, FrameChanges(s, nothing), buffer.data(), kW * 4).empty())
        << "a surface of another size is not copied";
    s.PixelBytes = nullptr;
    tiles.Reset(kW, kH);
    EXPECT_TRUE(tiles.Present(0, FrameChanges(s, nothing), buffer.data(), kW * 4).empty()) << "a detached surface";
}

std::vector<std::vector<int>> RunsOf(const RowRuns& runs) {
    std::vector<std::vector<int>> got;  // {y, x0, x1}
    for (const RowRun& r : runs.Runs()) got.push_back({r.Y, r.X0, r.X1});
    return got;
}

TEST(WaylandBufferCopy, RowMaskRunsAreTheUnionOfTheRectangles) {
    struct Case {
        const char* Name;
        std::vector<PixelRect> Rects;
        std::vector<std::vector<int>> Runs;  // {y, x0, x1}
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"empty ones left out", {{3, 1, 0, 4}, {3, 1, 2, 0}}, {}},
        {"one", {{2, 1, 3, 2}}, {{1, 2, 5}, {2, 2, 5}}},
        {"overlapping, given late row first", {{4, 1, 4, 1}, {0, 0, 6, 2}}, {{0, 0, 6}, {1, 0, 8}}},
        {"touching joins", {{0, 0, 2, 1}, {2, 0, 2, 1}}, {{0, 0, 4}}},
        {"apart stays apart", {{5, 0, 2, 1}, {0, 0, 2, 1}}, {{0, 0, 2}, {0, 5, 7}}},
        {"inside another", {{0, 0, 9, 1}, {3, 0, 2, 1}}, {{0, 0, 9}}},
        {"rows past the picture cut", {{0, 3, 1, 5}}, {{3, 0, 1}, {4, 0, 1}}},
        {"columns past the picture cut", {{-2, 0, 4, 1}, {8, 1, 5, 1}}, {{0, 0, 2}, {1, 8, 10}}},
    };
    RowMask held, drawn;
    RowRuns runs;
    for (const Case& c : cases) {
        held.Reset(10, 5);
        drawn.Reset(10, 5);
        drawn.Mark(c.Rects);
        held.TakeUnion(drawn, runs);
        EXPECT_EQ(RunsOf(runs), c.Runs) << c.Name;
    }
    // A buffer's runs: what it held and what the new frame drew; then it
    // holds the new frame's alone.
    held.Reset(10, 5);
    drawn.Reset(10, 5);
    drawn.Mark(std::vector<PixelRect>{{0, 0, 2, 2}, {6, 1, 2, 1}});
    held.TakeUnion(drawn, runs);
    drawn.Clear();
    drawn.Mark(std::vector<PixelRect>{{1, 1, 3, 1}, {0, 3, 1, 1}});
    held.TakeUnion(drawn, runs);
    EXPECT_EQ(RunsOf(runs), (std::vector<std::vector<int>>{{0, 0, 2}, {1, 0, 4}, {1, 6, 8}, {3, 0, 1}}));
    EXPECT_EQ(runs.PixelCount(), 9u);
    drawn.Clear();
    held.TakeUnion(drawn, runs);
    EXPECT_EQ(RunsOf(runs), (std::vector<std::vector<int>>{{1, 1, 4}, {3, 0, 1}}));
}

// The runs of a set of pixels found one pixel at a time, as {y, x0, x1}.
std::vector<std::vector<int>> PixelByPixelRuns(const std::vector<PixelRect>& rects, int width, int height) {
    std::vector<std::vector<bool>> lit(static_cast<std::size_t>(height), std::vector<bool>(width, false));
    for (const PixelRect& r : rects)
        for (int y = std::max(r.Y, 0); y < std::min(r.Y + r.Height, height); ++y)
            for (int x = std::max(r.X, 0); x < std::min(r.X + r.Width, width); ++x) lit[y][x] = true;
    std::vector<std::vector<int>> runs;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width;) {
            if (!lit[y][x]) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (x < width && lit[y][x]) ++x;
            runs.push_back({y, x0, x});
        }
    return runs;
}

TEST(WaylandBufferCopy, RowMaskRunsMatchThePixelsAcrossWordEdgesAndPictureSizes) {
    // Runs that start, end and join on either side of 64-pixel edges, a
    // run that ends with its word before a clear word, runs across the
    // 4096-pixel edge of a row's first summary word, a run to the right
    // edge of a picture a whole number of words wide, and rectangles
    // reaching out of the picture; then frames of random
    // rectangles, each buffer's runs those of its last frame and the new.
    const std::vector<PixelRect> edges = {{60, 0, 4, 1},  {64, 0, 3, 1},   {63, 1, 1, 1},  {64, 1, 1, 1},
                                          {0, 2, 128, 1}, {10, 3, 200, 1}, {-5, 4, 70, 1}, {127, 4, 1, 2},
                                          {5, 5, 1, 1},   {200, 6, 9, 1},  {0, 7, 64, 1},  {128, 7, 10, 1},
                                          {4090, 8, 20, 1}, {4030, 8, 1, 1}, {4160, 8, 2, 1}};
    std::uint32_t seed = 12345;
    const auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
    };
    RowMask held, drawn;
    RowRuns runs;
    for (const int width : {128, 200, 64, 61, 300, 4200}) {
        constexpr int kHeight = 9;
        held.Reset(width, kHeight);
        drawn.Reset(width, kHeight);
        drawn.Mark(edges);
        held.TakeUnion(drawn, runs);
        EXPECT_EQ(RunsOf(runs), PixelByPixelRuns(edges, width, kHeight)) << "edge cases at width " << width;
        std::vector<PixelRect> last = edges;
        for (int round = 0; round < 50; ++round) {
            std::vector<PixelRect> rects;
            for (int k = next(40); k > 0; --k)
                rects.push_back({next(width + 20) - 10, next(kHeight + 4) - 2, next(90), next(5)});
            drawn.Clear();
            drawn.Mark(rects);
            held.TakeUnion(drawn, runs);
            std::vector<PixelRect> both = last;
            both.insert(both.end(), rects.begin(), rects.end());
            ASSERT_EQ(RunsOf(runs), PixelByPixelRuns(both, width, kHeight))
                << "width " << width << ", round " << round;
            last = rects;
        }
    }
}

TEST(WaylandBufferCopy, APictureOverTheFrameThatChangedIsShownWithoutAnyChangeOfTheFrame) {
    std::vector<std::uint8_t> surface(static_cast<std::size_t>(kW) * kH * 4, 0);
    Surface s;
    s.Attach(surface.data(), kW, kH, kW * 4);
    std::vector<std::uint8_t> buffer(surface.size(), 0x5a);
    BufferCopy copy;
    copy.Reset(kW, kH);
    const FrameDamage nothing;
    ASSERT_FALSE(copy.Present(0, FrameChanges(s, nothing), buffer.data(), kW * 4).empty());
    EXPECT_EQ(copy.BytesCopied(), static_cast<std::uint64_t>(kW) * kH * 4) << "a new buffer is copied whole";
    EXPECT_TRUE(copy.Present(0, FrameChanges(s, nothing), buffer.data(), kW * 4).empty());
    const PixelRect prompt{10, 20, 30, 40};
    const auto damage = copy.Present(1, FrameChanges(s, nothing), buffer.data(), kW * 4, prompt);
    ASSERT_FALSE(damage.empty());
    EXPECT_EQ(damage.back(), prompt);
    std::vector<std::uint8_t> black(surface.size());
    FillOpaqueBlack(black.data(), black.size());
    EXPECT_EQ(buffer, black) << "the buffer is brought to the frame";
}

TEST(WaylandCoveredOutputs, AMaximizedOrFullScreenWindowCoversItsOutputsFromItsDoneOn) {
    constexpr CoveredOutputs::Id kLeft = 1, kRight = 2, kWindow = 10, kOther = 11;
    const std::uint32_t maximized[] = {CoveredOutputs::kMaximized};
    const std::uint32_t fullscreen[] = {2 /* activated */, CoveredOutputs::kFullscreen};
    const std::uint32_t hidden[] = {CoveredOutputs::kMaximized, CoveredOutputs::kMinimized};
    const std::uint32_t plain[] = {2};
    CoveredOutputs c;
    c.OutputEnter(kWindow, kLeft);
    c.State(kWindow, maximized);
    EXPECT_FALSE(c.Covered(kLeft)) << "nothing counts before the window's done";
    c.Done(kWindow);
    EXPECT_TRUE(c.Covered(kLeft));
    EXPECT_FALSE(c.Covered(kRight));
    // Moved to the other output, full screen there.
    c.OutputLeave(kWindow, kLeft);
    c.OutputEnter(kWindow, kRight);
    c.State(kWindow, fullscreen);
    c.Done(kWindow);
    EXPECT_FALSE(c.Covered(kLeft));
    EXPECT_TRUE(c.Covered(kRight));
    // A plain window beside it covers nothing; minimized, neither does it.
    c.OutputEnter(kOther, kLeft);
    c.State(kOther, plain);
    c.Done(kOther);
    EXPECT_FALSE(c.Covered(kLeft));
    c.State(kWindow, hidden);
    c.Done(kWindow);
    EXPECT_FALSE(c.Covered(kRight));
    c.State(kWindow, maximized);
    c.Done(kWindow);
    EXPECT_TRUE(c.Covered(kRight));
    // Closed, or its output gone: covered no more.
    c.Closed(kWindow);
    EXPECT_FALSE(c.Covered(kRight));
    c.OutputEnter(kOther, kRight);
    c.State(kOther, maximized);
    c.Done(kOther);
    EXPECT_TRUE(c.Covered(kRight));
    c.OutputGone(kRight);
    EXPECT_FALSE(c.Covered(kRight));
    EXPECT_TRUE(c.Covered(kLeft));
}

}  // namespace
}  // namespace flurvane::wayland
