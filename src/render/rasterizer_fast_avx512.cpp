// The AVX-512 pixel loop: eight pixels of a row at a time, with the lane
// masks of AVX-512 for the partial vector at the end of a row. Each lane does
// the reference's double-precision steps with the same roundings, as in the
// AVX2 loop; compiled through target attributes, chosen at run time, and no
// FMA is ever used (contraction is off).

#include "render/rasterizer_plan.h"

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

}  // namespace

FLURVANE_AVX512 void DrawPlannedAvx512(std::uint8_t* pixels, const SparkPlan& plan) {
    double squares[kColumnTableSize];
    std::int32_t first = 0, last = 0;
    FillColumnSquares(plan, squares, first, last);
    if (first >= last) return;

    const __m512d bright = _mm512_set1_pd(plan.Bright);
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d zero = _mm512_setzero_pd();
    const __m512d full = _mm512_set1_pd(255.0);
    const __m512d red = _mm512_set1_pd(plan.Red);
    const __m512d green = _mm512_set1_pd(plan.Green);
    const __m512d blue = _mm512_set1_pd(plan.Blue);
    const __m256i byteMask = _mm256_set1_epi32(0xff);
    const __m256i fourthByte = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    const __m256i solid = _mm256_set1_epi32(static_cast<int>(plan.Solid));
    const bool hasSolid = plan.HasSolid;

    float v = plan.VFirst;
    for (std::int64_t r = plan.Start; r <= plan.End; r += plan.RowBytes) {
        // The float product and sum are the narrowed double ones exactly.
        const float vv = v * v;
        v = v + plan.StepV;
        if (!(vv < 1.0f)) continue;
        const __m512d vv8 = _mm512_set1_pd(static_cast<double>(vv));
        std::uint8_t* row = pixels + r;
        for (std::int32_t k = first; k < last; k += 8) {
            const __m512d s = _mm512_add_pd(_mm512_loadu_pd(squares + k), vv8);
            const __m512d d = _mm512_sqrt_pd(s);
            __m512d x = _mm512_mul_pd(_mm512_sub_pd(one, d), bright);
            // Clamping before the rounding gives the same integer as
            // rounding first; max(x, 0) also turns a NaN into 0.
            x = _mm512_min_pd(_mm512_max_pd(x, zero), full);
            const __m512d intensity = _mm512_roundscale_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);

            const int count = last - k < 8 ? last - k : 8;
            const auto valid = static_cast<__mmask8>((1u << count) - 1u);
            const __mmask8 lit = _mm512_mask_cmp_pd_mask(valid, intensity, zero, _CMP_NEQ_OQ);
            if (lit == 0) continue;

            std::uint8_t* at = row + 4 * static_cast<std::int64_t>(k);
            const __m256i old = _mm256_maskz_loadu_epi32(valid, at);
            const __mmask8 capped = _mm512_mask_cmp_pd_mask(valid, intensity, full, _CMP_EQ_OQ);
            __m256i out;
            if (hasSolid && capped == valid) {
                out = _mm256_or_si256(_mm256_and_si256(old, fourthByte), solid);
            } else {
                const __m256i b = BlendChannel8(_mm256_and_si256(old, byteMask), blue, intensity);
                const __m256i g =
                    BlendChannel8(_mm256_and_si256(_mm256_srli_epi32(old, 8), byteMask), green, intensity);
                const __m256i rr =
                    BlendChannel8(_mm256_and_si256(_mm256_srli_epi32(old, 16), byteMask), red, intensity);
                out = _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(g, 8)),
                                      _mm256_or_si256(_mm256_slli_epi32(rr, 16), _mm256_and_si256(old, fourthByte)));
            }
            // Only pixels of non-zero intensity are written.
            _mm256_mask_storeu_epi32(at, lit, out);
        }
    }
}

}  // namespace flurvane

#endif
