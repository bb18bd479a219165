// The NEON path for arm64: the vector body (vector_body.h) over eight 32-bit
// lanes, each vector a pair of 128-bit NEON registers (the compiler's
// 32-byte vector types, which GCC and clang split into pairs). NEON is part
// of every arm64 processor, so nothing is chosen at run time and no target
// attribute is needed. Contraction is off for the whole build, so nothing
// is fused into fmla or fmadd (tests/arm64 checks the objects).
//
// NEON has no masked loads or stores: where all lanes of a row lie inside
// the box the row is loaded and stored plainly, the old value blended back
// into the lanes that are not lit (the same bytes); elsewhere the lanes that
// belong are moved one at a time.

#include "render/rasterizer_plan.h"

#if defined(FLURVANE_HAVE_NEON_PATH)

#include <arm_neon.h>

#define FLURVANE_VECTOR_TARGET
#include "render/vector_body.h"

namespace flurvane {
namespace {

struct Neon {
    static constexpr int kLanes = 8;
    using F = Lanes<8>::F;
    using D = Lanes<4>::D;  // four doubles: half of the lanes
    using U = Lanes<8>::U;
    using I = Lanes<8>::I;
    // As on AVX2: skipping an unlit group saves the loads and the stores.
    static constexpr bool kSkipUnlit = true;
    using M = U;  // every bit set in the lanes that belong

    // The two 128-bit halves of a vector, and the vector again.
    template <class Q, class T>
    static Q Half(T v, int which) {
        Q q;
        std::memcpy(&q, reinterpret_cast<const unsigned char*>(&v) + which * sizeof(Q), sizeof(Q));
        return q;
    }
    template <class T, class Q>
    static T Whole(Q lo, Q hi) {
        T v;
        std::memcpy(&v, &lo, sizeof(Q));
        std::memcpy(reinterpret_cast<unsigned char*>(&v) + sizeof(Q), &hi, sizeof(Q));
        return v;
    }

    static F Sqrt(F x) {
        return Whole<F>(vsqrtq_f32(Half<float32x4_t>(x, 0)), vsqrtq_f32(Half<float32x4_t>(x, 1)));
    }
    static D Sqrt(D x) {
        return Whole<D>(vsqrtq_f64(Half<float64x2_t>(x, 0)), vsqrtq_f64(Half<float64x2_t>(x, 1)));
    }
    // FRINTN: to the nearest whole number, ties to even.
    static F RoundEven(F x) {
        return Whole<F>(vrndnq_f32(Half<float32x4_t>(x, 0)), vrndnq_f32(Half<float32x4_t>(x, 1)));
    }
    static D RoundEven(D x) {
        return Whole<D>(vrndnq_f64(Half<float64x2_t>(x, 0)), vrndnq_f64(Half<float64x2_t>(x, 1)));
    }
    // FMAXNM and FMINNM give the number where one operand is a NaN, as the
    // x86 paths' max(x, lo) gives lo: a NaN intensity clamps to 0.
    static F Clamp(F x, F lo, F hi) {
        const auto half = [&](int k) {
            return vminnmq_f32(vmaxnmq_f32(Half<float32x4_t>(x, k), Half<float32x4_t>(lo, k)),
                               Half<float32x4_t>(hi, k));
        };
        return Whole<F>(half(0), half(1));
    }
    static D Clamp(D x, D lo, D hi) {
        const auto half = [&](int k) {
            return vminnmq_f64(vmaxnmq_f64(Half<float64x2_t>(x, k), Half<float64x2_t>(lo, k)),
                               Half<float64x2_t>(hi, k));
        };
        return Whole<D>(half(0), half(1));
    }
    // FCVTNS: to the nearest whole number, ties to even.
    static I ToIntEven(F x) {
        return Whole<I>(vcvtnq_s32_f32(Half<float32x4_t>(x, 0)), vcvtnq_s32_f32(Half<float32x4_t>(x, 1)));
    }

    static M Less(F a, F b) { return (M)(a < b); }
    static M Equal(F a, F b) { return (M)(a == b); }
    static M LessInt(U a, U b) { return (M)((I)a < (I)b); }
    static bool Any(M m) {
        return vmaxvq_u32(vorrq_u32(Half<uint32x4_t>(m, 0), Half<uint32x4_t>(m, 1))) != 0;
    }

    template <int L, int G>
    static typename Lanes<L>::U LoadRow(const std::uint8_t* p, M valid, bool whole) {
        using P = typename Lanes<L>::U;
        if (whole) return LoadBytes<P>(p);
        P row{};
        for (int j = 0; j < L; ++j)
            if (valid[G * L + j] != 0) std::memcpy(reinterpret_cast<unsigned char*>(&row) + 4 * j, p + 4 * j, 4);
        return row;
    }

    template <int L, int G>
    static void StoreRow(std::uint8_t* p, M lit, U outLanes, U oldLanes, bool whole) {
        using P = typename Lanes<L>::U;
        const P mask = Slice<G * L>(lit, std::make_index_sequence<L>());
        const P out = Slice<G * L>(outLanes, std::make_index_sequence<L>());
        if (whole) {
            const P old = Slice<G * L>(oldLanes, std::make_index_sequence<L>());
            StoreBytes(p, (P)((out & mask) | (old & ~mask)));
            return;
        }
        for (int j = 0; j < L; ++j)
            if (mask[j] != 0) std::memcpy(p + 4 * j, reinterpret_cast<const unsigned char*>(&out) + 4 * j, 4);
    }

    // Plain stores, which may overlap.
    static void ZeroShort(std::uint8_t* p, std::int64_t n) { ZeroShortPlain(p, n); }
};

}  // namespace

__attribute__((flatten)) void DrawSparkNeon(Surface& surface, const SparkDisc& spark) {
    DrawSparkVector<Neon>(surface, spark);
}

__attribute__((flatten)) void EraseDirtyRectsNeon(Surface& surface) { EraseVector<Neon>(surface); }

}  // namespace flurvane

#endif
