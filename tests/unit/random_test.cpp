#include <gtest/gtest.h>

#include "base/random.h"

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
        EXPECT_EQ(draw, static_cast<float>(bits >> 8) / 16777216.0f);
        EXPECT_GE(draw, 0.0f);
        EXPECT_LT(draw, 1.0f);
    }
}

}  // namespace flurvane
