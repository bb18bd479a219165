#pragma once
// The drawing and erasing loops of the vector paths, written once over the
// operations of an instruction set.
//
// A path's file defines FLURVANE_VECTOR_TARGET (its target attribute) and a
// struct of operations (sqrt, roundings, clamps, conversion to whole
// numbers, lane masks, masked row loads and stores), then includes this file
// and instantiates DrawSparkVector and EraseVector with that struct. The
// arithmetic between the operations is written with the compiler's vector
// types (GCC and clang), so it means the same on every width. Everything
// here has internal linkage: each path's copy is compiled for its own
// instruction set and is never the one another translation unit links to.
//
// A struct of operations V provides, for V::kLanes 32-bit lanes (8 or 16):
//   F           kLanes floats (the instruction set's own type)
//   D           kLanes / 2 doubles
//   M           a lane mask
//   Sqrt, RoundEven, Clamp on F and on D
//   ToIntEven   F to whole numbers, ties to even, as Lanes<kLanes>::I
//   Less, Equal on F, LessInt on Lanes<kLanes>::U: lane masks
//   Any(M): whether any lane of the mask is set
//   LoadRow<L, G>(p, valid, whole), StoreRow<L, G>(p, lit, out, old, whole):
//               L pixels at p as lanes G x L .. G x L + L - 1 of a vector
//               (LoadRow gives those L lanes, StoreRow takes the whole
//               vectors out and old); only lanes of `valid` are read and
//               only lanes of `lit` change; `whole` says that all L pixels
//               lie inside the spark's box (so they may be read and written
//               back as they are)
//   ZeroShort(p, n): zeroes n < kLanes pixels at p.
//   kSkipUnlit  whether a row group with no lit lane is better skipped by a
//               branch than loaded, blended and stored under an empty mask

#include <cstdint>
#include <cstring>
#include <utility>

#include "render/rasterizer.h"
#include "render/rasterizer_plan.h"
#include "render/spark_steps.h"

#if !defined(FLURVANE_VECTOR_TARGET)
#error "define FLURVANE_VECTOR_TARGET before including the vector body"
#endif

