// The AVX2 path: a whole spark in one routine, box and plan included.
// Sparks of a whole-number colour whose lit columns fit in sixteen lanes go
// eight pixels to a vector, two rows of up to four columns sharing one;
// others four pixels of a row at a time. The intensity comes from a float
// estimate where that provably rounds to the reference's integer, otherwise
// from the reference's double steps; the blend is the division-free
// whole-number form or the reference's double steps (see rasterizer_plan.h).
// Compiled for AVX2 through target attributes and chosen at run time; no FMA
// is enabled, so nothing can be fused.

#include "render/rasterizer_plan.h"
#include "render/spark_steps.h"

#if defined(FLURVANE_HAVE_X86_PATHS)

#include <immintrin.h>

namespace flurvane {

#define FLURVANE_AVX2 __attribute__((target("avx2")))

namespace {

// One channel of four pixels: c + (colour - c) x i / 255, narrowed to float,
// rounded to the nearest integer (ties to even, the default mode).
FLURVANE_AVX2 inline __m128i BlendChannel(__m128i bytes, __m256d colour, __m256d intensity) {
    const __m256d c = _mm256_cvtepi32_pd(bytes);
    __m256d t = _mm256_sub_pd(colour, c);
    t = _mm256_mul_pd(t, intensity);
    t = _mm256_div_pd(t, _mm256_set1_pd(255.0));
    t = _mm256_add_pd(c, t);
    return _mm_cvtps_epi32(_mm256_cvtpd_ps(t));
}

// BlendWholeChannel for four pixels.
FLURVANE_AVX2 inline __m128i BlendWholeChannel4(__m128i bytes, __m128 colour, __m128 intensity) {
    const __m128 t = _mm_mul_ps(_mm_sub_ps(colour, _mm_cvtepi32_ps(bytes)), intensity);
    return _mm_add_epi32(bytes, _mm_cvtps_epi32(_mm_mul_ps(t, _mm_set1_ps(kInverse255))));
}

// BlendWholeChannel for eight pixels.
FLURVANE_AVX2 inline __m256i BlendWholeChannel8(__m256i bytes, __m256 colour, __m256 intensity) {
    const __m256 t = _mm256_mul_ps(_mm256_sub_ps(colour, _mm256_cvtepi32_ps(bytes)), intensity);
    return _mm256_add_epi32(bytes, _mm256_cvtps_epi32(_mm256_mul_ps(t, _mm256_set1_ps(kInverse255))));
}

// Whole pixels (blue, green, red, fourth byte): each colour byte blended,
// the fourth byte kept. Four pixels whole-number colour, four through the
// reference's double steps, eight whole-number colour.
FLURVANE_AVX2 inline __m128i BlendWholePixels4(__m128i old, __m128 blue, __m128 green, __m128 red, __m128 intensity) {
    const __m128i byteMask = _mm_set1_epi32(0xff);
    const __m128i b = BlendWholeChannel4(_mm_and_si128(old, byteMask), blue, intensity);
    const __m128i g = BlendWholeChannel4(_mm_and_si128(_mm_srli_epi32(old, 8), byteMask), green, intensity);
    const __m128i r = BlendWholeChannel4(_mm_and_si128(_mm_srli_epi32(old, 16), byteMask), red, intensity);
    return _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(g, 8)),
                        _mm_or_si128(_mm_slli_epi32(r, 16), _mm_andnot_si128(_mm_set1_epi32(0xffffff), old)));
}

FLURVANE_AVX2 inline __m128i BlendPixels4(__m128i old, __m256d blue, __m256d green, __m256d red, __m256d intensity) {
    const __m128i byteMask = _mm_set1_epi32(0xff);
    const __m128i b = BlendChannel(_mm_and_si128(old, byteMask), blue, intensity);
    const __m128i g = BlendChannel(_mm_and_si128(_mm_srli_epi32(old, 8), byteMask), green, intensity);
    const __m128i r = BlendChannel(_mm_and_si128(_mm_srli_epi32(old, 16), byteMask), red, intensity);
    return _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(g, 8)),
                        _mm_or_si128(_mm_slli_epi32(r, 16), _mm_andnot_si128(_mm_set1_epi32(0xffffff), old)));
}

