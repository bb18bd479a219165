// What a present must send: the drawn rectangles in window pixels, the
// driver's record of the last presented frame, and the rule as a property of
// whole runs.

#include "saver/frame_changes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "saver/saver_run.h"
#include "settings/settings_store.h"

namespace flurvane {
namespace {

TEST(FrameChanges, DrawnRectanglesAreClippedWindowPixels) {
    // A 10 x 6 surface with rows of 48 bytes (8 bytes of padding).
    std::vector<std::uint8_t> memory(6 * 48, 0);
    Surface s;
    s.Attach(memory.data(), 10, 6, 48);
    struct Case {
        const char* name;
        DirtyRect rect;
        PixelRect expected;
    };
    const Case cases[] = {
        // Memory rows 1 to 2, columns 3 to 6: window lines 3 to 4.
        {"inside", {1 * 48 + 3 * 4, 2 * 48 + 3 * 4, 4 * 4}, {3, 3, 4, 2}},
        {"bottom-left pixel", {0, 0, 4}, {0, 5, 1, 1}},
        {"top row", {5 * 48, 5 * 48, 40}, {0, 0, 10, 1}},
        {"past the right edge", {4 * 8, 4 * 8, 4 * 20}, {8, 5, 2, 1}},
        {"nothing of it on the surface", {0, 0, 0}, {}},
        {"negative span", {48, 96, -8}, {}},
        {"end before start", {96, 48, 8}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(WindowRect(s, c.rect), c.expected) << c.name;

    Surface detached;
    EXPECT_EQ(WindowRect(detached, cases[0].rect), PixelRect{}) << "no surface";

    const PixelRect some[] = {cases[0].expected, cases[1].expected, PixelRect{}};
    EXPECT_EQ(BoundsOf(some), (PixelRect{0, 3, 7, 3}));
    EXPECT_TRUE(BoundsOf(std::span<const PixelRect>(some + 2, 1)).Empty());
}

// The record across presents shown, presents refused and new memory.
TEST(FrameDamage, SendsTheLastPresentedFrameAndNeverOneThatWasNotShown) {
    std::vector<std::uint8_t> memory(8 * 8 * 4, 0);
    Surface s;
    s.Attach(memory.data(), 8, 8, 32);
    // One pixel drawn at window (x, 7): memory row 0.
    const auto draw = [&s](std::int32_t x) {
        s.DirtyRects = {DirtyRect{x * 4, x * 4, 4}};
        s.DirtyCount = 1;
    };
    const auto at = [](std::int32_t x) { return PixelRect{x, 7, 1, 1}; };
    const auto sent = [](const FrameDamage& d) { return std::vector<PixelRect>(d.Send().begin(), d.Send().end()); };
    using List = std::vector<PixelRect>;

    FrameDamage damage;
    draw(1);
    damage.Collect(s);
    EXPECT_EQ(sent(damage), List{at(1)});
    damage.Presented();

    draw(2);
    damage.Collect(s);
    EXPECT_EQ(sent(damage), (List{at(1), at(2)}));
    EXPECT_EQ(List(damage.Drawn().begin(), damage.Drawn().end()), List{at(2)});
    // Refused: the screen still shows frame 1.

    draw(3);
    damage.Collect(s);
    EXPECT_EQ(sent(damage), (List{at(1), at(3)})) << "frame 2 never reached the screen";
    damage.Presented();
    damage.Presented();  // a second word for the same frame changes nothing

    s.DirtyCount = 0;
    damage.Collect(s);
    EXPECT_EQ(sent(damage), List{at(3)}) << "a frame without sparks sends the last one's";
    damage.Presented();
    damage.Collect(s);
    EXPECT_TRUE(damage.Send().empty());

    draw(4);
    damage.Collect(s);
    damage.Presented();
    damage.Forget();
    draw(5);
    damage.Collect(s);
    EXPECT_EQ(sent(damage), List{at(5)}) << "new memory holds nothing of the old";
}

// A screen that keeps what each present showed, and refuses some presents.
class ScreenPresenter final : public FramePresenter {
public:
    explicit ScreenPresenter(std::mt19937& rng) : rng_(rng) {}

    // New memory: the screen is black, of the new size.
    void NewScreen(std::int32_t width, std::int32_t height) {
        width_ = width;
        shown_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        next_ = shown_;
        sent_.assign(shown_.size(), 0);
    }

    bool Present(const FrameChanges& changes) override {
        ++Presents;
        EXPECT_EQ(static_cast<std::size_t>(changes.Width()) * changes.Height(), shown_.size());
        std::fill(sent_.begin(), sent_.end(), std::uint8_t{0});
        for (const PixelRect& r : changes.Send()) {
            if (r.Empty() || r.X < 0 || r.Y < 0 || r.X + r.Width > changes.Width() ||
                r.Y + r.Height > changes.Height()) {
                ADD_FAILURE() << "a rectangle to send lies off the surface, present " << Presents;
                return true;
            }
            for (std::int32_t y = r.Y; y < r.Y + r.Height; ++y)
                for (std::int32_t x = r.X; x < r.X + r.Width; ++x)
                    sent_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + x] = 1;
        }
        for (std::int32_t y = 0; y < changes.Height(); ++y) {
            const std::uint8_t* row =
                changes.Pixels() + static_cast<std::size_t>(changes.Height() - 1 - y) * changes.RowBytes();
            for (std::int32_t x = 0; x < changes.Width(); ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + x;
                std::uint32_t pixel;
                std::memcpy(&pixel, row + 4 * x, 4);
                if (pixel != shown_[i] && sent_[i] == 0) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") changed and was not sent, present "
                                  << Presents;
                    return true;
                }
                lit_ += pixel != 0 ? 1 : 0;
                next_[i] = pixel;
            }
        }
        // One present in six finds no buffer free: nothing reaches the
        // screen, which still shows what it showed before.
        if (std::uniform_int_distribution<int>(0, 5)(rng_) == 0) {
            ++Refused;
            return false;
        }
        shown_.swap(next_);
        return true;
    }

    int Presents = 0;
    int Refused = 0;
    std::int64_t Lit() const { return lit_; }

private:
    std::mt19937& rng_;
    std::int32_t width_ = 0;
    std::vector<std::uint32_t> shown_;   // the screen, window lines from the top
    std::vector<std::uint32_t> next_;    // the frame under way
    std::vector<std::uint8_t> sent_;
    std::int64_t lit_ = 0;
};

// Every pixel that differs between the screen and the next presented frame
// lies in what the driver said to send: over runs of random settings and
// sizes, with presents refused, frames drawn and never shown, and resizes.
TEST(FrameDamage, EveryChangedPixelIsSentOverRandomRuns) {
    std::mt19937 rng(20261220);
    const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int presents = 0, refused = 0, unshown = 0, resizes = 0;
    std::int64_t lit = 0;
    for (int runIndex = 0; runIndex < 8 && !::testing::Test::HasFailure(); ++runIndex) {
        Settings settings = DefaultSettings();
        settings.Size = static_cast<float>(pick(1, 10));
        settings.Explosion = static_cast<float>(pick(0, 100));
        settings.Scatter = static_cast<float>(pick(0, 100));
        settings.Quantity = pick(50, 1000);
        settings.Span = static_cast<std::int16_t>(pick(0, 4));
        settings.SizeRandom = static_cast<std::int16_t>(pick(0, 2));
        settings.ExplosionRandom = static_cast<std::int16_t>(pick(0, 2));
        settings.ScatterRandom = static_cast<std::int16_t>(pick(0, 2));
        settings.QuantityRandom = static_cast<std::int16_t>(pick(0, 2));

        std::int32_t w = pick(40, 180), h = pick(30, 140);
        std::vector<std::uint8_t> memory(static_cast<std::size_t>(w) * h * 4, 0);
        ScreenPresenter screen(rng);
        screen.NewScreen(w, h);
        Random random;
        SaverRun run(random);
        run.Resize(memory.data(), w, h, w * 4);
        run.Start(settings, DeriveLags(pick(0, 1) == 0 ? 0.0325f : 0.09f));
        for (int frame = 0; frame < 500 && !::testing::Test::HasFailure(); ++frame) {
            const int event = pick(0, 199);
            if (event < 20) {
                run.DrawFrame();  // drawn and never shown
                ++unshown;
            } else if (event == 20) {
                // New memory of a new size, and a new black screen with it.
                w = pick(40, 180), h = pick(30, 140);
                std::vector<std::uint8_t> fresh(static_cast<std::size_t>(w) * h * 4, 0);
                run.Resize(fresh.data(), w, h, w * 4);
                memory.swap(fresh);
                screen.NewScreen(w, h);
                ++resizes;
            }
            run.Frame(screen);
        }
        run.End();
        presents += screen.Presents;
        refused += screen.Refused;
        lit += screen.Lit();
    }
    EXPECT_GE(presents, 3500);
    EXPECT_GT(refused, 300);
    EXPECT_GT(unshown, 300);
    EXPECT_GT(resizes, 5);
    EXPECT_GT(lit, 100000) << "the runs drew sparks";
}

}  // namespace
}  // namespace flurvane

