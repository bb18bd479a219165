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
    void ExpectInvariant() const {
        const SaverState& s = *state;
        ASSERT_EQ((s.FreeTop + 1) + (s.LiveLast + 1), s.PoolSize);
        std::vector<int> seen(static_cast<std::size_t>(std::max(s.PoolSize, 0)), 0);
        for (int i = 0; i <= s.FreeTop; ++i) ++seen[s.FreeList[i]];
        for (int i = 0; i <= s.LiveLast; ++i) ++seen[s.LiveList[i]];
        for (int n : seen) ASSERT_EQ(n, 1);
    }
};

TEST(SparkPool, SpawnsTakeTheTopOfTheFreeStackAndKillsReturnThere) {
    PoolFixture f;
    SaverState& s = *f.state;
    const Emitter& e = s.Emitters[0];
    SpawnSpark(s, e);
    SpawnSpark(s, e);
    SpawnSpark(s, e);
    EXPECT_EQ(s.LiveList[0], 799);
    EXPECT_EQ(s.LiveList[1], 798);
    EXPECT_EQ(s.LiveList[2], 797);
    f.ExpectInvariant();

    // Killing slot 798 (live entry 1) moves the last entry into its place and
    // steps the caller's position back; the next spawn reuses slot 798.
    std::int32_t position = 1;
    KillSpark(s, position);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(s.LiveList[1], 797);
    EXPECT_EQ(s.LiveLast, 1);
    SpawnSpark(s, e);
    EXPECT_EQ(s.LiveList[2], 798);
    f.ExpectInvariant();

    // Killing the last live entry moves nothing.
    position = s.LiveLast;
    KillSpark(s, position);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(s.LiveLast, 1);
    f.ExpectInvariant();
}

TEST(SparkPool, AFullPoolDropsSpawnsWithoutDrawing) {
    PoolFixture f(2);
    SaverState& s = *f.state;
    SpawnSpark(s, s.Emitters[0]);
    SpawnSpark(s, s.Emitters[0]);
    const std::uint64_t before = f.random.State();
    SpawnSpark(s, s.Emitters[0]);  // no slot: no launch, no draws
    EXPECT_EQ(f.random.State(), before);
    EXPECT_EQ(s.LiveLast, 1);
    EXPECT_EQ(s.FreeTop, -1);
}

TEST(SparkPool, QuantityIsKeptWithinTheSlotsThatExist) {
    struct Case {
        std::int32_t quantity, pool;
    } cases[] = {{800, 800}, {50000, 50000}, {50001, 50000}, {2000000000, 50000}, {0, 0}, {-5, 0}};
    for (const Case& c : cases) {
        PoolFixture f(c.quantity);
        EXPECT_EQ(f.state->PoolSize, c.pool) << c.quantity;
        EXPECT_EQ(f.state->FreeTop, c.pool - 1);
        SpawnSpark(*f.state, f.state->Emitters[0]);
        EXPECT_EQ(f.state->LiveLast, c.pool > 0 ? 0 : -1);
    }
}