FLURVANE_AVX2 inline __m256i BlendWholePixels8(__m256i old, __m256 blue, __m256 green, __m256 red, __m256 intensity) {
    const __m256i byteMask = _mm256_set1_epi32(0xff);
    const __m256i b = BlendWholeChannel8(_mm256_and_si256(old, byteMask), blue, intensity);
    const __m256i g = BlendWholeChannel8(_mm256_and_si256(_mm256_srli_epi32(old, 8), byteMask), green, intensity);
    const __m256i r = BlendWholeChannel8(_mm256_and_si256(_mm256_srli_epi32(old, 16), byteMask), red, intensity);
    return _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(g, 8)),
                           _mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_andnot_si256(_mm256_set1_epi32(0xffffff), old)));
}

// The rows of a spark whose lit columns fit in L lanes (4 or 8), for a
// whole-number colour and the float estimate: 8 / L rows share one vector of
// eight pixels, lane j holding column first + j % L of row j / L of the
// group, as in the AVX-512 path. The same steps lane for lane as the loop
// below, with the float disc test and margin of the AVX-512 path (see
// there and PlanSpark).
template <int L>
FLURVANE_AVX2 void DrawRowGroups(std::uint8_t* pixels, const SparkPlan& plan, const double* squares,
                                 std::int32_t first, std::int32_t last, const float* vvs, std::int32_t rowFirst,
                                 std::int32_t rowLast) {
    static_assert(L == 4 || L == 8);
    constexpr int kRows = 8 / L;
    const int count = last - first;
    const __m256i laneColumn = L == 4 ? _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3) : _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i laneRow = L == 4 ? _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1) : _mm256_setzero_si256();
    const __m256i columnLanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(count), laneColumn);
    // Whether all L lanes of a row lie inside the box.
    const bool whole = first + L <= plan.Columns;

    // The double squares of each lane; past the row's columns the table
    // holds 4 (FillColumnSquares' padding), which nothing stores anyway.
    __m256d sq0, sq1;
    if constexpr (L == 4) {
        sq0 = _mm256_loadu_pd(squares + first);
        sq1 = sq0;
    } else {
        sq0 = _mm256_loadu_pd(squares + first);
        sq1 = _mm256_loadu_pd(squares + first + 4);
    }
    const __m256 sqf = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(sq0)), _mm256_cvtpd_ps(sq1), 1);

    const __m256d bright = _mm256_set1_pd(plan.Bright);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d full = _mm256_set1_pd(255.0);
    const __m256 redF = _mm256_set1_ps(plan.RedF);
    const __m256 greenF = _mm256_set1_ps(plan.GreenF);
    const __m256 blueF = _mm256_set1_ps(plan.BlueF);
    const __m256 brightF = _mm256_set1_ps(static_cast<float>(plan.Bright));
    const __m256 oneF = _mm256_set1_ps(1.0f);
    const __m256 zeroF = _mm256_setzero_ps();
    const __m256 fullF = _mm256_set1_ps(255.0f);
    const __m256 halfF = _mm256_set1_ps(0.5f);
    const __m256 marginF = _mm256_set1_ps(plan.QuickMargin);
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));

    std::uint8_t* const base = pixels + plan.Start + 4 * static_cast<std::int64_t>(first);
    for (std::int32_t r = rowFirst; r < rowLast; r += kRows) {
        const int rows = rowLast - r < kRows ? rowLast - r : kRows;
        const __m256i valid = _mm256_and_si256(columnLanes, _mm256_cmpgt_epi32(_mm256_set1_epi32(rows), laneRow));
        // v x v of each lane's row (the table is padded past the last row).
        const __m256 vv = L == 4 ? _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_set1_ps(vvs[r])), _mm_set1_ps(vvs[r + 1]), 1)
                                 : _mm256_set1_ps(vvs[r]);
        const __m256 sf = _mm256_add_ps(sqf, vv);
        const __m256 inside = _mm256_and_ps(_mm256_castsi256_ps(valid), _mm256_cmp_ps(sf, oneF, _CMP_LT_OQ));
        const __m256 df = _mm256_sqrt_ps(sf);
        __m256 xf = _mm256_mul_ps(_mm256_sub_ps(oneF, df), brightF);
        xf = _mm256_min_ps(_mm256_max_ps(xf, zeroF), fullF);
        const __m256 frac = _mm256_sub_ps(xf, _mm256_floor_ps(xf));
        const __m256 dist = _mm256_and_ps(_mm256_sub_ps(frac, halfF), absMask);
        const int near = _mm256_movemask_ps(_mm256_and_ps(inside, _mm256_cmp_ps(dist, marginF, _CMP_LT_OQ)));
        __m256 fi = _mm256_and_ps(_mm256_round_ps(xf, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC), inside);
        if (near != 0) {
            // The reference's steps in double.
            const __m256d s0 = _mm256_add_pd(sq0, _mm256_cvtps_pd(_mm256_castps256_ps128(vv)));
            const __m256d s1 = _mm256_add_pd(sq1, _mm256_cvtps_pd(_mm256_extractf128_ps(vv, 1)));
            __m256d x0 = _mm256_mul_pd(_mm256_sub_pd(one, _mm256_sqrt_pd(s0)), bright);
            __m256d x1 = _mm256_mul_pd(_mm256_sub_pd(one, _mm256_sqrt_pd(s1)), bright);
            x0 = _mm256_min_pd(_mm256_max_pd(x0, zero), full);
            x1 = _mm256_min_pd(_mm256_max_pd(x1, zero), full);
            const __m128 f0 = _mm256_cvtpd_ps(_mm256_round_pd(x0, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
            const __m128 f1 = _mm256_cvtpd_ps(_mm256_round_pd(x1, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
            fi = _mm256_insertf128_ps(_mm256_castps128_ps256(f0), f1, 1);
        }
        // Only lit pixels of the group's rows are written.
        const __m256i lit =
            _mm256_andnot_si256(_mm256_castps_si256(_mm256_cmp_ps(fi, zeroF, _CMP_EQ_OQ)), valid);
        if (_mm256_testz_si256(lit, lit)) continue;

        // Each row is loaded and stored by itself, masked to its own
        // columns; a row past the last is never touched (its mask is empty
        // and its address is that of the group's first row).
        std::uint8_t* at0 = base + static_cast<std::int64_t>(r) * plan.RowBytes;
        std::uint8_t* at1 = rows > 1 ? at0 + plan.RowBytes : at0;
        __m256i old;
        if (whole) {
            if constexpr (L == 4)
                old = _mm256_inserti128_si256(
                    _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at0))),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(at1)), 1);
            else
                old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at0));
        } else if constexpr (L == 4) {
            old = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_maskload_epi32(reinterpret_cast<const int*>(at0), _mm256_castsi256_si128(valid))),
                _mm_maskload_epi32(reinterpret_cast<const int*>(at1), _mm256_extracti128_si256(valid, 1)), 1);
        } else {
            old = _mm256_maskload_epi32(reinterpret_cast<const int*>(at0), valid);
        }
        const __m256i out = BlendWholePixels8(old, blueF, greenF, redF, fi);
        if (whole) {
            // Every lane is a pixel of the box (lanes past the lit columns
            // are unlit ones): a plain store, with the old value kept where
            // nothing is lit (the same bytes as not writing them), costs
            // less than a masked store.
            const __m256i kept = _mm256_blendv_epi8(old, out, lit);
            if constexpr (L == 4) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at0), _mm256_castsi256_si128(kept));
                if (rows > 1) _mm_storeu_si128(reinterpret_cast<__m128i*>(at1), _mm256_extracti128_si256(kept, 1));
            } else {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(at0), kept);
            }
        } else if constexpr (L == 4) {
            _mm_maskstore_epi32(reinterpret_cast<int*>(at0), _mm256_castsi256_si128(lit), _mm256_castsi256_si128(out));
            _mm_maskstore_epi32(reinterpret_cast<int*>(at1), _mm256_extracti128_si256(lit, 1), _mm256_extracti128_si256(out, 1));
        } else {
            _mm256_maskstore_epi32(reinterpret_cast<int*>(at0), lit, out);
        }
    }
}

