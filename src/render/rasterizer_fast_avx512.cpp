// The AVX-512 path: a whole spark in one routine, box and plan included.
// Sparks whose lit columns fit in sixteen lanes (nearly all) go one, two or
// four rows to a vector of sixteen pixels; others eight pixels of a row at a
// time, with the lane masks for the partial vector at the end of a row.
// Intensities and blends as in the AVX2 loop: exact float shortcuts where
// they provably give the reference's integers, the reference's double steps
// elsewhere. Compiled through target attributes, chosen at run time, and no
// FMA is ever used (contraction is off).

#include "render/rasterizer_plan.h"
#include "render/spark_steps.h"

#if defined(FLURVANE_HAVE_X86_PATHS)

// GCC 12 warns about the deliberately undefined pass-through operand inside
// its own AVX-512 intrinsics (its bug 105593); nothing here is uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

namespace flurvane {

#define FLURVANE_AVX512 __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq")))

namespace {

FLURVANE_AVX512 inline __m256i BlendChannel8(__m256i bytes, __m512d colour, __m512d intensity) {
    const __m512d c = _mm512_cvtepi32_pd(bytes);
    __m512d t = _mm512_sub_pd(colour, c);
    t = _mm512_mul_pd(t, intensity);
    t = _mm512_div_pd(t, _mm512_set1_pd(255.0));
    t = _mm512_add_pd(c, t);
    return _mm256_cvtps_epi32(_mm512_cvtpd_ps(t));
}

// BlendWholeChannel for eight pixels.
FLURVANE_AVX512 inline __m256i BlendWholeChannel8(__m256i bytes, __m256 colour, __m256 intensity) {
    const __m256 t = _mm256_mul_ps(_mm256_sub_ps(colour, _mm256_cvtepi32_ps(bytes)), intensity);
    return _mm256_add_epi32(bytes, _mm256_cvtps_epi32(_mm256_mul_ps(t, _mm256_set1_ps(kInverse255))));
}

// BlendWholeChannel for sixteen pixels.
FLURVANE_AVX512 inline __m512i BlendWholeChannel16(__m512i bytes, __m512 colour, __m512 intensity) {
    const __m512 t = _mm512_mul_ps(_mm512_sub_ps(colour, _mm512_cvtepi32_ps(bytes)), intensity);
    return _mm512_add_epi32(bytes, _mm512_cvtps_epi32(_mm512_mul_ps(t, _mm512_set1_ps(kInverse255))));
}

// Whole pixels (blue, green, red, fourth byte): each colour byte blended,
// the fourth byte kept. Eight pixels whole-number colour, eight through the
// reference's double steps, sixteen whole-number colour.
FLURVANE_AVX512 inline __m256i BlendWholePixels8(__m256i old, __m256 blue, __m256 green, __m256 red, __m256 intensity) {
    const __m256i byteMask = _mm256_set1_epi32(0xff);
    const __m256i b = BlendWholeChannel8(_mm256_and_si256(old, byteMask), blue, intensity);
    const __m256i g = BlendWholeChannel8(_mm256_and_si256(_mm256_srli_epi32(old, 8), byteMask), green, intensity);
    const __m256i r = BlendWholeChannel8(_mm256_and_si256(_mm256_srli_epi32(old, 16), byteMask), red, intensity);
    return _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(g, 8)),
                           _mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_andnot_si256(_mm256_set1_epi32(0xffffff), old)));
}

FLURVANE_AVX512 inline __m256i BlendPixels8(__m256i old, __m512d blue, __m512d green, __m512d red, __m512d intensity) {
    const __m256i byteMask = _mm256_set1_epi32(0xff);
    const __m256i b = BlendChannel8(_mm256_and_si256(old, byteMask), blue, intensity);
    const __m256i g = BlendChannel8(_mm256_and_si256(_mm256_srli_epi32(old, 8), byteMask), green, intensity);
    const __m256i r = BlendChannel8(_mm256_and_si256(_mm256_srli_epi32(old, 16), byteMask), red, intensity);
    return _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(g, 8)),
                           _mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_andnot_si256(_mm256_set1_epi32(0xffffff), old)));
}