TEST(LaunchSpark, StartsFromTheEmitterWithItsColourAndGlow) {
    PoolFixture f;
    SaverState& s = *f.state;
    Emitter e = s.Emitters[3];
    e.X = 100;
    e.Y = 200;
    e.VX = 12;
    e.VY = 0;
    Spark spark;
    LaunchSpark(s, spark, e);
    EXPECT_EQ(spark.AgeStep, 0.0125f);
    EXPECT_EQ(spark.Life, 3.75f);  // 3 / (16 x 0.05), no spread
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

TEST(LaunchSpark, AVeryLargeTimeStepFadesInOneStepInsteadOfDividingByZero) {
    SaverFixture f;
    f.state->Load(Settings{3, 10, 10, 800, 5, 1, 1, 1, 1}, DeriveLags(5.0f));
    f.state->Activate();
    Spark spark;
    LaunchSpark(*f.state, spark, f.state->Emitters[0]);
    EXPECT_EQ(spark.Fade, f.state->Emitters[0].Glow);  // FadeSteps taken as 1
}

TEST(ResizeLiveSparks, ReshapesHalfAsManyEntriesAgainBeyondTheLiveOnes) {
    struct Case {
        std::int32_t lastLive, lastReshaped;
    } cases[] = {{-1, -1}, {0, 0}, {1, 2}, {3, 4}, {5, 8}, {799, 799}};
    for (const Case& c : cases) {
        PoolFixture f;
        SaverState& s = *f.state;
        s.SizeLevel = 0;  // every reshaped slot gets diameter 1
        ResizeLiveSparks(s, c.lastLive);
        for (int i = 0; i < 12; ++i) {
            const Spark& spark = s.Sparks[s.LiveList[i]];
            EXPECT_EQ(spark.Width == 1.0f, i <= c.lastReshaped) << "lastLive " << c.lastLive << " entry " << i;
        }
    }
}

TEST(InitSparkShapes, EverySlotGetsADiameterFromOneToOnePlusTheLevel) {
    PoolFixture f;
    const SaverState& s = *f.state;
    for (int i = 0; i < kSparkSlots; ++i) {
        ASSERT_GE(s.Sparks[i].Width, 1.0f);
        ASSERT_LT(s.Sparks[i].Width, 4.0f);
        ASSERT_EQ(s.LiveList[i], kSparkSlots - 1 - i);
    }
}

TEST(UpdateSparks, EveryLiveSparkIsSteppedOnceAndDeadOnesAreNotDrawn) {
    PoolFixture f;
    SaverState& s = *f.state;
    for (int n = 0; n < 5; ++n) SpawnSpark(s, s.Emitters[0]);
    // Slots 799..795 live; make two of them dead already.
    s.Sparks[798].Age = s.Sparks[798].Life;
    s.Sparks[795].Age = s.Sparks[795].Life + 1;
    for (int slot : {799, 797, 796}) s.Sparks[slot].X = s.Sparks[slot].Y = 100;
    std::int32_t q = -1;
    while (q < s.LiveLast) {
        q += 1;
        StepSparkBlend(s, s.Sparks[s.LiveList[q]], q);
    }
    EXPECT_EQ(s.LiveLast, 2);
    EXPECT_EQ(s.Screen.DirtyCount, 3);
    for (int slot : {799, 797, 796}) EXPECT_EQ(s.Sparks[slot].Age, s.Sparks[slot].AgeStep);
    f.ExpectInvariant();
}

TEST(UpdateSparks, ASparkIsDrawnInFadeStepsFramesThenKilled) {
    PoolFixture f;
    SaverState& s = *f.state;
    SpawnSpark(s, s.Emitters[0]);
    Spark& spark = s.Sparks[s.LiveList[0]];
    spark.X = spark.Y = 300;
    spark.VX = spark.VY = 0;
    const float glow = spark.Bright;
    int drawn = 0;
    float lastBright = 0;
    while (s.LiveLast >= 0) {
        std::int32_t q = 0;
        lastBright = spark.Bright;
        const std::int32_t before = s.Screen.DirtyCount;
        StepSparkBlend(s, spark, q);
        if (s.Screen.DirtyCount > before) ++drawn;
        EraseDirtyRects(s.Screen);
        ASSERT_LT(drawn, 1000);
    }
    EXPECT_EQ(drawn, 300);
    EXPECT_GE(lastBright, -1e-3f);
    EXPECT_LE(lastBright, glow / 300 * 1.01f);
    EXPECT_TRUE(f.AllBlack());
}

TEST(EmitterChain, LagsOfOneCoincideAndTheCountIsCapped) {
    SaverFixture f;
    SaverState& s = *f.state;
    s.Load(Settings{3, 10, 10, 800, 5, 1, 1, 1, 1}, DeriveLags(0.05f));
    s.EmitterCount = 150;
    s.Activate();
    EXPECT_EQ(s.EmitterCount, 100);
    EXPECT_EQ(s.LastEmitter, 99);

    s.TargetX = 300;
    s.TargetY = 120;
    s.HeadLag = 1;
    s.FollowLag = 1;
    s.Frame();
    for (int i = 0; i <= s.LastEmitter; ++i) {
        EXPECT_EQ(s.Emitters[i].X, 300.0f);
        EXPECT_EQ(s.Emitters[i].Y, 120.0f);
    }
    // The head's displacement reaches follower i divided by FollowLag^i.
    s.HeadLag = 4;
    s.FollowLag = 2;
    s.TargetX = 700;
    s.Frame();
    EXPECT_EQ(s.Emitters[0].VX, 100.0f);
    EXPECT_EQ(s.Emitters[1].VX, 50.0f);
    EXPECT_EQ(s.Emitters[3].VX, 12.5f);
}

}  // namespace
}  // namespace flurvane
