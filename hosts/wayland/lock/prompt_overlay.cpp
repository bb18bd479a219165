/*
 * Blends a prompt image, centred, over a frame's picture and writes the opaque result into an
 * output buffer. The background is read from the frame, not from the buffer, so blending the same
 * pixels again gives the same result. OverlayTurns remembers which prompt each buffer holds and
 * which was composed last: Extra compares with the last one, while Compose compares with the
 * buffer's own and then updates both records.
 */
#include "prompt_overlay.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace flurvane::lock {
namespace {

// (v + 127) / 255 for v up to 255 * 255, without a division: exact for
// every t = v + 127 below 65535, and the same in 16-bit vector lanes.
inline unsigned DivideRounded(unsigned v) {
    // For v = 255 * 128 = 32640, t is 32767 and t >> 8 is 127; the sum 32895 shifted right by 8
    // gives 128. At the largest v, 65025, the sum is 65407, which still fits 16 bits.
    const unsigned t = v + 127;
    return (t + 1 + (t >> 8)) >> 8;
}

// The image's colours count as already multiplied by their alpha, so they are added as they stand.
// Frame byte 200 under image byte 100 with alpha 128: keep is 127, 25400 / 255 rounds to 100, and
// the result is 200.
inline void BlendPixel(const std::uint8_t* from, std::uint32_t o, std::uint8_t* to) {
    const unsigned alpha = o >> 24;
    const unsigned keep = 255 - alpha;
    // An image pixel with no alpha adds nothing, whatever its colour bytes.
    const std::uint32_t top = alpha == 0 ? 0 : o;
    for (int c = 0; c < 3; ++c) {
        // The sum passes 255 only when a colour byte exceeds its alpha; the clamp matches the
        // saturating add in BlendRow.
        const unsigned value = DivideRounded(from[c] * keep) + ((top >> (8 * c)) & 0xff);
        to[c] = static_cast<std::uint8_t>(value > 255 ? 255 : value);
    }
    to[3] = 0xff;
}

// The image's part that shows when the output is smaller than it.
struct Window {
    int OffsetX;
    int OffsetY;
};

// Crops evenly on both sides: an image 400 wide in a place 300 wide starts at image column 50.
Window ImageWindow(const OverlayImage& image, const PixelRect& place) {
    return {(image.Width - place.Width) / 2, (image.Height - place.Height) / 2};
}

// ComposeSpan's pointer steps rely on these bounds. A place larger than the image would make
// ImageWindow's offsets negative. The buffer and stride are the caller's to get right.
bool Fits(const FrameChanges& frame, const OverlayImage& image, const PixelRect& place) {
    return !place.Empty() && frame.Pixels() != nullptr && place.X >= 0 && place.Y >= 0 &&
           place.X + place.Width <= frame.Width() && place.Y + place.Height <= frame.Height() &&
           place.Width <= image.Width && place.Height <= image.Height &&
           image.Pixels.size() >= static_cast<std::size_t>(image.Width) * image.Height;
}

// Columns [x0, x1) of picture row `row`, all inside `place`.
void ComposeSpan(const FrameChanges& frame, const OverlayImage& image, const PixelRect& place, const Window& w,
                 int row, int x0, int x1, std::uint8_t* buffer, std::int32_t stride) {
    const std::uint8_t* from = frame.Row(row) + static_cast<std::size_t>(x0) * 4;
    std::uint8_t* to = buffer + static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(x0) * 4;
    const std::uint32_t* over = image.Pixels.data() +
                                static_cast<std::size_t>(w.OffsetY + row - place.Y) * image.Width +
                                (w.OffsetX + x0 - place.X);
    BlendRow(from, over, to, x1 - x0);
}

// The bounding box of both. An empty rectangle is dropped first, or its corner would stretch the
// result.
PixelRect Union(const PixelRect& a, const PixelRect& b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    const int x0 = std::min(a.X, b.X);
    const int y0 = std::min(a.Y, b.Y);
    const int x1 = std::max(a.X + a.Width, b.X + b.Width);
    const int y1 = std::max(a.Y + a.Height, b.Y + b.Height);
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

// A 400 x 200 image on a 1920 x 1080 output lands at 760, 440; on an output 300 wide it is cut to
// 300 and X is 0.
PixelRect OverlayPlace(int width, int height, const OverlayImage& image) {
    PixelRect place;
    place.Width = std::min(image.Width, width);
    place.Height = std::min(image.Height, height);
    place.X = (width - place.Width) / 2;
    place.Y = (height - place.Height) / 2;
    if (place.Width < 0 || place.Height < 0) return {};
    return place;
}

// The vector path takes four pixels at a time and the scalar loop the remainder. Both give the
// same bytes, so a pixel looks the same wherever a span starts or ends.
void BlendRow(const std::uint8_t* frame, const std::uint32_t* over, std::uint8_t* to, int count) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi32(255);
    const __m128i c127 = _mm_set1_epi16(127);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
    for (; x + 4 <= count; x += 4) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + static_cast<std::size_t>(x) * 4));
        __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(over + x));
        const __m128i alpha = _mm_srli_epi32(o, 24);
        // Pixels without alpha add nothing.
        o = _mm_andnot_si128(_mm_cmpeq_epi32(alpha, zero), o);
        // 255 - alpha in every 16-bit lane of its pixel's four channels.
        const __m128i keep32 = _mm_sub_epi32(c255, alpha);
        const __m128i keep16 = _mm_packs_epi32(keep32, keep32);          // k0 k1 k2 k3 k0 k1 k2 k3
        const __m128i keepPairs = _mm_unpacklo_epi16(keep16, keep16);     // k0 k0 k1 k1 k2 k2 k3 k3
        const __m128i keepLow = _mm_unpacklo_epi32(keepPairs, keepPairs);   // k0 x4, k1 x4
        const __m128i keepHigh = _mm_unpackhi_epi32(keepPairs, keepPairs);  // k2 x4, k3 x4
        // Products reach 65025 and use all 16 bits as unsigned values, so the later shifts must be
        // logical, not arithmetic.
        __m128i low = _mm_mullo_epi16(_mm_unpacklo_epi8(f, zero), keepLow);
        __m128i high = _mm_mullo_epi16(_mm_unpackhi_epi8(f, zero), keepHigh);
        low = _mm_add_epi16(low, c127);
        high = _mm_add_epi16(high, c127);
        low = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(low, one), _mm_srli_epi16(low, 8)), 8);
        high = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(high, one), _mm_srli_epi16(high, 8)), 8);
        const __m128i kept = _mm_packus_epi16(low, high);
        const __m128i out = _mm_or_si128(_mm_adds_epu8(kept, o), opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + static_cast<std::size_t>(x) * 4), out);
    }
