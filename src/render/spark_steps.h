#pragma once
// The per-spark steps of drawing, as inline code: the box and its recorded
// rectangle, the disc coordinates of the first pixel, and the fast paths'
// plan and column table. The reference calls them through rasterizer.cpp;
// the vector paths compile them into their own per-spark routines, where
// floor and the other roundings become single instructions. Every step is
// exactly rounded, so the numbers are the same on every instruction set.
//
// Internal linkage: a copy compiled inside a vector routine must never be
// the one another translation unit links to.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/numeric.h"
#include "render/rasterizer.h"
#include "render/rasterizer_plan.h"

namespace flurvane::steps {
namespace {

// For a result in the 32-bit range. The fraction of a spark's position is
// above one half as often as not, so the step up is added as a number, not
// taken as a branch that would mispredict half of the time.
inline std::int32_t RoundHalfDown(float value) {
    const double i = std::floor(static_cast<double>(value));
    const auto f = static_cast<float>(static_cast<double>(value) - i);
    return static_cast<std::int32_t>(i) + static_cast<std::int32_t>(f > 0.5f);
}

// A spark this far off the surface cannot touch it, and its box arithmetic
// would leave the 32-bit range.
inline constexpr double kFarOff = 16777216.0;

inline bool RecordSparkBox(Surface& surface, const SparkDisc& spark, SparkBox& box) {
    const bool drawable = std::isfinite(spark.X) && std::isfinite(spark.Y) && spark.X >= -kFarOff &&
                          spark.Y >= -kFarOff && spark.X <= surface.ScreenW + kFarOff &&
                          spark.Y <= surface.ScreenH + kFarOff;
    if (!drawable) {
        surface.DirtyRects.push_back(DirtyRect{});
        surface.DirtyCount += 1;
        return false;
    }

    // The box, in columns and memory rows (row 0 at the bottom).
    box.Cx = steps::RoundHalfDown(spark.X);
    box.Cy = steps::RoundHalfDown(spark.Y);
    const std::int64_t left = box.Cx - spark.CentreColumn;
    const std::int64_t right = left + spark.LastColumn;
    const std::int64_t top = spark.RowBase - box.Cy;
    const std::int64_t bottom = top - spark.LastRow;

    box.SkipRows = bottom < 0 ? -bottom : 0;
    const std::int64_t firstRow = bottom < 0 ? 0 : bottom;
    const std::int64_t lastRow = std::min<std::int64_t>(top, surface.LastY);
    box.SkipColumns = left < 0 ? -left : 0;
    const std::int64_t firstColumn = left < 0 ? 0 : left;
    const std::int64_t lastColumn = std::min<std::int64_t>(right, surface.LastX);
    const std::int64_t rowBytes = surface.RowBytes;
    box.Start = firstRow * rowBytes + 4 * firstColumn;
    box.End = box.Start + (lastRow - firstRow) * rowBytes;
    box.Span = 4 * (lastColumn - firstColumn + 1);

    // A box that lies wholly off the surface is still recorded, with the
    // offsets it gives, so the erase skips it.
    surface.DirtyRects.push_back(DirtyRect{box.Start, box.End, box.Span});
    surface.DirtyCount += 1;
    return box.Span > 0 && box.End >= box.Start;
}

inline void FirstDiscCoordinates(const SparkDisc& spark, const SparkBox& box, float& uFirst, float& vFirst) {
    const auto du = static_cast<float>((static_cast<double>(spark.X) - static_cast<double>(box.Cx) -
                                        static_cast<double>(box.SkipColumns)) /
                                       spark.HalfWidth);
    const auto dv = static_cast<float>((static_cast<double>(spark.Y) - static_cast<double>(box.Cy) +
                                        static_cast<double>(box.SkipRows)) /
                                       spark.HalfHeight);
    vFirst = static_cast<float>(static_cast<double>(dv) + spark.StartV);
    uFirst = static_cast<float>(static_cast<double>(spark.StartU) - du);
}

// Whether b + (c - b) x 255 / 255 is exactly c for every old byte b in 0..255,
// so that a capped intensity stores the colour outright. For 0 <= c <= 255
// with c = 0 or c >= 2^-14 every step is exact in double: c - b has at most
// 8 + 37 significant bits, times 255 at most 53, the division by 255 gives
// c - b back, and adding b gives c.
inline bool SolidIsExact(float c) { return c == 0.0f || (c >= 0x1p-14f && c <= 255.0f); }

// Whether the colour component is a whole number 0..255.
inline bool IsWholeByte(float c) {
    return c >= 0.0f && c <= 255.0f && static_cast<float>(static_cast<int>(c)) == c;
}

inline PlanResult PlanSpark(Surface& surface, const SparkDisc& spark, SparkPlan& plan) {
    if (spark.LastColumn < 0 || spark.LastColumn >= kMaxBoxColumns) return PlanResult::Reference;
    // A negative brightness gives the pixels outside the disc (d > 1) a
    // positive intensity, so no pixel can be skipped; the reference draws it.
    if (!(spark.Bright >= 0.0f) && !std::isnan(spark.Bright)) return PlanResult::Reference;

    SparkBox box;
    if (!steps::RecordSparkBox(surface, spark, box)) return PlanResult::Done;

    // With Bright >= 0, (1 - d) <= 1 gives no intensity above Bright, and one
    // of 0.5 or less rounds to 0 (ties to even); a NaN brightness gives 0
    // everywhere too.
    if (!(static_cast<double>(spark.Bright) > 0.5)) return PlanResult::Done;

    plan.Start = box.Start;
    plan.End = box.End;
    plan.RowBytes = surface.RowBytes;
    plan.Columns = static_cast<std::int32_t>(box.Span / 4);
    steps::FirstDiscCoordinates(spark, box, plan.UFirst, plan.VFirst);
    plan.StepU = spark.StepU;
    plan.StepV = spark.StepV;
    plan.Bright = spark.Bright;
    plan.Red = spark.Red;
    plan.Green = spark.Green;
    plan.Blue = spark.Blue;
    // The vector paths estimate x = (1 - d) x Bright in float, against the
    // reference's x in double (itself within some 2^-52 of the exact value):
    // s = u x u + v x v in float is within 2^-23 of the double s (relative;
    // 2^-24 where only the double sum is narrowed), so the float sqrt, which
    // halves that and rounds once more, gives a d < 1 within 2^-23 of the
    // double d; 1 - d is exact from 0.5 up and rounds by at most 2^-24
    // below; the product rounds by at most Bright x 2^-24. The float x is
    // thus within Bright x 2^-22 (plus terms of order 2^-46) of the
    // reference's. Where it lies farther than four times that from every
    // boundary k + 0.5, both round, after the same clamps, to the same
    // integer; lanes nearer take the reference's double steps. The margin
    // reaches 1/2 at a brightness of 2^19, where every lane is near; above
    // 2^20 the estimate is not even tried.
    plan.QuickIntensity = spark.Bright <= 0x1p20f;
    plan.QuickMargin = spark.Bright * 0x1p-20f;
    plan.RedF = spark.Red;
    plan.GreenF = spark.Green;
    plan.BlueF = spark.Blue;
    plan.WholeColour = IsWholeByte(spark.Red) && IsWholeByte(spark.Green) && IsWholeByte(spark.Blue);
    if (plan.WholeColour) {
        // Whole numbers 0..255 are their own bytes.
        plan.HasSolid = true;
        plan.Solid = static_cast<std::uint32_t>(spark.Blue) | static_cast<std::uint32_t>(spark.Green) << 8 |
                     static_cast<std::uint32_t>(spark.Red) << 16;
    } else {
        plan.HasSolid = SolidIsExact(spark.Red) && SolidIsExact(spark.Green) && SolidIsExact(spark.Blue);
        plan.Solid = 0;
        if (plan.HasSolid) {
            plan.Solid = static_cast<std::uint32_t>(Byte(static_cast<float>(plan.Blue))) |
                         static_cast<std::uint32_t>(Byte(static_cast<float>(plan.Green))) << 8 |
                         static_cast<std::uint32_t>(Byte(static_cast<float>(plan.Red))) << 16;
        }
    }
    return PlanResult::Draw;
}

// The squares u x u of the columns' u values in double (a float times a
// float is exact in double), padded for one partial vector with squares of
// 4, which give d >= 2 and intensity 0.
inline void SquaresOf(const float* us, std::int32_t columns, double* squares) {
    for (std::int32_t k = 0; k < columns; ++k) squares[k] = static_cast<double>(us[k]) * us[k];
    for (std::int32_t k = columns; k < columns + kVectorPadding; ++k) squares[k] = 4.0;
}

// In [first, last) the columns whose |u| < 1 (exactly those with u x u < 1
// in double, and in float), the only ones that can be lit; the u table is
// padded with 2 (a square of 4) for one partial vector.
inline void LitColumns(float* us, std::int32_t columns, float step, std::int32_t& first, std::int32_t& last) {
    for (std::int32_t k = columns; k < columns + kVectorPadding; ++k) us[k] = 2.0f;
    std::int32_t k0 = 0, k1 = columns;
    if (step > 0.0f) {
        // u never falls (a float plus a positive step is at least the
        // float), so the columns with u <= -1 come first and those with
        // u >= 1 last: count them, without a data-dependent branch.
        std::int32_t low = 0, high = 0;
        for (std::int32_t k = 0; k < columns; ++k) {
            low += us[k] <= -1.0f ? 1 : 0;
            high += us[k] >= 1.0f ? 1 : 0;
        }
        k0 = low;
        k1 = columns - high;
    } else {
        while (k0 < k1 && !(std::fabs(us[k0]) < 1.0f)) ++k0;
        while (k1 > k0 && !(std::fabs(us[k1 - 1]) < 1.0f)) --k1;
    }
    first = k0 < k1 ? k0 : 0;
    last = k0 < k1 ? k1 : 0;
}

inline void FillColumnSquares(const SparkPlan& plan, double* squares, std::int32_t& first, std::int32_t& last) {
    // The reference adds in double and narrows to float; for two floats that
    // is exactly the float sum (double has more than twice float's precision
    // plus two bits, so the double rounding is innocuous), and the float
    // addition has the shorter dependency chain.
    const std::int32_t columns = plan.Columns;
    float us[kColumnTableSize];
    float u = plan.UFirst;
    for (std::int32_t k = 0; k < columns; ++k) {
        us[k] = u;
        u = u + plan.StepU;
    }
    LitColumns(us, columns, plan.StepU, first, last);
    SquaresOf(us, columns, squares);
}

// The tallest box SetSparkShape makes, as its widest.
inline constexpr std::int32_t kMaxBoxRows = kMaxBoxColumns;
// Entries of 4 past the last row in FillColumnAndRowLanes' row table.
inline constexpr std::int32_t kRowPadding = 4;

// The u of each of the box's columns (at most kMaxBoxColumns, padded as by
// LitColumns) with the lit ones in [first, last), as FillColumnSquares
// steps them, and v x v of each of its `rows` rows (at most kMaxBoxRows)
// followed by kRowPadding entries of 4, with in [rowFirst, rowLast) the
// rows whose |v| < 1. The reference's v advances as u does, so the same
// float steps give the same numbers; the two chains of additions run in one
// loop, where each waits on its own previous sum only and the two overlap.
inline void FillColumnAndRowLanes(const SparkPlan& plan, float* us, std::int32_t& first, std::int32_t& last,
                                  float* rowSquares, std::int32_t rows, std::int32_t& rowFirst,
                                  std::int32_t& rowLast) {
    const std::int32_t columns = plan.Columns;
    const std::int32_t both = columns < rows ? columns : rows;
    float u = plan.UFirst;
    float v = plan.VFirst;
    // The rows with v x v < 1 (exactly those with |v| < 1) are the only ones
    // that can be lit. v never falls (StepV > 0, as StepU), so those with
    // v <= -1 come first and those with v >= 1 last: as for the columns,
    // count them without a data-dependent branch.
    std::int32_t low = 0, high = 0;
    std::int32_t k = 0;
    for (; k < both; ++k) {
        us[k] = u;
        u = u + plan.StepU;
        rowSquares[k] = v * v;
        low += v <= -1.0f ? 1 : 0;
        high += v >= 1.0f ? 1 : 0;
        v = v + plan.StepV;
    }
    for (std::int32_t c = k; c < columns; ++c) {
        us[c] = u;
        u = u + plan.StepU;
    }
    for (std::int32_t r = k; r < rows; ++r) {
        rowSquares[r] = v * v;
        low += v <= -1.0f ? 1 : 0;
        high += v >= 1.0f ? 1 : 0;
        v = v + plan.StepV;
    }
    for (std::int32_t r = rows; r < rows + kRowPadding; ++r) rowSquares[r] = 4.0f;
    LitColumns(us, columns, plan.StepU, first, last);
    rowFirst = low;
    rowLast = rows - high > low ? rows - high : low;
}

}  // namespace
}  // namespace flurvane::steps