namespace flurvane {
namespace {

// A span's part: the rectangles that meet it, cut and moved into its own
// pixels, the last presented frame's still first.
TEST(FrameDamage, APartTakesTheRectanglesThatMeetItInItsOwnPixels) {
    const PixelRect send[] = {
        {90, 10, 20, 5},   // last presented: across the seam at x 100
        {0, 0, 10, 10},    // last presented: wholly left of the part
        {150, 40, 10, 10}, // this frame: inside
        {195, 95, 10, 10}, // this frame: over the part's corner
    };
    FrameDamage part;
    part.TakePart(send, 2, PixelRect{100, 0, 100, 100});
    const std::vector<PixelRect> sent(part.Send().begin(), part.Send().end());
    EXPECT_EQ(sent, (std::vector<PixelRect>{{0, 10, 10, 5}, {50, 40, 10, 10}, {95, 95, 5, 5}}));
    const std::vector<PixelRect> drawn(part.Drawn().begin(), part.Drawn().end());
    EXPECT_EQ(drawn, (std::vector<PixelRect>{{50, 40, 10, 10}, {95, 95, 5, 5}}));

    part.TakePart(send, 2, PixelRect{300, 0, 10, 10});
    EXPECT_TRUE(part.Send().empty());
}

}  // namespace
}  // namespace flurvane
