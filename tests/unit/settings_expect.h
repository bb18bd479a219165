#pragma once
// One check of all nine settings, field by field, so a failure names the
// setting that differs.

#include <gtest/gtest.h>

#include "settings/settings.h"

namespace flurvane::testing {

inline void ExpectSettings(const Settings& got, const Settings& want) {
    EXPECT_EQ(got.Size, want.Size);
    EXPECT_EQ(got.Explosion, want.Explosion);
    EXPECT_EQ(got.Scatter, want.Scatter);
    EXPECT_EQ(got.Quantity, want.Quantity);
    EXPECT_EQ(got.Span, want.Span);
    EXPECT_EQ(got.SizeRandom, want.SizeRandom);
    EXPECT_EQ(got.ExplosionRandom, want.ExplosionRandom);
    EXPECT_EQ(got.ScatterRandom, want.ScatterRandom);
    EXPECT_EQ(got.QuantityRandom, want.QuantityRandom);
}

}  // namespace flurvane::testing
