/*
 * Tests how sparks take and give back slots of a fixed-size pool, and how they are launched,
 * shaped, faded and killed. A fixture loads and activates a saver, and the tests then drive its
 * pool, emitters and surface directly. A spawn moves a slot from the free stack to the live list,
 * a step draws the spark or kills it, and a kill hands the slot back. The invariant check confirms
 * that no slot is lost or held twice along the way. The last test runs whole frames to follow the
 * emitter chain.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core_test_support.h"
#include "sim/emitters.h"
#include "sim/pool.h"

namespace flurvane {
namespace {

using testing::SaverFixture;

// A loaded and activated saver with the default settings at time step 0.05.
struct PoolFixture : SaverFixture {
    explicit PoolFixture(std::int32_t quantity = 800) {
        Settings settings{3, 10, 10, quantity, 5, 1, 1, 1, 1};
        state->Load(settings, DeriveLags(0.05f));
        state->Activate();
    }
    // Each slot below PoolSize must stand exactly once in either the free stack or the live list.
    // FreeTop and LiveLast are last indices, so -1 means empty: with three of 800 slots live they
    // are 796 and 2, and 797 + 3 = 800. A failed ASSERT leaves only this helper, and the calling
    // test goes on.
    void ExpectInvariant() const {
        const SaverState& s = *state;
        ASSERT_EQ((s.Pool.FreeTop + 1) + (s.Pool.LiveLast + 1), s.Pool.PoolSize);
        std::vector<int> seen(static_cast<std::size_t>(std::max(s.Pool.PoolSize, 0)), 0);
        for (int i = 0; i <= s.Pool.FreeTop; ++i) ++seen[s.Pool.FreeList[i]];
        for (int i = 0; i <= s.Pool.LiveLast; ++i) ++seen[s.Pool.LiveList[i]];
        for (int n : seen) ASSERT_EQ(n, 1);
    }
};

TEST(SparkPool, SpawnsTakeTheTopOfTheFreeStackAndKillsReturnThere) {
    PoolFixture f;
    SaverState& s = *f.state;
    const Emitter& e = s.Chain.Emitters[0];
    SpawnSpark(s.Pool, s.Rng, e, s.TimeStep);
    SpawnSpark(s.Pool, s.Rng, e, s.TimeStep);
    SpawnSpark(s.Pool, s.Rng, e, s.TimeStep);
    // A fresh pool of 800 has slot 799 on top of its free stack, so slots are handed out
    // downwards.
    EXPECT_EQ(s.Pool.LiveList[0], 799);
    EXPECT_EQ(s.Pool.LiveList[1], 798);
    EXPECT_EQ(s.Pool.LiveList[2], 797);
    f.ExpectInvariant();

    // Killing slot 798 (live entry 1) moves the last entry into its place and
    // steps the caller's position back; the next spawn reuses slot 798.
    std::int32_t position = 1;
    // The position is changed through the argument: a loop that adds 1 before each step then lands
    // on entry 1 again and does not skip the spark just moved there.
    KillSpark(s.Pool, position);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(s.Pool.LiveList[1], 797);
    EXPECT_EQ(s.Pool.LiveLast, 1);
    SpawnSpark(s.Pool, s.Rng, e, s.TimeStep);
    EXPECT_EQ(s.Pool.LiveList[2], 798);
    f.ExpectInvariant();

    // Killing the last live entry moves nothing.
    position = s.Pool.LiveLast;
    KillSpark(s.Pool, position);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(s.Pool.LiveLast, 1);
    f.ExpectInvariant();
}

TEST(SparkPool, AFullPoolDropsSpawnsWithoutDrawing) {
    PoolFixture f(2);
    SaverState& s = *f.state;
    SpawnSpark(s.Pool, s.Rng, s.Chain.Emitters[0], s.TimeStep);
    SpawnSpark(s.Pool, s.Rng, s.Chain.Emitters[0], s.TimeStep);
    // The generator's state is compared because a launch draws random numbers; a refused spawn
    // must leave the sequence as it was.
    const std::uint64_t before = f.random.State();
    SpawnSpark(s.Pool, s.Rng, s.Chain.Emitters[0], s.TimeStep);  // no slot: no launch, no draws
    EXPECT_EQ(f.random.State(), before);
    EXPECT_EQ(s.Pool.LiveLast, 1);
    EXPECT_EQ(s.Pool.FreeTop, -1);
}

TEST(SparkPool, QuantityIsKeptWithinTheSlotsThatExist) {
    struct Case {
        std::int32_t quantity, pool;
    } cases[] = {{800, 800}, {50000, 50000}, {50001, 50000}, {2000000000, 50000}, {0, 0}, {-5, 0}};
    for (const Case& c : cases) {
        PoolFixture f(c.quantity);
        EXPECT_EQ(f.state->Pool.PoolSize, c.pool) << c.quantity;
        EXPECT_EQ(f.state->Pool.FreeTop, c.pool - 1);
        // With an empty pool FreeTop is already -1, so this spawn must leave LiveLast at -1 too.
        SpawnSpark(f.state->Pool, f.state->Rng, f.state->Chain.Emitters[0], f.state->TimeStep);
        EXPECT_EQ(f.state->Pool.LiveLast, c.pool > 0 ? 0 : -1);
    }
}

TEST(LaunchSpark, StartsFromTheEmitterWithItsColourAndGlow) {
    PoolFixture f;
    SaverState& s = *f.state;
    Emitter e = s.Chain.Emitters[3];
    e.X = 100;
    e.Y = 200;
    e.VX = 12;
    e.VY = 0;
    Spark spark;
    LaunchSpark(s.Pool, s.Rng, spark, e, s.TimeStep);
    EXPECT_EQ(spark.AgeStep, 0.0125f);
    EXPECT_EQ(spark.Life, 3.75f);  // 3 / (16 x 0.05), no spread
    // Life / AgeStep = 3.75 / 0.0125 = 300 steps, so losing Glow / 300 per step uses up the whole
    // glow within the spark's life.
    EXPECT_FLOAT_EQ(spark.Fade, e.Glow / 300.0f);
    EXPECT_EQ(spark.Bright, e.Glow);
    EXPECT_EQ(spark.Red, e.Red);
    EXPECT_EQ(spark.Age, 0.0f);
    // A twelfth of the emitter's motion plus a launch of at most
    // 1.1 x Blast / Life pixels per frame; up to half a step ahead.
    const float launch = 1.1f * e.Blast / spark.Life;
    EXPECT_NEAR(spark.VX, 1.0f, launch);
    EXPECT_NEAR(spark.VY, 0.0f, launch);
    EXPECT_NEAR(spark.X, 100.0f, std::abs(spark.VX) / 2 + 1e-4f);
    EXPECT_NEAR(spark.Y, 200.0f, std::abs(spark.VY) / 2 + 1e-4f);
}

// By the Life formula above, 3 / (16 x 5) = 0.0375, a hundredth of the usual life. With the step
// count held at 1, Fade is the whole Glow.
TEST(LaunchSpark, AVeryLargeTimeStepFadesInOneStepInsteadOfDividingByZero) {
    SaverFixture f;
    f.state->Load(Settings{3, 10, 10, 800, 5, 1, 1, 1, 1}, DeriveLags(5.0f));
    f.state->Activate();
    Spark spark;
    LaunchSpark(f.state->Pool, f.state->Rng, spark, f.state->Chain.Emitters[0], f.state->TimeStep);
    EXPECT_EQ(spark.Fade, f.state->Chain.Emitters[0].Glow);  // FadeSteps taken as 1
}

TEST(ResizeLiveSparks, ReshapesHalfAsManyEntriesAgainBeyondTheLiveOnes) {
    struct Case {
        std::int32_t lastLive, lastReshaped;
    } cases[] = {{-1, -1}, {0, 0}, {1, 2}, {3, 4}, {5, 8}, {799, 799}};
    // The last entry reached is 1.5 x lastLive with ties to even: 1 gives 1.5 and so 2, 3 gives
    // 4.5 and so 4, 5 gives 7.5 and so 8. For -1 nothing is reshaped.
    for (const Case& c : cases) {
        PoolFixture f;
        SaverState& s = *f.state;
        // Set after the fixture has shaped the slots, so entries not reached keep their earlier
        // random diameters and a width of exactly 1 marks a reshaped one.
        s.Pool.SizeLevel = 0;  // every reshaped slot gets diameter 1
        ResizeLiveSparks(s.Pool, c.lastLive, s.Screen.ScreenH);
        for (int i = 0; i < 12; ++i) {
            const Spark& spark = s.Pool.Sparks[s.Pool.LiveList[i]];
            EXPECT_EQ(spark.Width == 1.0f, i <= c.lastReshaped) << "lastLive " << c.lastLive << " entry " << i;
        }
    }
}

TEST(InitSparkShapes, EverySlotGetsADiameterFromOneToOnePlusTheLevel) {
    PoolFixture f;
    const SaverState& s = *f.state;
    for (int i = 0; i < kSparkSlots; ++i) {
        ASSERT_GE(s.Pool.Sparks[i].Width, 1.0f);
        ASSERT_LT(s.Pool.Sparks[i].Width, 4.0f);
        // The live list names a different slot in each entry even before any spawn, so
        // ResizeLiveSparks finds real slots beyond the live ones.
        ASSERT_EQ(s.Pool.LiveList[i], kSparkSlots - 1 - i);
    }
}

TEST(UpdateSparks, EveryLiveSparkIsSteppedOnceAndDeadOnesAreNotDrawn) {
    PoolFixture f;
    SaverState& s = *f.state;
    for (int n = 0; n < 5; ++n) SpawnSpark(s.Pool, s.Rng, s.Chain.Emitters[0], s.TimeStep);
    // Slots 799..795 live; make two of them dead already.
    s.Pool.Sparks[798].Age = s.Pool.Sparks[798].Life;
    // Age equal to Life already counts as dead, as does any age above it.
    s.Pool.Sparks[795].Age = s.Pool.Sparks[795].Life + 1;
    for (int slot : {799, 797, 796}) s.Pool.Sparks[slot].X = s.Pool.Sparks[slot].Y = 100;
    std::int32_t q = -1;
    // LiveLast shrinks during the walk, so it is read again each time. At entry 1, slot 798 dies
    // and 795 moves in; that dies too and 796 moves in, is stepped, and 797 follows at entry 2.
    while (q < s.Pool.LiveLast) {
        q += 1;
        StepSparkBlend(s.Pool, s.Pool.Sparks[s.Pool.LiveList[q]], q, s.Screen, *s.Raster);
    }
    EXPECT_EQ(s.Pool.LiveLast, 2);
    EXPECT_EQ(s.Screen.DirtyCount, 3);
    for (int slot : {799, 797, 796}) EXPECT_EQ(s.Pool.Sparks[slot].Age, s.Pool.Sparks[slot].AgeStep);
    f.ExpectInvariant();
}

TEST(UpdateSparks, ASparkIsDrawnInFadeStepsFramesThenKilled) {
    PoolFixture f;
    SaverState& s = *f.state;
    SpawnSpark(s.Pool, s.Rng, s.Chain.Emitters[0], s.TimeStep);
    Spark& spark = s.Pool.Sparks[s.Pool.LiveList[0]];
    spark.X = spark.Y = 300;
    spark.VX = spark.VY = 0;
    const float glow = spark.Bright;
    int drawn = 0;
    float lastBright = 0;
    while (s.Pool.LiveLast >= 0) {
        // Set afresh each pass because a kill steps it back to -1.
        std::int32_t q = 0;
        lastBright = spark.Bright;
        const std::int32_t before = s.Screen.DirtyCount;
        StepSparkBlend(s.Pool, spark, q, s.Screen, *s.Raster);
        if (s.Screen.DirtyCount > before) ++drawn;
        EraseDirtyRects(s.Screen);
        ASSERT_LT(drawn, 1000);
    }
    EXPECT_EQ(drawn, 300);
    EXPECT_GE(lastBright, -1e-3f);
    // The value was read at the start of the killing pass, so at most about one fade step of
    // brightness may remain.
    EXPECT_LE(lastBright, glow / 300 * 1.01f);
    EXPECT_TRUE(f.AllBlack());
}

TEST(EmitterChain, LagsOfOneCoincideAndTheCountIsCapped) {
    SaverFixture f;
    SaverState& s = *f.state;
    s.Load(Settings{3, 10, 10, 800, 5, 1, 1, 1, 1}, DeriveLags(0.05f));
    // Changed between Load and Activate because Activate applies the cap.
    s.Chain.EmitterCount = 150;
    s.Activate();
    EXPECT_EQ(s.Chain.EmitterCount, 100);
    EXPECT_EQ(s.Chain.LastEmitter, 99);

    s.Chain.TargetX = 300;
    s.Chain.TargetY = 120;
    s.Chain.HeadLag = 1;
    s.Chain.FollowLag = 1;
    s.Frame();
    for (int i = 0; i <= s.Chain.LastEmitter; ++i) {
        EXPECT_EQ(s.Chain.Emitters[i].X, 300.0f);
        EXPECT_EQ(s.Chain.Emitters[i].Y, 120.0f);
    }
    // The head's displacement reaches follower i divided by FollowLag^i.
    s.Chain.HeadLag = 4;
    // The head covers (700 - 300) / 4 = 100 pixels; follower 1 then moves 100 / 2 = 50 and
    // follower 3 moves 100 / 8 = 12.5, all within one frame, as each follows the new place of the
    // one before it.
    s.Chain.FollowLag = 2;
    s.Chain.TargetX = 700;
    s.Frame();
    EXPECT_EQ(s.Chain.Emitters[0].VX, 100.0f);
    EXPECT_EQ(s.Chain.Emitters[1].VX, 50.0f);
    EXPECT_EQ(s.Chain.Emitters[3].VX, 12.5f);
}

}  // namespace
}  // namespace flurvane
