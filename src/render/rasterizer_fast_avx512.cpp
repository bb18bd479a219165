// The AVX-512 path: the vector body (vector_body.h) over sixteen 32-bit
// lanes, with mask registers for the lanes that belong and masked loads and
// stores throughout. Compiled through target attributes and chosen at run
// time; no FMA is ever used (contraction is off).

#include "render/rasterizer_plan.h"

#if defined(FLURVANE_HAVE_X86_PATHS)

// GCC 12 warns about the deliberately undefined pass-through operand inside
// its own AVX-512 intrinsics (its bug 105593); nothing here is uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#define FLURVANE_VECTOR_TARGET __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq")))
#include "render/vector_body.h"

namespace flurvane {
namespace {

struct Avx512 {
    static constexpr int kLanes = 16;
    using F = __m512;
    using D = __m512d;
    using U = Lanes<16>::U;
    using I = Lanes<16>::I;
    // Masked work on an unlit group costs less than a mispredicted jump.
    static constexpr bool kSkipUnlit = false;
    using M = __mmask16;

    FLURVANE_VECTOR_TARGET static F RoundEven(F x) {
        return _mm512_roundscale_ps(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    }
    FLURVANE_VECTOR_TARGET static D RoundEven(D x) {
        return _mm512_roundscale_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    }
    FLURVANE_VECTOR_TARGET static F Sqrt(F x) { return _mm512_sqrt_ps(x); }
    FLURVANE_VECTOR_TARGET static D Sqrt(D x) { return _mm512_sqrt_pd(x); }
    FLURVANE_VECTOR_TARGET static F Clamp(F x, F lo, F hi) { return _mm512_min_ps(_mm512_max_ps(x, lo), hi); }
    FLURVANE_VECTOR_TARGET static D Clamp(D x, D lo, D hi) { return _mm512_min_pd(_mm512_max_pd(x, lo), hi); }
    FLURVANE_VECTOR_TARGET static I ToIntEven(F x) { return (I)_mm512_cvtps_epi32(x); }

    FLURVANE_VECTOR_TARGET static M Less(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
    FLURVANE_VECTOR_TARGET static M Equal(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
    FLURVANE_VECTOR_TARGET static M LessInt(U a, U b) { return _mm512_cmplt_epi32_mask((__m512i)a, (__m512i)b); }
    FLURVANE_VECTOR_TARGET static bool Any(M m) { return m != 0; }

    // The mask bits of lanes G x L .. G x L + L - 1, as the mask of a row.
    template <int L, int G>
    static unsigned RowBits(M m) {
        return (static_cast<unsigned>(m) >> (G * L)) & ((1u << L) - 1u);
    }

    // Masked both ways: lanes that do not belong are neither read nor
    // written, whether or not the row lies inside the box.
    template <int L, int G>
    FLURVANE_VECTOR_TARGET static typename Lanes<L>::U LoadRow(const std::uint8_t* p, M valid, bool) {
        using P = typename Lanes<L>::U;
        const unsigned bits = RowBits<L, G>(valid);
        if constexpr (L == 16)
            return (P)_mm512_maskz_loadu_epi32(static_cast<__mmask16>(bits), p);
        else if constexpr (L == 8)
            return (P)_mm256_maskz_loadu_epi32(static_cast<__mmask8>(bits), p);
        else
            return (P)_mm_maskz_loadu_epi32(static_cast<__mmask8>(bits), p);
    }

    // One masked store of the whole vector, placed so that lane G x L lands
    // on p: only the row's own lanes are set in the mask. (Storing the row's
    // part by itself lets the compiler fuse the extraction and the store
    // into one masked VEXTRACTI32X8 or VEXTRACTI32X4 to memory, which on
    // some processors faults on a page that only masked-off lanes reach,
    // as at the very end of a surface.)
    template <int L, int G>
    FLURVANE_VECTOR_TARGET static void StoreRow(std::uint8_t* p, M lit, U out, U, bool) {
        const auto bits = static_cast<__mmask16>(RowBits<L, G>(lit) << (G * L));
        const auto lane0 = reinterpret_cast<std::uintptr_t>(p) - static_cast<std::uintptr_t>(4 * G * L);
        _mm512_mask_storeu_epi32(reinterpret_cast<void*>(lane0), bits, (__m512i)out);
    }

    // One masked store.
    FLURVANE_VECTOR_TARGET static void ZeroShort(std::uint8_t* p, std::int64_t n) {
        _mm512_mask_storeu_epi32(p, static_cast<__mmask16>((1u << n) - 1u), _mm512_setzero_si512());
    }
};

}  // namespace

FLURVANE_VECTOR_TARGET __attribute__((flatten)) void DrawSparkAvx512(Surface& surface, const SparkDisc& spark) {
    DrawSparkVector<Avx512>(surface, spark);
}

FLURVANE_VECTOR_TARGET __attribute__((flatten)) void EraseDirtyRectsAvx512(Surface& surface) {
    EraseVector<Avx512>(surface);
}

}  // namespace flurvane

#endif
