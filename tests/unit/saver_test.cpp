/*
 * Runs the saver state frame by frame and checks when span changes fall due, what they re-roll and
 * what a frame leaves on the surface. Tests that hold the state directly call Load, then Activate,
 * before any frame. Timing is read from the span clock, which grows by the time step in each
 * frame. Since the state draws from a generator the test can see, comparing generator states shows
 * whether a call used random numbers.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core_test_support.h"
#include "saver/offscreen_run.h"
#include "sim/pool.h"

namespace flurvane {
namespace {

using testing::SaverFixture;

Settings Defaults() { return Settings{3, 10, 10, 800, 5, 1, 1, 1, 1}; }

// The frames (1-based) in which a span change happened, over `frames` frames.
std::vector<int> SpanChangeFrames(std::int16_t span, float timeStep, int frames) {
    // A change is recognised from outside by the clock standing at exactly one time step after the
    // frame. Frame 1 also ends there without a change, since the clock starts at 0, so it is left
    // out unless the span is negative.
    SaverFixture f(64, 48);
    Settings settings = Defaults();
    settings.Span = span;
    f.state->Load(settings, DeriveLags(timeStep));
    f.state->Activate();
    std::vector<int> changes;
    for (int n = 1; n <= frames; ++n) {
        const float before = f.state->SpanClock;
        f.state->Frame();
        f.state->EraseFrame();
        // A change restarts the clock from 0 before the frame's addition.
        if (f.state->SpanClock == timeStep && !(n == 1 && before == 0 && span >= 0)) changes.push_back(n);
    }
    return changes;
}

TEST(SpanTiming, FirstChangeAfterNFramesThenEveryNFrames) {
    // 153 steps of 0.0325 give 4.9725 and 154 give 5.005, so frame 155 is the first to find the
    // clock past 5. It restarts the clock and adds a step itself, so the next changes come 154
    // frames later each.
    EXPECT_EQ(SpanChangeFrames(5, 0.0325f, 470), (std::vector<int>{155, 309, 463}));
    // The clock must exceed the span, not just reach it: at 0 nothing happens in frame 1, while -1
    // is already exceeded there.
    EXPECT_EQ(SpanChangeFrames(0, 0.0325f, 4), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(SpanChangeFrames(-1, 0.0325f, 3), (std::vector<int>{1, 2, 3}));
}

TEST(SpanTiming, TheChainRestsAtTheOriginDuringTheFirstSpan) {
    SaverFixture f(320, 240);
    f.state->Load(Defaults(), DeriveLags(0.0325f));
    f.state->Activate();
    for (int n = 1; n <= 154; ++n) {
        f.state->Frame();
        f.state->EraseFrame();
    }
    for (int i = 0; i <= f.state->Chain.LastEmitter; ++i) {
        EXPECT_EQ(f.state->Chain.Emitters[i].X, 0.0f);
        EXPECT_EQ(f.state->Chain.Emitters[i].Y, 0.0f);
    }
    f.state->Frame();  // frame 155: the first target
    // The target may lie an eighth of the surface beyond each edge: 320 / 8 = 40 and 240 / 8 = 30.
    EXPECT_GE(f.state->Chain.TargetX, -40.0f);
    EXPECT_LT(f.state->Chain.TargetX, 360.0f);
    EXPECT_GE(f.state->Chain.TargetY, -30.0f);
    EXPECT_LT(f.state->Chain.TargetY, 270.0f);
}

TEST(SpanChange, RerollsOnlyWhatTheSwitchesAskForWithinTheirRanges) {
    SaverFixture f(64, 48);
    Settings settings = Defaults();
    settings.ScatterRandom = 0;  // explosion alone still re-rolls both levels
    f.state->Load(settings, DeriveLags(0.0325f));
    f.state->Activate();
    std::set<float> sizes, pools;
    for (int n = 0; n < 400; ++n) {
        f.state->SpanChange();
        const SaverState& s = *f.state;
        ASSERT_GE(s.Pool.SizeLevel, 0.0f);
        ASSERT_LE(s.Pool.SizeLevel, 9.0f);
        ASSERT_GE(s.Chain.ExplosionLevel, 0.0f);
        ASSERT_LE(s.Chain.ExplosionLevel, 99.0f);
        ASSERT_GE(s.Chain.ScatterLevel, 0.0f);
        ASSERT_LE(s.Chain.ScatterLevel, 99.0f);
        ASSERT_GE(s.Pool.PoolSize, 500);
        ASSERT_LE(s.Pool.PoolSize, 1000);
        ASSERT_EQ(s.Pool.LiveLast, -1);  // a new quantity empties the pool
        sizes.insert(s.Pool.SizeLevel);
        pools.insert(static_cast<float>(s.Pool.PoolSize));
    }
    EXPECT_EQ(sizes.size(), 10u);
    // 400 draws from the 501 sizes between 500 and 1000 repeat often; about 275 different ones are
    // expected, so 200 leaves room.
    EXPECT_GT(pools.size(), 200u);

    // Switches stored as 2 count as off: nothing but the target changes.
    SaverFixture g(64, 48);
    settings = Settings{3, 10, 10, 800, 5, 2, 2, 2, 2};
    g.state->Load(settings, DeriveLags(0.0325f));
    g.state->Activate();
    // A copy taken after Activate, so draws made during set-up do not count and advancing it
    // leaves the fixture's generator alone.
    Random twoDrawsLater = g.random;
    twoDrawsLater.Next();
    twoDrawsLater.Next();
    g.state->SpanChange();
    // Exactly two draws were made: the target's.
    EXPECT_EQ(g.random.State(), twoDrawsLater.State());
    EXPECT_EQ(g.state->Pool.SizeLevel, 3.0f);
    EXPECT_EQ(g.state->Chain.ExplosionLevel, 10.0f);
    EXPECT_EQ(g.state->Pool.PoolSize, 800);
}

TEST(Frame, EveryEraseLeavesTheSurfaceBlackAndFramesAllocateNothing) {
    Random random;
    Settings settings = Defaults();
    settings.Span = 1;  // many span changes, re-rolls included
    OffscreenRun run(random, settings, 96, 64, 0.05f);
    // An unchanged capacity shows that the rectangle list never had to grow during the frames.
    const std::size_t capacity = run.State().Screen.DirtyRects.capacity();
    for (int n = 0; n < 600; ++n) {
        run.Frame();
        run.Erase();
        for (std::uint8_t b : run.Pixels()) ASSERT_EQ(b, 0) << "after frame " << n + 1;
    }
    EXPECT_EQ(run.State().Screen.DirtyRects.capacity(), capacity);
}

TEST(Frame, NoSparkWorkBeforeTheSurfaceExists) {
    Random random;
    SaverState state(random);
    state.Load(Defaults(), DeriveLags(0.0325f));
    state.Activate();
    // 200 steps add up to 6.5, past the span of 5, so a span change falls due without a surface
    // too.
    for (int n = 0; n < 200; ++n) state.Frame();
    EXPECT_EQ(state.Pool.LiveLast, -1);
    EXPECT_EQ(state.Screen.DirtyCount, 0);
    EXPECT_GT(state.SpanClock, 0.0f);  // the span clock still runs
}

TEST(Activate, SetUpRunsOncePerSaverRun) {
    SaverFixture f(64, 48);
    f.state->Load(Defaults(), DeriveLags(0.05f));
    f.state->Activate();
    const float lifeBase = f.state->Pool.LifeBase;
    const std::uint64_t draws = f.random.State();
    f.state->Activate();
    EXPECT_EQ(f.state->Pool.LifeBase, lifeBase);
    EXPECT_EQ(f.random.State(), draws);
}

}  // namespace
}  // namespace flurvane