FLURVANE_AVX2 inline void DrawPlanned(std::uint8_t* pixels, const SparkPlan& plan) {
    double squares[kColumnTableSize];
    std::int32_t first = 0, last = 0;
    const std::int64_t rows = (plan.End - plan.Start) / plan.RowBytes + 1;
    if (plan.WholeColour && plan.QuickIntensity && rows <= steps::kMaxBoxRows) {
        float vvs[steps::kMaxBoxRows + steps::kRowPadding];
        steps::FillColumnAndRowTables(plan, squares, first, last, vvs, static_cast<std::int32_t>(rows));
        if (first >= last) return;
        if (last - first <= 16) {
            std::int32_t r0 = 0, r1 = static_cast<std::int32_t>(rows);
            while (r0 < r1 && !(vvs[r0] < 1.0f)) ++r0;
            while (r1 > r0 && !(vvs[r1 - 1] < 1.0f)) --r1;
            if (r0 >= r1) return;
            // Up to eight columns at a time, left part first: every pixel
            // is blended once, so the order of columns changes nothing.
            std::int32_t from = first;
            if (last - from > 8) {
                DrawRowGroups<8>(pixels, plan, squares, from, from + 8, vvs, r0, r1);
                from += 8;
            }
            if (last - from <= 4)
                DrawRowGroups<4>(pixels, plan, squares, from, last, vvs, r0, r1);
            else
                DrawRowGroups<8>(pixels, plan, squares, from, last, vvs, r0, r1);
            return;
        }
    } else {
        steps::FillColumnSquares(plan, squares, first, last);
        if (first >= last) return;
    }

    const __m256d bright = _mm256_set1_pd(plan.Bright);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d full = _mm256_set1_pd(255.0);
    const __m256d red = _mm256_set1_pd(plan.Red);
    const __m256d green = _mm256_set1_pd(plan.Green);
    const __m256d blue = _mm256_set1_pd(plan.Blue);
    const __m128i fourthByte = _mm_set1_epi32(static_cast<int>(0xff000000u));
    const __m128i solid = _mm_set1_epi32(static_cast<int>(plan.Solid));
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    const bool hasSolid = plan.HasSolid;
    const bool wholeColour = plan.WholeColour;
    const __m128 redF = _mm_set1_ps(plan.RedF);
    const __m128 greenF = _mm_set1_ps(plan.GreenF);
    const __m128 blueF = _mm_set1_ps(plan.BlueF);

    const bool quick = plan.QuickIntensity;
    const __m128 brightF = _mm_set1_ps(static_cast<float>(plan.Bright));
    const __m128 oneF = _mm_set1_ps(1.0f);
    const __m128 zeroF = _mm_setzero_ps();
    const __m128 fullF = _mm_set1_ps(255.0f);
    const __m128 halfF = _mm_set1_ps(0.5f);
    const __m128 marginF = _mm_set1_ps(plan.QuickMargin);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128i laneBits = _mm_setr_epi32(1, 2, 4, 8);

    float v = plan.VFirst;
    for (std::int64_t r = plan.Start; r <= plan.End; r += plan.RowBytes) {
        // The float product and sum are the narrowed double ones exactly.
        const float vv = v * v;
        v = v + plan.StepV;
        if (!(vv < 1.0f)) continue;
        const __m256d vv4 = _mm256_set1_pd(static_cast<double>(vv));
        std::uint8_t* row = pixels + r;
        for (std::int32_t k = first; k < last; k += 4) {
            const int count = last - k < 4 ? last - k : 4;
            const int valid = (1 << count) - 1;
            const __m256d s = _mm256_add_pd(_mm256_loadu_pd(squares + k), vv4);
            // Only s < 1 (d < 1) can be lit: Bright is positive here.
            const int inside = _mm256_movemask_pd(_mm256_cmp_pd(s, one, _CMP_LT_OQ)) & valid;
            if (inside == 0) continue;
            const __m128 insideMask = _mm_castsi128_ps(
                _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(inside), laneBits), laneBits));
            __m128 fi;  // the intensities, whole numbers 0..255
            int near = inside;
            if (quick) {
                // The float estimate and its margin (see PlanSpark): off by
                // at most Bright x 2^-22 from the reference's x, it rounds
                // the same where it is farther than Bright x 2^-20
                // from every boundary k + 0.5.
                const __m128 df = _mm_sqrt_ps(_mm256_cvtpd_ps(s));
                __m128 xf = _mm_mul_ps(_mm_sub_ps(oneF, df), brightF);
                xf = _mm_min_ps(_mm_max_ps(xf, zeroF), fullF);
                const __m128 frac = _mm_sub_ps(xf, _mm_floor_ps(xf));
                const __m128 dist = _mm_and_ps(_mm_sub_ps(frac, halfF), absMask);
                near = _mm_movemask_ps(_mm_cmplt_ps(dist, marginF)) & inside;
                fi = _mm_and_ps(_mm_round_ps(xf, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC), insideMask);
            }
            if (near != 0) {
                // The reference's steps in double.
                const __m256d d = _mm256_sqrt_pd(s);
                __m256d x = _mm256_mul_pd(_mm256_sub_pd(one, d), bright);
                // Clamping before the rounding gives the same integer as
                // rounding first; max(x, 0) also turns a NaN into 0.
                x = _mm256_min_pd(_mm256_max_pd(x, zero), full);
                fi = _mm256_cvtpd_ps(_mm256_round_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
            }
            const __m128 unlit = _mm_cmpeq_ps(fi, zeroF);
            const int lit = ~_mm_movemask_ps(unlit) & valid;
            // Skipping unlit vectors only pays where the blend divides.
            if (lit == 0 && !wholeColour) continue;

            std::uint8_t* at = row + 4 * static_cast<std::int64_t>(k);
            const __m128i store = _mm_cmplt_epi32(lanes, _mm_set1_epi32(count));
            const __m128i old = count == 4 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(at))
                                           : _mm_maskload_epi32(reinterpret_cast<const int*>(at), store);
            __m128i out;
            const int capped = _mm_movemask_ps(_mm_cmpeq_ps(fi, fullF));
            if (!wholeColour && hasSolid && (capped & valid) == valid) {
                out = _mm_or_si128(_mm_and_si128(old, fourthByte), solid);
            } else {
                // No division for a whole-number colour: a capped intensity
                // gives the colour through the formula, so no branch for the
                // core.
                out = wholeColour ? BlendWholePixels4(old, blueF, greenF, redF, fi)
                                  : BlendPixels4(old, blue, green, red, _mm256_cvtps_pd(fi));
                // Pixels of intensity 0 are not touched.
                out = _mm_blendv_epi8(out, old, _mm_castps_si128(unlit));
            }
            if (count == 4)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at), out);
            else
                _mm_maskstore_epi32(reinterpret_cast<int*>(at), store, out);
        }
    }
}

}  // namespace

// One spark from box to pixels in one routine, the shared steps compiled for
// this processor (flatten inlines them).
FLURVANE_AVX2 __attribute__((flatten)) void DrawSparkAvx2(Surface& surface, const SparkDisc& spark) {
    SparkPlan plan;
    switch (steps::PlanSpark(surface, spark, plan)) {
        case PlanResult::Done: return;
        case PlanResult::Reference: DrawSparkBlend(surface, spark); return;
        case PlanResult::Draw: DrawPlanned(surface.PixelBytes, plan); return;
    }
}

}  // namespace flurvane

#endif
