// The frame checks of the soak and the fuzz targets must catch what they are
// for: each case breaks one rule in an otherwise sound saver and expects the
// check to say so.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "base/random.h"
#include "frame_checks.h"
#include "saver/saver_state.h"
#include "saver/time_step.h"
#include "settings/settings_store.h"

namespace flurvane {
namespace {

// A saver on a 64 x 48 surface in its 11th frame: sparks live, the pool not
// yet full.
struct RunningSaver {
    Random random;
    checks::GuardedPixels pixels{64, 48};
    std::unique_ptr<SaverState> state = std::make_unique<SaverState>(random);

    RunningSaver() {
        state->Resize(pixels.Pixels(), 64, 48, pixels.RowBytes());
        state->Load(DefaultSettings(), DeriveLags(0.05f));
        state->Activate();
        for (int n = 0; n < 10; ++n) {
            state->Frame();
            state->EraseFrame();
        }
        state->Frame();
    }
};

TEST(FrameChecks, SoundSaverPassesEveryCheck) {
    RunningSaver saver;
    checks::PoolChecker pool;
    checks::OutsideRectsChecker outside(64, 48);
    ASSERT_GT(saver.state->Pool.LiveLast, 10);
    EXPECT_EQ(pool.Check(*saver.state), nullptr);
    EXPECT_EQ(checks::CheckRects(saver.state->Screen), nullptr);
    EXPECT_TRUE(outside.Check(saver.state->Screen));
    EXPECT_FALSE(saver.pixels.AllBlack());
    const std::vector<DirtyRect> drawn(saver.state->Screen.DirtyRects.begin(),
                                       saver.state->Screen.DirtyRects.begin() + saver.state->Screen.DirtyCount);
    saver.state->EraseFrame();
    EXPECT_TRUE(checks::RectsBlack(saver.state->Screen, drawn.data(), drawn.size()));
    EXPECT_TRUE(saver.pixels.AllBlack());
    EXPECT_TRUE(saver.pixels.GuardsIntact());
}

TEST(FrameChecks, PoolCheckCatchesEachBrokenRule) {
    const std::pair<const char*, std::function<void(SaverState&)>> cases[] = {
        {"a free slot also live", [](SaverState& s) { s.Pool.FreeList[0] = s.Pool.LiveList[0]; }},
        {"a live slot twice", [](SaverState& s) { s.Pool.LiveList[1] = s.Pool.LiveList[0]; }},
        {"a slot beyond PoolLast", [](SaverState& s) { s.Pool.LiveList[0] = s.Pool.PoolLast + 1; }},
        {"a negative slot", [](SaverState& s) { s.Pool.FreeList[0] = -1; }},
        {"a lost slot", [](SaverState& s) { s.Pool.LiveLast -= 1; }},
        {"an extra slot", [](SaverState& s) { s.Pool.FreeTop += 1; }},
        {"PoolLast out of step", [](SaverState& s) { s.Pool.PoolLast -= 1; }},
        {"PoolSize beyond the arrays", [](SaverState& s) { s.Pool.PoolSize = kMaxPoolSize + 1; }},
    };
    for (const auto& [name, breakIt] : cases) {
        RunningSaver saver;
        checks::PoolChecker pool;
        ASSERT_GE(saver.state->Pool.FreeTop, 0) << name;  // the default pool of 800 is not full yet
        breakIt(*saver.state);
        EXPECT_NE(pool.Check(*saver.state), nullptr) << name;
    }
}

TEST(FrameChecks, RectangleChecksCatchRectanglesOffTheSurface) {
    Surface s;
    s.Attach(nullptr, 10, 8, 40);  // the checks read only the sizes
    struct Case {
        const char* name;
        DirtyRect rect;
        bool inside;
    };
    const Case cases[] = {
        {"whole surface", {0, 280, 40}, true},
        {"one pixel at the top right", {316, 316, 4}, true},
        {"empty: no columns", {0, 280, 0}, true},
        {"empty: negative span", {400, 800, -8}, true},
        {"empty: last row below the first", {80, 40, 40}, true},
        {"past the right edge", {32, 72, 12}, false},
        {"past the top row", {240, 320, 4}, false},
        {"before the first byte", {-40, 0, 4}, false},
        {"not on a pixel", {2, 42, 4}, false},
        {"rows not a whole row apart", {0, 44, 4}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(checks::RectInside(s, c.rect), c.inside) << c.name;

    s.DirtyRects = {{0, 0, 4}, {32, 72, 12}};
    s.DirtyCount = 1;
    EXPECT_EQ(checks::CheckRects(s), nullptr);  // only the first DirtyCount count
    s.DirtyCount = 2;
    EXPECT_NE(checks::CheckRects(s), nullptr);
    s.DirtyCount = 3;
    EXPECT_NE(checks::CheckRects(s), nullptr);
}

TEST(FrameChecks, PixelChecksCatchStrayWrites) {
    RunningSaver saver;
    checks::OutsideRectsChecker outside(64, 48);
    const Surface& screen = saver.state->Screen;
    // A pixel that no recorded rectangle covers: find one that is black.
    std::int32_t stray = -1;
    for (std::int32_t i = 0; i < 64 * 48 && stray < 0; ++i) {
        saver.state->Screen.PixelLongs[i] ^= 0x010101u;
        if (!outside.Check(screen)) stray = i;
        saver.state->Screen.PixelLongs[i] ^= 0x010101u;
    }
    ASSERT_GE(stray, 0) << "the sparks cover the whole surface";

    const std::vector<DirtyRect> drawn(screen.DirtyRects.begin(), screen.DirtyRects.begin() + screen.DirtyCount);
    saver.state->EraseFrame();
    ASSERT_FALSE(drawn.empty());
    // A pixel left behind inside a drawn rectangle.
    const DirtyRect first = [&] {
        for (const DirtyRect& r : drawn)
            if (!checks::RectEmpty(r)) return r;
        return DirtyRect{};
    }();
    ASSERT_FALSE(checks::RectEmpty(first));
    saver.pixels.Pixels()[first.EndOffset + 1] = 9;
    EXPECT_FALSE(checks::RectsBlack(screen, drawn.data(), drawn.size()));
    EXPECT_FALSE(saver.pixels.AllBlack());
    saver.pixels.Pixels()[first.EndOffset + 1] = 0;
    EXPECT_TRUE(saver.pixels.AllBlack());
    // A byte written just before and just after the surface.
    saver.pixels.Pixels()[-1] = 0;
    EXPECT_FALSE(saver.pixels.GuardsIntact());
    saver.pixels.Pixels()[-1] = checks::GuardedPixels::kGuardByte;
    saver.pixels.Pixels()[saver.pixels.SurfaceBytes()] = 0;
    EXPECT_FALSE(saver.pixels.GuardsIntact());
}

}  // namespace
}  // namespace flurvane
