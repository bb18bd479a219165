/*
 * Pins down the random source the saver draws from: its opening values, how raw bits become a
 * float, and how numbered streams relate. Equal sources are advanced in step, so each draw can be
 * compared with its counterpart.
 */
#include <gtest/gtest.h>

#include "base/random.h"

#include <cstdint>
#include <vector>

namespace flurvane {

TEST(Random, FreshSourceStartsWithTheKnownDraws) {
    Random random;
    EXPECT_EQ(random.NextBits() >> 8, 1387687u);
    EXPECT_EQ(random.NextBits() >> 8, 162912u);
    EXPECT_EQ(random.NextBits() >> 8, 13305787u);
}

TEST(Random, DrawIsTheTop24BitsScaledExactly) {
    Random a, b;
    for (int i = 0; i < 1000; ++i) {
        const std::uint32_t bits = a.NextBits();
        const float draw = b.Next();
        // 16777216 is 2^24, and a float holds every 24-bit integer exactly, so nothing is rounded;
        // the largest draw, 16777215 / 16777216, stays below 1.
        EXPECT_EQ(draw, static_cast<float>(bits >> 8) / 16777216.0f);
        EXPECT_GE(draw, 0.0f);
        EXPECT_LT(draw, 1.0f);
    }
}

}  // namespace flurvane

namespace flurvane {
namespace {

TEST(Random, StreamZeroIsTheDefaultSequenceAndOtherStreamsDiffer) {
    constexpr int kDraws = 64;
    std::vector<std::vector<std::uint32_t>> streams;
    for (std::uint32_t n = 0; n < 4; ++n) {
        Random r = Random::Stream(n);
        std::vector<std::uint32_t> bits;
        for (int i = 0; i < kDraws; ++i) bits.push_back(r.NextBits());
        streams.push_back(bits);
    }
    Random plain;
    for (int i = 0; i < kDraws; ++i) EXPECT_EQ(streams[0][static_cast<std::size_t>(i)], plain.NextBits());
    for (std::size_t a = 0; a < streams.size(); ++a)
        for (std::size_t b = a + 1; b < streams.size(); ++b) {
            int same = 0;
            for (int i = 0; i < kDraws; ++i) same += streams[a][static_cast<std::size_t>(i)] == streams[b][static_cast<std::size_t>(i)];
            // Compares position by position, so it does not notice one stream repeating another at
            // an offset.
            EXPECT_EQ(same, 0) << "streams " << a << " and " << b;
        }
}

}  // namespace
}  // namespace flurvane