FLURVANE_AVX512 inline __m512i BlendWholePixels16(__m512i old, __m512 blue, __m512 green, __m512 red, __m512 intensity) {
    const __m512i byteMask = _mm512_set1_epi32(0xff);
    const __m512i b = BlendWholeChannel16(_mm512_and_si512(old, byteMask), blue, intensity);
    const __m512i g = BlendWholeChannel16(_mm512_and_si512(_mm512_srli_epi32(old, 8), byteMask), green, intensity);
    const __m512i r = BlendWholeChannel16(_mm512_and_si512(_mm512_srli_epi32(old, 16), byteMask), red, intensity);
    return _mm512_or_si512(_mm512_or_si512(b, _mm512_slli_epi32(g, 8)),
                           _mm512_or_si512(_mm512_slli_epi32(r, 16), _mm512_andnot_si512(_mm512_set1_epi32(0xffffff), old)));
}

// The rows of a spark whose columns that can be lit fit in L lanes (4, 8 or
// 16), for the common case of a whole-number colour and the float estimate:
// 16 / L rows share one vector of sixteen pixels, lane j holding column
// first + j % L of row j / L of the group. Small sparks, most of them, so
// take one pass of the intensity and blend steps for two or four rows. The
// steps are those of the general loop below, lane for lane.
template <int L>
FLURVANE_AVX512 void DrawRowGroups(std::uint8_t* pixels, const SparkPlan& plan, const double* squares,
                                   std::int32_t first, std::int32_t last, const float* vvs, std::int32_t rowFirst,
                                   std::int32_t rowLast) {
    static_assert(L == 4 || L == 8 || L == 16);
    constexpr int kRows = 16 / L;
    const int count = last - first;
    const unsigned rowLanes = (1u << count) - 1u;
    unsigned columnLanes = 0;
    for (int g = 0; g < kRows; ++g) columnLanes |= rowLanes << (g * L);

    // The double squares of each lane, for the near lanes' exact steps.
    // Masked loads: the columns past the row are not read (and are never
    // stored).
    __m512d sq0, sq1;
    if constexpr (L == 16) {
        sq0 = _mm512_maskz_loadu_pd(static_cast<__mmask8>(rowLanes & 0xffu), squares + first);
        sq1 = _mm512_maskz_loadu_pd(static_cast<__mmask8>(rowLanes >> 8), squares + first + 8);
    } else if constexpr (L == 8) {
        sq0 = _mm512_maskz_loadu_pd(static_cast<__mmask8>(rowLanes), squares + first);
        sq1 = sq0;
    } else {
        const __m512d four = _mm512_maskz_loadu_pd(static_cast<__mmask8>(rowLanes), squares + first);
        sq0 = _mm512_permutexvar_pd(_mm512_setr_epi64(0, 1, 2, 3, 0, 1, 2, 3), four);
        sq1 = sq0;
    }
    // The squares once more in float, for the estimate: s = u x u + v x v
    // summed in float carries two roundings instead of one, which keeps it
    // within 2^-23 (relative) of the reference's double s; PlanSpark's margin
    // allows for that.
    const __m512 sqf = _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps(sq0)), _mm512_cvtpd_ps(sq1), 1);

    const __m512d bright = _mm512_set1_pd(plan.Bright);
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d zero = _mm512_setzero_pd();
    const __m512d full = _mm512_set1_pd(255.0);
    const __m512 redF = _mm512_set1_ps(plan.RedF);
    const __m512 greenF = _mm512_set1_ps(plan.GreenF);
    const __m512 blueF = _mm512_set1_ps(plan.BlueF);
    const __m512 brightF = _mm512_set1_ps(static_cast<float>(plan.Bright));
    const __m512 oneF = _mm512_set1_ps(1.0f);
    const __m512 zeroF = _mm512_setzero_ps();
    const __m512 fullF = _mm512_set1_ps(255.0f);
    const __m512 halfF = _mm512_set1_ps(0.5f);
    const __m512 marginF = _mm512_set1_ps(plan.QuickMargin);
    const __m512i groupRow = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);

    std::uint8_t* const base = pixels + plan.Start + 4 * static_cast<std::int64_t>(first);
    for (std::int32_t r = rowFirst; r < rowLast; r += kRows) {
        const int rows = rowLast - r < kRows ? rowLast - r : kRows;
        const auto valid = static_cast<__mmask16>(rows == kRows ? columnLanes : columnLanes & ((1u << (rows * L)) - 1u));
        // v x v of each lane's row (the table is padded past the last row).
        __m512 vv;
        if constexpr (L == 16) {
            vv = _mm512_set1_ps(vvs[r]);
        } else if constexpr (L == 8) {
            vv = _mm512_insertf32x8(_mm512_set1_ps(vvs[r]), _mm256_set1_ps(vvs[r + 1]), 1);
        } else {
            vv = _mm512_permutexvar_ps(groupRow, _mm512_castps128_ps512(_mm_loadu_ps(vvs + r)));
        }
        const __m512 sf = _mm512_add_ps(sqf, vv);
        // Lit lanes lie inside the disc, s < 1. A lane the float s puts on
        // the other side of 1 than the double s has d within 2^-23 of 1, so
        // an intensity of at most Bright x 2^-23 <= 1/8 (Bright <= 2^20 on
        // this path), 0 either way.
        const __mmask16 inside = _mm512_mask_cmp_ps_mask(valid, sf, oneF, _CMP_LT_OQ);
        const __m512 df = _mm512_sqrt_ps(sf);
        __m512 xf = _mm512_mul_ps(_mm512_sub_ps(oneF, df), brightF);
        xf = _mm512_min_ps(_mm512_max_ps(xf, zeroF), fullF);
        const __m512 frac = _mm512_sub_ps(xf, _mm512_roundscale_ps(xf, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
        const __m512 dist = _mm512_abs_ps(_mm512_sub_ps(frac, halfF));
        const __mmask16 near = _mm512_mask_cmp_ps_mask(inside, dist, marginF, _CMP_LT_OQ);
        __m512 fi = _mm512_maskz_roundscale_ps(inside, xf, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        if (near != 0) {
            // The reference's steps in double, as in the loop below.
            const __m512d s0 = _mm512_add_pd(sq0, _mm512_cvtps_pd(_mm512_castps512_ps256(vv)));
            const __m512d s1 = _mm512_add_pd(sq1, _mm512_cvtps_pd(_mm512_extractf32x8_ps(vv, 1)));
            __m512d x0 = _mm512_mul_pd(_mm512_sub_pd(one, _mm512_sqrt_pd(s0)), bright);
            __m512d x1 = _mm512_mul_pd(_mm512_sub_pd(one, _mm512_sqrt_pd(s1)), bright);
            x0 = _mm512_min_pd(_mm512_max_pd(x0, zero), full);
            x1 = _mm512_min_pd(_mm512_max_pd(x1, zero), full);
            const __m256 f0 = _mm512_cvtpd_ps(_mm512_roundscale_pd(x0, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
            const __m256 f1 = _mm512_cvtpd_ps(_mm512_roundscale_pd(x1, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
            fi = _mm512_insertf32x8(_mm512_castps256_ps512(f0), f1, 1);
        }
        // Lanes past a row, or of rows past the last, are never stored.
        const __mmask16 lit = _mm512_mask_cmp_ps_mask(valid, fi, zeroF, _CMP_NEQ_OQ);

        // Each row of the group is loaded and stored by itself, masked to
        // its own columns; a row past the last is never touched (its mask is
        // empty and its address is that of the group's first row).
        std::uint8_t* at[kRows];
        for (int g = 0; g < kRows; ++g)
            at[g] = base + static_cast<std::int64_t>(g < rows ? r + g : r) * plan.RowBytes;
        __m512i old;
        if constexpr (L == 16) {
            old = _mm512_maskz_loadu_epi32(valid, at[0]);
        } else if constexpr (L == 8) {
            old = _mm512_inserti64x4(
                _mm512_castsi256_si512(_mm256_maskz_loadu_epi32(static_cast<__mmask8>(valid), at[0])),
                _mm256_maskz_loadu_epi32(static_cast<__mmask8>(valid >> 8), at[1]), 1);
        } else {
            old = _mm512_castsi128_si512(_mm_maskz_loadu_epi32(static_cast<__mmask8>(valid & 0xfu), at[0]));
            old = _mm512_inserti32x4(old, _mm_maskz_loadu_epi32(static_cast<__mmask8>((valid >> 4) & 0xfu), at[1]), 1);
            old = _mm512_inserti32x4(old, _mm_maskz_loadu_epi32(static_cast<__mmask8>((valid >> 8) & 0xfu), at[2]), 2);
            old = _mm512_inserti32x4(old, _mm_maskz_loadu_epi32(static_cast<__mmask8>((valid >> 12) & 0xfu), at[3]), 3);
        }
        const __m512i out = BlendWholePixels16(old, blueF, greenF, redF, fi);
        if constexpr (L == 16) {
            _mm512_mask_storeu_epi32(at[0], lit, out);
        } else if constexpr (L == 8) {
            _mm256_mask_storeu_epi32(at[0], static_cast<__mmask8>(lit), _mm512_castsi512_si256(out));
            _mm256_mask_storeu_epi32(at[1], static_cast<__mmask8>(lit >> 8), _mm512_extracti64x4_epi64(out, 1));
        } else {
            _mm_mask_storeu_epi32(at[0], static_cast<__mmask8>(lit & 0xfu), _mm512_castsi512_si128(out));
            _mm_mask_storeu_epi32(at[1], static_cast<__mmask8>((lit >> 4) & 0xfu), _mm512_extracti32x4_epi32(out, 1));
            _mm_mask_storeu_epi32(at[2], static_cast<__mmask8>((lit >> 8) & 0xfu), _mm512_extracti32x4_epi32(out, 2));
            _mm_mask_storeu_epi32(at[3], static_cast<__mmask8>((lit >> 12) & 0xfu), _mm512_extracti32x4_epi32(out, 3));
        }
    }
}

// The packed rows for a plan whose lit columns fit in sixteen lanes, from
// the row table of FillColumnAndRowTables: the rows with v x v < 1, the
// only ones that can be lit.
FLURVANE_AVX512 void DrawPacked(std::uint8_t* pixels, const SparkPlan& plan, const double* squares,
                                std::int32_t first, std::int32_t last, const float* vvs, std::int32_t rows) {
    std::int32_t r0 = 0, r1 = rows;
    while (r0 < r1 && !(vvs[r0] < 1.0f)) ++r0;
    while (r1 > r0 && !(vvs[r1 - 1] < 1.0f)) --r1;
    if (r0 >= r1) return;
    const int count = last - first;
    if (count <= 4)
        DrawRowGroups<4>(pixels, plan, squares, first, last, vvs, r0, r1);
    else if (count <= 8)
        DrawRowGroups<8>(pixels, plan, squares, first, last, vvs, r0, r1);
    else
        DrawRowGroups<16>(pixels, plan, squares, first, last, vvs, r0, r1);
}

FLURVANE_AVX512 inline void DrawPlanned(std::uint8_t* pixels, const SparkPlan& plan) {
    double squares[kColumnTableSize];
    std::int32_t first = 0, last = 0;
    const std::int64_t rows = (plan.End - plan.Start) / plan.RowBytes + 1;
    if (plan.WholeColour && plan.QuickIntensity && rows <= steps::kMaxBoxRows) {
        float vvs[steps::kMaxBoxRows + steps::kRowPadding];
        steps::FillColumnAndRowTables(plan, squares, first, last, vvs, static_cast<std::int32_t>(rows));
        if (first >= last) return;
        if (last - first <= 16) {
            DrawPacked(pixels, plan, squares, first, last, vvs, static_cast<std::int32_t>(rows));
            return;
        }
    } else {
        steps::FillColumnSquares(plan, squares, first, last);
        if (first >= last) return;
    }

    const __m512d bright = _mm512_set1_pd(plan.Bright);
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d zero = _mm512_setzero_pd();
    const __m512d full = _mm512_set1_pd(255.0);
    const __m512d red = _mm512_set1_pd(plan.Red);
    const __m512d green = _mm512_set1_pd(plan.Green);
    const __m512d blue = _mm512_set1_pd(plan.Blue);
    const __m256i fourthByte = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    const __m256i solid = _mm256_set1_epi32(static_cast<int>(plan.Solid));
    const bool hasSolid = plan.HasSolid;
    const bool wholeColour = plan.WholeColour;
    const __m256 redF = _mm256_set1_ps(plan.RedF);
    const __m256 greenF = _mm256_set1_ps(plan.GreenF);
    const __m256 blueF = _mm256_set1_ps(plan.BlueF);

    const bool quick = plan.QuickIntensity;
    const __m256 brightF = _mm256_set1_ps(static_cast<float>(plan.Bright));
    const __m256 oneF = _mm256_set1_ps(1.0f);
    const __m256 zeroF = _mm256_setzero_ps();
    const __m256 fullF = _mm256_set1_ps(255.0f);
    const __m256 halfF = _mm256_set1_ps(0.5f);
    const __m256 marginF = _mm256_set1_ps(plan.QuickMargin);
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));

    float v = plan.VFirst;
    for (std::int64_t r = plan.Start; r <= plan.End; r += plan.RowBytes) {
        // The float product and sum are the narrowed double ones exactly.
        const float vv = v * v;
        v = v + plan.StepV;
        if (!(vv < 1.0f)) continue;
        const __m512d vv8 = _mm512_set1_pd(static_cast<double>(vv));
        std::uint8_t* row = pixels + r;
        for (std::int32_t k = first; k < last; k += 8) {
            const int count = last - k < 8 ? last - k : 8;
            const auto valid = static_cast<__mmask8>((1u << count) - 1u);
            const __m512d s = _mm512_add_pd(_mm512_loadu_pd(squares + k), vv8);
            // Only s < 1 (d < 1) can be lit: Bright is positive here.
            // No branch on it where the blend has no division: lanes outside
            // get intensity 0 and are not stored, which costs less than a
            // mispredicted jump.
            const __mmask8 inside = _mm512_mask_cmp_pd_mask(valid, s, one, _CMP_LT_OQ);
            if (inside == 0 && !wholeColour) continue;
            // The intensities, whole numbers 0..255; 0 where no lane is inside.
            __m256 fi = zeroF;
            __mmask8 near = inside;
            if (quick) {
                // The estimate in float: against the reference's double x it
                // is off by at most Bright x 2^-22 (see PlanSpark), inside
                // the margin of Bright x 2^-20. Away from every boundary
                // k + 0.5 by the margin, it rounds to the same integer.
                const __m256 df = _mm256_sqrt_ps(_mm512_cvtpd_ps(s));
                __m256 xf = _mm256_mul_ps(_mm256_sub_ps(oneF, df), brightF);
                xf = _mm256_min_ps(_mm256_max_ps(xf, zeroF), fullF);
                const __m256 frac =
                    _mm256_sub_ps(xf, _mm256_round_ps(xf, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
                const __m256 dist = _mm256_and_ps(_mm256_sub_ps(frac, halfF), absMask);
                near = _mm256_mask_cmp_ps_mask(inside, dist, marginF, _CMP_LT_OQ);
                fi = _mm256_maskz_mov_ps(inside, _mm256_round_ps(xf, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
            }
            if (near != 0) {
                // The reference's steps in double.
                const __m512d d = _mm512_sqrt_pd(s);
                __m512d x = _mm512_mul_pd(_mm512_sub_pd(one, d), bright);
                // Clamping before the rounding gives the same integer as
                // rounding first; max(x, 0) also turns a NaN into 0.
                x = _mm512_min_pd(_mm512_max_pd(x, zero), full);
                fi = _mm512_cvtpd_ps(_mm512_roundscale_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
            }
            const __mmask8 lit = _mm256_mask_cmp_ps_mask(valid, fi, zeroF, _CMP_NEQ_OQ);
            // Skipping unlit vectors only pays where the blend divides;
            // elsewhere the branch costs more than the masked work.
            if (lit == 0 && !wholeColour) continue;

            std::uint8_t* at = row + 4 * static_cast<std::int64_t>(k);
            const __m256i old = _mm256_maskz_loadu_epi32(valid, at);
            __m256i out;
            if (wholeColour) {
                // No division here, so no branch for the solid core either:
                // a capped intensity gives the colour through the formula.
                out = BlendWholePixels8(old, blueF, greenF, redF, fi);
            } else if (hasSolid && _mm256_mask_cmp_ps_mask(valid, fi, fullF, _CMP_EQ_OQ) == valid) {
                out = _mm256_or_si256(_mm256_and_si256(old, fourthByte), solid);
            } else {
                out = BlendPixels8(old, blue, green, red, _mm512_cvtps_pd(fi));
            }
            // Only pixels of non-zero intensity are written.
            _mm256_mask_storeu_epi32(at, lit, out);
        }
    }
}

}  // namespace

// One spark from box to pixels in one routine, the shared steps compiled for
// this processor (flatten inlines them, and floor and nearbyint become single
// rounding instructions).
FLURVANE_AVX512 __attribute__((flatten)) void DrawSparkAvx512(Surface& surface, const SparkDisc& spark) {
    SparkPlan plan;
    switch (steps::PlanSpark(surface, spark, plan)) {
        case PlanResult::Done: return;
        case PlanResult::Reference: DrawSparkBlend(surface, spark); return;
        case PlanResult::Draw: DrawPlanned(surface.PixelBytes, plan); return;
    }
}

// EraseDirtyRects with one masked store per row of up to sixteen pixels (a
// spark's row is a few dozen bytes, where a fill call or a run of fixed
// stores costs more than the pixels).
FLURVANE_AVX512 void EraseDirtyRectsAvx512(Surface& surface) {
    const std::int32_t count = surface.DirtyCount;
    if (surface.PixelBytes != nullptr) {
        const __m512i zero = _mm512_setzero_si512();
        const std::int64_t rowBytes = surface.RowBytes;
        for (std::int32_t k = 0; k < count; ++k) {
            const DirtyRect& rect = surface.DirtyRects[k];
            const std::int64_t width = rect.SpanBytes / 4;
            if (width <= 0) continue;
            const std::int64_t whole = (width - 1) / 16;  // full vectors before the last one
            const auto tail = static_cast<__mmask16>(0xffffu >> (16 - (width - 16 * whole)));
            for (std::int64_t row = rect.StartOffset; row <= rect.EndOffset; row += rowBytes) {
                std::uint8_t* p = surface.PixelBytes + row;
                for (std::int64_t n = 0; n < whole; ++n, p += 64) _mm512_storeu_si512(p, zero);
                _mm512_mask_storeu_epi32(p, tail, zero);
            }
        }
    }
    surface.DirtyCount = 0;
    surface.DirtyRects.clear();  // keeps the capacity
}

}  // namespace flurvane

#endif
