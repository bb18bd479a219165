// The AVX2 path: the vector body (vector_body.h) over eight 32-bit lanes.
// Loads and stores where all lanes of a row lie inside the box are plain
// ones, with the old value blended back into the lanes that are not lit
// (the same bytes): masked stores cost several times a plain one on the AMD
// processors measured. Compiled for AVX2 through target attributes and
// chosen at run time; no FMA is enabled, so nothing can be fused.

#include "render/rasterizer_plan.h"

#if defined(FLURVANE_HAVE_X86_PATHS)

#include <immintrin.h>

#define FLURVANE_VECTOR_TARGET __attribute__((target("avx2")))
#include "render/vector_body.h"

namespace flurvane {
namespace {

struct Avx2 {
    static constexpr int kLanes = 8;
    using F = __m256;
    using D = __m256d;
    using U = Lanes<8>::U;
    using I = Lanes<8>::I;
    // Skipping an unlit group saves the loads and the blend-back stores.
    static constexpr bool kSkipUnlit = true;
    using M = U;  // every bit set in the lanes that belong

    FLURVANE_VECTOR_TARGET static F Sqrt(F x) { return _mm256_sqrt_ps(x); }
    FLURVANE_VECTOR_TARGET static D Sqrt(D x) { return _mm256_sqrt_pd(x); }
    FLURVANE_VECTOR_TARGET static F RoundEven(F x) { return _mm256_round_ps(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    FLURVANE_VECTOR_TARGET static D RoundEven(D x) { return _mm256_round_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    FLURVANE_VECTOR_TARGET static F Clamp(F x, F lo, F hi) { return _mm256_min_ps(_mm256_max_ps(x, lo), hi); }
    FLURVANE_VECTOR_TARGET static D Clamp(D x, D lo, D hi) { return _mm256_min_pd(_mm256_max_pd(x, lo), hi); }
    FLURVANE_VECTOR_TARGET static I ToIntEven(F x) { return (I)_mm256_cvtps_epi32(x); }

    FLURVANE_VECTOR_TARGET static M Less(F a, F b) { return (M)_mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    FLURVANE_VECTOR_TARGET static M Equal(F a, F b) { return (M)_mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
    FLURVANE_VECTOR_TARGET static M LessInt(U a, U b) { return (M)((I)a < (I)b); }
    FLURVANE_VECTOR_TARGET static bool Any(M m) { return !_mm256_testz_si256((__m256i)m, (__m256i)m); }

    template <int L, int G>
    FLURVANE_VECTOR_TARGET static typename Lanes<L>::U LoadRow(const std::uint8_t* p, M valid, bool whole) {
        using P = typename Lanes<L>::U;
        if (whole) return LoadBytes<P>(p);
        const P mask = Slice<G * L>(valid, std::make_index_sequence<L>());
        if constexpr (L == 8)
            return (P)_mm256_maskload_epi32(reinterpret_cast<const int*>(p), (__m256i)mask);
        else
            return (P)_mm_maskload_epi32(reinterpret_cast<const int*>(p), (__m128i)mask);
    }

    template <int L, int G>
    FLURVANE_VECTOR_TARGET static void StoreRow(std::uint8_t* p, M lit, U outLanes, U oldLanes, bool whole) {
        using P = typename Lanes<L>::U;
        const P mask = Slice<G * L>(lit, std::make_index_sequence<L>());
        const P out = Slice<G * L>(outLanes, std::make_index_sequence<L>());
        const P old = Slice<G * L>(oldLanes, std::make_index_sequence<L>());
        if constexpr (L == 8) {
            if (whole)
                StoreBytes(p, (P)_mm256_blendv_epi8((__m256i)old, (__m256i)out, (__m256i)mask));
            else
                _mm256_maskstore_epi32(reinterpret_cast<int*>(p), (__m256i)mask, (__m256i)out);
        } else {
            if (whole)
                StoreBytes(p, (P)_mm_blendv_epi8((__m128i)old, (__m128i)out, (__m128i)mask));
            else
                _mm_maskstore_epi32(reinterpret_cast<int*>(p), (__m128i)mask, (__m128i)out);
        }
    }

    // Plain stores, which may overlap.
    FLURVANE_VECTOR_TARGET static void ZeroShort(std::uint8_t* p, std::int64_t n) { ZeroShortPlain(p, n); }
};

}  // namespace

FLURVANE_VECTOR_TARGET __attribute__((flatten)) void DrawSparkAvx2(Surface& surface, const SparkDisc& spark) {
    DrawSparkVector<Avx2>(surface, spark);
}

FLURVANE_VECTOR_TARGET __attribute__((flatten)) void EraseDirtyRectsAvx2(Surface& surface) {
    EraseVector<Avx2>(surface);
}

}  // namespace flurvane

#endif