namespace flurvane {
namespace {

// The compiler's vector types of N 32-bit lanes, and of N doubles.
template <int N>
struct Lanes;
template <>
struct Lanes<4> {
    typedef std::uint32_t U __attribute__((vector_size(16)));
    typedef std::int32_t I __attribute__((vector_size(16)));
    typedef float F __attribute__((vector_size(16)));
    typedef double D __attribute__((vector_size(32)));
};
template <>
struct Lanes<8> {
    typedef std::uint32_t U __attribute__((vector_size(32)));
    typedef std::int32_t I __attribute__((vector_size(32)));
    typedef float F __attribute__((vector_size(32)));
    typedef double D __attribute__((vector_size(64)));
};
template <>
struct Lanes<16> {
    typedef std::uint32_t U __attribute__((vector_size(64)));
    typedef std::int32_t I __attribute__((vector_size(64)));
    typedef float F __attribute__((vector_size(64)));
};

template <class T>
FLURVANE_VECTOR_TARGET inline T LoadBytes(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
FLURVANE_VECTOR_TARGET inline void StoreBytes(void* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

template <class T, class S, std::size_t... I>
FLURVANE_VECTOR_TARGET inline T SplatLanes(S x, std::index_sequence<I...>) {
    return T{((void)I, x)...};
}

// Zeroes n pixels at p, for n below eight, in plain stores: two of four or
// two pixels that may overlap, or one pixel. For instruction sets without
// masked stores.
FLURVANE_VECTOR_TARGET inline void ZeroShortPlain(std::uint8_t* p, std::int64_t n) {
    if (n >= 4) {
        StoreBytes(p, Lanes<4>::U{});
        StoreBytes(p + 4 * (n - 4), Lanes<4>::U{});
    } else if (n >= 2) {
        StoreBytes(p, std::uint64_t{0});
        StoreBytes(p + 4 * (n - 2), std::uint64_t{0});
    } else {
        StoreBytes(p, std::uint32_t{0});
    }
}

// Every lane x.
template <class T, int N, class S>
FLURVANE_VECTOR_TARGET inline T Splat(S x) {
    return SplatLanes<T>(x, std::make_index_sequence<N>());
}

template <class T, std::size_t... I>
FLURVANE_VECTOR_TARGET inline T IotaLanes(std::index_sequence<I...>) {
    return T{static_cast<std::uint32_t>(I)...};
}

// Lane j holds j.
template <class T, int N>
FLURVANE_VECTOR_TARGET inline T Iota() {
    return IotaLanes<T>(std::make_index_sequence<N>());
}

// Lanes From .. From + sizeof...(I) - 1 of v.
template <int From, class T, std::size_t... I>
FLURVANE_VECTOR_TARGET inline auto Slice(T v, std::index_sequence<I...>) {
    return __builtin_shufflevector(v, v, (From + static_cast<int>(I))...);
}

// Lane j of the result is lane j % L of v.
template <int L, class T, std::size_t... I>
FLURVANE_VECTOR_TARGET inline auto Repeat(T v, std::index_sequence<I...>) {
    return __builtin_shufflevector(v, v, (static_cast<int>(I) % L)...);
}

// The lanes of a and then those of b.
template <class T, std::size_t... I>
FLURVANE_VECTOR_TARGET inline auto JoinLanes(T a, T b, std::index_sequence<I...>) {
    return __builtin_shufflevector(a, b, static_cast<int>(I)...);
}
template <class T>
FLURVANE_VECTOR_TARGET inline auto Join(T a, T b) {
    constexpr int n = sizeof(T) / sizeof(a[0]);
    return JoinLanes(a, b, std::make_index_sequence<2 * n>());
}
template <class T>
FLURVANE_VECTOR_TARGET inline T Join(T a) {
    return a;
}
template <class T>
FLURVANE_VECTOR_TARGET inline auto Join(T a, T b, T c, T d) {
    return Join(Join(a, b), Join(c, d));
}

// The same bits as another vector type of the same size.
template <class T, class S>
FLURVANE_VECTOR_TARGET inline T As(S v) {
    static_assert(sizeof(T) == sizeof(S));
    return __builtin_bit_cast(T, v);
}

// L lanes of p[0], then L lanes of p[1], and so on.
template <class T, int L, std::size_t... G>
FLURVANE_VECTOR_TARGET inline T RowLanes(const float* p, std::index_sequence<G...>) {
    return As<T>(Join(Splat<typename Lanes<L>::F, L>(p[G])...));
}

template <class M>
FLURVANE_VECTOR_TARGET inline M MaskAnd(M a, M b) {
    return static_cast<M>(a & b);
}
template <class M>
FLURVANE_VECTOR_TARGET inline M MaskAndNot(M a, M b) {
    return static_cast<M>(a & ~b);
}

// The lanes of a vector of floats as doubles, in two halves, and back
// (each double narrowed to the nearest float).
template <class V>
FLURVANE_VECTOR_TARGET inline typename V::D LowDoubles(typename V::F f) {
    constexpr int h = V::kLanes / 2;
    return __builtin_convertvector(Slice<0>(f, std::make_index_sequence<h>()), typename V::D);
}
template <class V>
FLURVANE_VECTOR_TARGET inline typename V::D HighDoubles(typename V::F f) {
    constexpr int h = V::kLanes / 2;
    return __builtin_convertvector(Slice<h>(f, std::make_index_sequence<h>()), typename V::D);
}
template <class V>
FLURVANE_VECTOR_TARGET inline typename V::F FromDoubles(typename V::D lo, typename V::D hi) {
    using Half = typename Lanes<V::kLanes / 2>::F;
    return As<typename V::F>(Join(__builtin_convertvector(lo, Half), __builtin_convertvector(hi, Half)));
}

// The per-spark constants of the loops, in vector form.
template <class V>
struct Constants {
    using F = typename V::F;
    using D = typename V::D;
    static constexpr int N = V::kLanes;
    explicit FLURVANE_VECTOR_TARGET Constants(const SparkPlan& plan)
        : Bright(Splat<D, N / 2>(plan.Bright)),
          BrightF(Splat<F, N>(static_cast<float>(plan.Bright))),
          HalfLessMargin(Splat<F, N>(0.5f - plan.QuickMargin)),
          RedF(Splat<F, N>(plan.RedF)),
          GreenF(Splat<F, N>(plan.GreenF)),
          BlueF(Splat<F, N>(plan.BlueF)),
          Red(Splat<D, N / 2>(plan.Red)),
          Green(Splat<D, N / 2>(plan.Green)),
          Blue(Splat<D, N / 2>(plan.Blue)) {}
    D Bright;
    F BrightF;
    F HalfLessMargin;
    F RedF, GreenF, BlueF;
    D Red, Green, Blue;
};

// The intensities of one vector of pixels, whole numbers 0..255 as floats,
// from the squares u x u (in double and as floats) and v x v of each lane.
// With `quick`, first the float estimate: off by at most Bright x 2^-22
// from the reference's x (see PlanSpark), it rounds to the same integer
// where it lies farther than the margin Bright x 2^-20 from every boundary
// k + 0.5. Lit lanes lie inside the disc, s < 1; a lane the float s puts on
// the other side of 1 than the double s has d within 2^-23 of 1, so an
// intensity of at most Bright x 2^-23 <= 1/8 (Bright <= 2^20 for the
// estimate), 0 either way. Lanes outside `valid` may come out non-zero and
// are never stored. Where any lane is near a boundary, and without
// `quick`, every lane takes the reference's double steps.
template <class V>
FLURVANE_VECTOR_TARGET inline typename V::F Intensities(const Constants<V>& c, typename V::F sqf, typename V::D sq0,
                                                        typename V::D sq1, typename V::F vv, typename V::M valid,
                                                        bool quick) {
    using F = typename V::F;
    using D = typename V::D;
    using U = typename Lanes<V::kLanes>::U;
    constexpr int N = V::kLanes;
    const F oneF = Splat<F, N>(1.0f);
    if (quick) {
        // A lane with s >= 1 has 1 - d <= 0 and so xf = 0 after the clamp:
        // intensity 0, and half a unit from the nearest boundary, farther
        // than the margin.
        // A lane is near a boundary where its distance e from the nearest
        // integer (exact: xf and that integer are close floats) exceeds
        // one half less the margin.
        const F sf = sqf + vv;
        const F xf = V::Clamp((oneF - V::Sqrt(sf)) * c.BrightF, Splat<F, N>(0.0f), Splat<F, N>(255.0f));
        const F fi = V::RoundEven(xf);
        const F e = As<F>(As<U>(xf - fi) & 0x7fffffffu);
        const typename V::M near = MaskAnd(valid, V::Less(c.HalfLessMargin, e));
        if (!V::Any(near)) return fi;
    }
    // The reference's steps in double. Clamping before the rounding gives
    // the same integer as rounding first; max(x, 0) also turns a NaN into 0.
    const D one = Splat<D, N / 2>(1.0);
    const D zero = Splat<D, N / 2>(0.0);
    const D full = Splat<D, N / 2>(255.0);
    const D s0 = sq0 + LowDoubles<V>(vv);
    const D s1 = sq1 + HighDoubles<V>(vv);
    const D x0 = V::Clamp((one - V::Sqrt(s0)) * c.Bright, zero, full);
    const D x1 = V::Clamp((one - V::Sqrt(s1)) * c.Bright, zero, full);
    return FromDoubles<V>(V::RoundEven(x0), V::RoundEven(x1));
}

// Whole pixels (blue, green, red, fourth byte): each colour byte blended,
// the fourth byte kept.
template <class V, class Channel>
FLURVANE_VECTOR_TARGET inline typename Lanes<V::kLanes>::U BlendBytes(typename Lanes<V::kLanes>::U old,
                                                                      Channel channel) {
    const auto b = channel(old & 0xffu, 0);
    const auto g = channel((old >> 8) & 0xffu, 1);
    const auto r = channel((old >> 16) & 0xffu, 2);
    return b | (g << 8) | (r << 16) | (old & 0xff000000u);
}

// BlendWholeChannel lane by lane: for a whole-number colour the blend needs
// no division (see rasterizer_plan.h).
template <class V>
struct WholeChannel {
    using U = typename Lanes<V::kLanes>::U;
    using I = typename Lanes<V::kLanes>::I;
    FLURVANE_VECTOR_TARGET U operator()(U bytes, int which) const {
        const typename V::F colour = which == 0 ? c.BlueF : which == 1 ? c.GreenF : c.RedF;
        const typename V::F t = (colour - __builtin_convertvector(As<I>(bytes), typename V::F)) * fi;
        return bytes + As<U>(V::ToIntEven(t * Splat<typename V::F, V::kLanes>(kInverse255)));
    }
    const Constants<V>& c;
    typename V::F fi;
};

// The reference's blend in double, c + (colour - c) x i / 255, narrowed to
// float and rounded to the nearest integer (ties to even).
template <class V>
struct DoubleChannel {
    using U = typename Lanes<V::kLanes>::U;
    using I = typename Lanes<V::kLanes>::I;
    using D = typename V::D;
    FLURVANE_VECTOR_TARGET U operator()(U bytes, int which) const {
        const D colour = which == 0 ? c.Blue : which == 1 ? c.Green : c.Red;
        const typename V::F cf = __builtin_convertvector(As<I>(bytes), typename V::F);
        const D lo = LowDoubles<V>(cf), hi = HighDoubles<V>(cf);
        const D t0 = lo + (colour - lo) * LowDoubles<V>(fi) / 255.0;
        const D t1 = hi + (colour - hi) * HighDoubles<V>(fi) / 255.0;
        return As<U>(V::ToIntEven(FromDoubles<V>(t0, t1)));
    }
    const Constants<V>& c;
    typename V::F fi;
};

// The rows of a vector's row group, loaded each by itself and joined, and
// stored each by itself.
template <class V, int L, std::size_t... G>
FLURVANE_VECTOR_TARGET inline typename Lanes<V::kLanes>::U LoadRows(std::uint8_t* const* at, typename V::M valid,
                                                                    bool whole, std::index_sequence<G...>) {
    return As<typename Lanes<V::kLanes>::U>(Join(V::template LoadRow<L, G>(at[G], valid, whole)...));
}
template <class V, int L, std::size_t... G>
FLURVANE_VECTOR_TARGET inline void StoreRows(std::uint8_t* const* at, std::int32_t rows, typename V::M lit,
                                             typename Lanes<V::kLanes>::U out, typename Lanes<V::kLanes>::U old,
                                             bool whole, std::index_sequence<G...>) {
    // A row past the last is not stored: its lanes are not lit, but a whole
    // row would be written back as loaded, over the first row's new pixels.
    ((static_cast<std::int32_t>(G) < rows ? V::template StoreRow<L, G>(at[G], lit, out, old, whole) : void()), ...);
}

// The rows of a spark whose lit columns first .. last - 1 fit in L lanes,
// for a whole-number colour and the float estimate: kLanes / L rows share
// one vector, lane j holding column first + j % L of row j / L of the
// group. Small sparks, most of them, so take one pass of the intensity and
// blend steps for two or four rows.
template <class V, int L>
FLURVANE_VECTOR_TARGET void DrawRowGroups(std::uint8_t* pixels, const SparkPlan& plan, const Constants<V>& c,
                                          const float* us, std::int32_t first, std::int32_t last,
                                          const float* vvs, std::int32_t rowFirst, std::int32_t rowLast) {
    using F = typename V::F;
    using D = typename V::D;
    using U = typename Lanes<V::kLanes>::U;
    constexpr int N = V::kLanes;
    constexpr int kRows = N / L;
    static_assert(L >= 4 && L <= N && N % L == 0);
    const U lane = Iota<U, N>();
    const typename V::M columnLanes = V::LessInt(lane % L, Splat<U, N>(static_cast<std::uint32_t>(last - first)));
    const U laneRow = lane / L;
    // Whether all L lanes of a row lie inside the box.
    const bool whole = first + L <= plan.Columns;

    // The u of each lane's column and its square, in float (the float
    // product is the narrowed exact one) for the estimate and in double
    // for the reference's steps; past the row's lit columns the table holds
    // |u| of 1 or more (and 2 past the box), which give intensity 0 and are
    // never stored anyway.
    F uf;
    if constexpr (L == N)
        uf = LoadBytes<F>(us + first);
    else
        uf = As<F>(Repeat<L>(LoadBytes<typename Lanes<L>::F>(us + first), std::make_index_sequence<N>()));
    // s = u x u + v x v summed in float carries two roundings instead of
    // one, which keeps it within 2^-23 (relative) of the reference's double
    // s; PlanSpark's margin allows for that.
    const F sqf = uf * uf;
    const D u0 = LowDoubles<V>(uf), u1 = HighDoubles<V>(uf);
    const D sq0 = u0 * u0, sq1 = u1 * u1;

    std::uint8_t* const base = pixels + plan.Start + 4 * static_cast<std::int64_t>(first);
    for (std::int32_t r = rowFirst; r < rowLast; r += kRows) {
        const std::int32_t rows = rowLast - r < kRows ? rowLast - r : kRows;
        const typename V::M valid =
            kRows == 1 ? columnLanes
                       : MaskAnd(columnLanes, V::LessInt(laneRow, Splat<U, N>(static_cast<std::uint32_t>(rows))));
        // v x v of each lane's row (the table is padded past the last row).
        const F vv = RowLanes<F, L>(vvs + r, std::make_index_sequence<kRows>());
        const F fi = Intensities<V>(c, sqf, sq0, sq1, vv, valid, true);
        // Only lit pixels of the group's rows are written.
        const typename V::M lit = MaskAndNot(valid, V::Equal(fi, Splat<F, N>(0.0f)));
        if (V::kSkipUnlit && !V::Any(lit)) continue;

        // Each row is loaded and stored by itself; a row past the last is
        // never stored (its lanes are neither valid nor lit, and its address
        // is that of the group's first row).
        std::uint8_t* at[kRows];
        for (int g = 0; g < kRows; ++g) at[g] = base + static_cast<std::int64_t>(g < rows ? r + g : r) * plan.RowBytes;
        const U old = LoadRows<V, L>(at, valid, whole, std::make_index_sequence<kRows>());
        const U out = BlendBytes<V>(old, WholeChannel<V>{c, fi});
        StoreRows<V, L>(at, rows, lit, out, old, whole, std::make_index_sequence<kRows>());
    }
}

// The lit columns first .. last - 1 of the rows rowFirst .. rowLast - 1,
// packed: up to kLanes columns at a time, left part first (every pixel is
// blended once, so the order of columns changes nothing), with the
// narrowest row groups that hold the rest.
template <class V>
FLURVANE_VECTOR_TARGET void DrawPacked(std::uint8_t* pixels, const SparkPlan& plan, const Constants<V>& c,
                                       const float* us, std::int32_t first, std::int32_t last,
                                       const float* vvs, std::int32_t rowFirst, std::int32_t rowLast) {
    constexpr int N = V::kLanes;
    std::int32_t from = first;
    while (last - from > N) {
        DrawRowGroups<V, N>(pixels, plan, c, us, from, from + N, vvs, rowFirst, rowLast);
        from += N;
    }
    if (last - from <= 4) {
        DrawRowGroups<V, 4>(pixels, plan, c, us, from, last, vvs, rowFirst, rowLast);
    } else if (N == 8 || last - from <= 8) {
        DrawRowGroups<V, 8>(pixels, plan, c, us, from, last, vvs, rowFirst, rowLast);
    } else if constexpr (N >= 16) {
        DrawRowGroups<V, 16>(pixels, plan, c, us, from, last, vvs, rowFirst, rowLast);
    }
}

// Every other plan, one row at a time, kLanes columns of it at a time.
template <class V>
FLURVANE_VECTOR_TARGET void DrawRows(std::uint8_t* pixels, const SparkPlan& plan, const Constants<V>& c,
                                     const double* squares, std::int32_t first, std::int32_t last) {
    using F = typename V::F;
    using D = typename V::D;
    using U = typename Lanes<V::kLanes>::U;
    constexpr int N = V::kLanes;
    const U lane = Iota<U, N>();
    const F zeroF = Splat<F, N>(0.0f);
    const F fullF = Splat<F, N>(255.0f);
    const U solid = Splat<U, N>(plan.Solid);
    const bool hasSolid = plan.HasSolid;
    const bool wholeColour = plan.WholeColour;
    const bool quick = plan.QuickIntensity;

    float v = plan.VFirst;
    for (std::int64_t r = plan.Start; r <= plan.End; r += plan.RowBytes) {
        // The float product and sum are the narrowed double ones exactly.
        const float vv = v * v;
        v = v + plan.StepV;
        // |v| >= 1: every d of the row is at least 1, every intensity 0.
        if (!(vv < 1.0f)) continue;
        const F vvF = Splat<F, N>(vv);
        std::uint8_t* row = pixels + r;
        for (std::int32_t k = first; k < last; k += N) {
            const auto count = static_cast<std::uint32_t>(last - k);
            const typename V::M valid = V::LessInt(lane, Splat<U, N>(count));
            const D sq0 = LoadBytes<D>(squares + k);
            const D sq1 = LoadBytes<D>(squares + k + N / 2);
            const F fi = Intensities<V>(c, FromDoubles<V>(sq0, sq1), sq0, sq1, vvF, valid, quick);
            const typename V::M lit = MaskAndNot(valid, V::Equal(fi, zeroF));
            // Skipping unlit vectors only pays where the blend divides;
            // elsewhere the branch costs more than the masked work.
            if (!wholeColour && !V::Any(lit)) continue;

            std::uint8_t* at = row + 4 * static_cast<std::int64_t>(k);
            const bool whole = k + N <= plan.Columns;
            const U old = V::template LoadRow<N, 0>(at, valid, whole);
            U out;
            if (wholeColour) {
                // No division here, so no branch for the solid core either:
                // a capped intensity gives the colour through the formula.
                out = BlendBytes<V>(old, WholeChannel<V>{c, fi});
            } else if (hasSolid && !V::Any(MaskAndNot(valid, V::Equal(fi, fullF)))) {
                out = (old & 0xff000000u) | solid;
            } else {
                out = BlendBytes<V>(old, DoubleChannel<V>{c, fi});
            }
            // Only pixels of non-zero intensity are written.
            V::template StoreRow<N, 0>(at, lit, out, old, whole);
        }
    }
}

template <class V>
FLURVANE_VECTOR_TARGET inline void DrawPlanned(std::uint8_t* pixels, const SparkPlan& plan) {
    const Constants<V> c(plan);
    double squares[kColumnTableSize];
    std::int32_t first = 0, last = 0;
    const std::int64_t rows = (plan.End - plan.Start) / plan.RowBytes + 1;
    if (plan.WholeColour && plan.QuickIntensity && rows <= steps::kMaxBoxRows) {
        float us[kColumnTableSize];
        float vvs[steps::kMaxBoxRows + steps::kRowPadding];
        std::int32_t r0 = 0, r1 = 0;
        steps::FillColumnAndRowLanes(plan, us, first, last, vvs, static_cast<std::int32_t>(rows), r0, r1);
        if (first >= last) return;
        if (last - first <= 2 * V::kLanes) {
            // Only the rows with v x v < 1 can be lit.
            if (r0 < r1) DrawPacked<V>(pixels, plan, c, us, first, last, vvs, r0, r1);
            return;
        }
        steps::SquaresOf(us, plan.Columns, squares);
    } else {
        steps::FillColumnSquares(plan, squares, first, last);
        if (first >= last) return;
    }
    DrawRows<V>(pixels, plan, c, squares, first, last);
}

// DrawSpark for a vector path: box, plan and pixels.
template <class V>
FLURVANE_VECTOR_TARGET inline void DrawSparkVector(Surface& surface, const SparkDisc& spark) {
    SparkPlan plan;
    switch (steps::PlanSpark(surface, spark, plan)) {
        case PlanResult::Done: return;
        case PlanResult::Reference: DrawSparkBlend(surface, spark); return;
        case PlanResult::Draw: DrawPlanned<V>(surface.PixelBytes, plan); return;
    }
}

// EraseDirtyRects in vector stores: whole vectors along a row, the last one
// overlapping the one before where the row is not a multiple of kLanes
// pixels, and rows shorter than a vector by the path's own short stores (a
// spark's row is a few dozen bytes, where a fill call costs more than the
// pixels).
template <class V>
FLURVANE_VECTOR_TARGET inline void EraseVector(Surface& surface) {
    using U = typename Lanes<V::kLanes>::U;
    constexpr std::int64_t N = V::kLanes;
    const std::int32_t count = surface.DirtyCount;
    if (surface.PixelBytes != nullptr) {
        const U zero = Splat<U, N>(0u);
        const std::int64_t rowBytes = surface.RowBytes;
        for (std::int32_t k = 0; k < count; ++k) {
            const DirtyRect& rect = surface.DirtyRects[k];
            const std::int64_t width = rect.SpanBytes / 4;
            if (width <= 0) continue;
            for (std::int64_t row = rect.StartOffset; row <= rect.EndOffset; row += rowBytes) {
                std::uint8_t* p = surface.PixelBytes + row;
                if (width < N) {
                    V::ZeroShort(p, width);
                    continue;
                }
                // Up to two vectors (nearly every spark) without a loop,
                // which the compiler would turn into a call to memset.
                StoreBytes(p, zero);
                for (std::int64_t n = N; n + N < width; n += N) StoreBytes(p + 4 * n, zero);
                StoreBytes(p + 4 * (width - N), zero);
            }
        }
    }
    surface.DirtyCount = 0;
    surface.DirtyRects.clear();  // keeps the capacity
}

}  // namespace
}  // namespace flurvane