#endif
    for (; x < count; ++x)
        BlendPixel(frame + static_cast<std::size_t>(x) * 4, over[x], to + static_cast<std::size_t>(x) * 4);
}

void ComposeOverlay(const FrameChanges& frame, const OverlayImage& image, const PixelRect& place,
                    std::uint8_t* buffer, std::int32_t stride) {
    if (!Fits(frame, image, place)) return;
    const Window w = ImageWindow(image, place);
    for (int row = place.Y; row < place.Y + place.Height; ++row)
        ComposeSpan(frame, image, place, w, row, place.X, place.X + place.Width, buffer, stride);
}

// Blends again just where the runs cross the place; the rest of the buffer must already hold this
// same image there.
void ComposeOverlayOn(const FrameChanges& frame, const OverlayImage& image, const PixelRect& place,
                      std::span<const wayland::RowRun> runs, std::uint8_t* buffer, std::int32_t stride) {
    if (!Fits(frame, image, place)) return;
    const Window w = ImageWindow(image, place);
    // The runs are sorted by row: skip to the prompt's first row.
    auto it = std::lower_bound(runs.begin(), runs.end(), place.Y,
                               [](const wayland::RowRun& r, int y) { return r.Y < y; });
    for (; it != runs.end() && it->Y < place.Y + place.Height; ++it) {
        const int x0 = std::max(it->X0, place.X);
        // X1 is exclusive: a run from 100 to 900 against a place from 760 to 1160 leaves 760 to
        // 900.
        const int x1 = std::min(it->X1, place.X + place.Width);
        if (x0 < x1) ComposeSpan(frame, image, place, w, it->Y, x0, x1, buffer, stride);
    }
}

void OverlayTurns::Reset() {
    held_ = {};
    shown_ = {};
}

// The area the prompt itself alters, old place included so that a moved prompt's former spot is
// covered. Ask before Compose, which records the new prompt as shown and makes this return empty.
PixelRect OverlayTurns::Extra(std::uint64_t generation, const PixelRect& place) const {
    if (shown_.Any && shown_.Generation == generation && shown_.Place == place) return {};
    return Union(place, shown_.Any ? shown_.Place : PixelRect{});
}

// The runs in copied are where frame pixels have overwritten this buffer, prompt included. If the
// buffer holds the current prompt, blending those runs is enough; a buffer last composed at
// generation 5 gets the whole place redrawn at generation 6.
void OverlayTurns::Compose(int index, const FrameChanges& frame, const OverlayImage& image, std::uint64_t generation,
                           const PixelRect& place, const wayland::RowRuns& copied, std::uint8_t* buffer,
                           std::int32_t stride) {
    if (index < 0 || index >= kBuffers || buffer == nullptr) return;
    Held& held = held_[static_cast<std::size_t>(index)];
    if (held.Any && held.Generation == generation && held.Place == place) {
        ComposeOverlayOn(frame, image, place, copied.Runs(), buffer, stride);
    } else {
        // Where an older prompt stood outside the new one, the frame alone.
        if (held.Any && !held.Place.Empty() && !(held.Place == place)) {
            // This must precede the new prompt's drawing, since the two places may overlap. The
            // loops stop at the frame's edges in case the old place reaches beyond them.
            const PixelRect old = held.Place;
            for (int row = old.Y; row < old.Y + old.Height && row < frame.Height(); ++row) {
                const std::uint8_t* from = frame.Row(row);
                std::uint8_t* to = buffer + static_cast<std::size_t>(row) * stride;
                for (int x = old.X; x < old.X + old.Width && x < frame.Width(); ++x) {
                    std::memcpy(to + static_cast<std::size_t>(x) * 4, from + static_cast<std::size_t>(x) * 4, 3);
                    to[static_cast<std::size_t>(x) * 4 + 3] = 0xff;
                }
            }
        }
        ComposeOverlay(frame, image, place, buffer, stride);
    }
    held = Held{true, generation, place};
    shown_ = held;
}

}  // namespace flurvane::lock
