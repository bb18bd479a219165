/*
 * Runs the saver into a block of memory instead of a window and makes preview pictures from the
 * result. OffscreenRun attaches its pixels to the driver and starts it, RunFrames advances it, and
 * TopDownRgb copies the last frame out. A preview is drawn at about the pixel count of a full
 * screen and then shrunk by area averaging to the size asked for. An empty byte vector stands for
 * "no picture" throughout the preview functions.
 */
#include "saver/offscreen_run.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "settings/settings_store.h"

namespace flurvane {

// This form draws into its own zeroed buffer. pixels_ is a view of ownPixels_, and members are
// initialised in declaration order, so ownPixels_ must stay declared before pixels_.
OffscreenRun::OffscreenRun(Random& random, const Settings& settings, std::int32_t width,
                           std::int32_t height, float timeStep, const SaverRunOptions& options)
    : width_(width),
      height_(height),
      ownPixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0),
      pixels_(ownPixels_),
      run_(random) {
    Start(settings, timeStep, options);
}

// This form draws into the caller's buffer, which must hold at least width * height * 4 bytes, as
// first() requires, and must outlive the run because only a view of it is kept.
OffscreenRun::OffscreenRun(Random& random, const Settings& settings, std::int32_t width,
                           std::int32_t height, float timeStep, std::span<std::uint8_t> pixels,
                           const SaverRunOptions& options)
    : width_(width),
      height_(height),
      pixels_(pixels.first(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)),
      run_(random) {
    Start(settings, timeStep, options);
}

void OffscreenRun::Start(const Settings& settings, float timeStep, const SaverRunOptions& options) {
    run_.Resize(pixels_.data(), width_, height_, width_ * 4);
    // The step goes straight to DeriveLags and not through LimitTimeStep, so the caller has to
    // pass one that is already usable.
    run_.Start(settings, DeriveLags(timeStep), options);
}

void OffscreenRun::RunFrames(std::int64_t frames) {
    // Each frame erases the one before it first; the last stays as drawn.
    for (std::int64_t n = 1; n <= frames; ++n) run_.DrawFrame();
}

std::vector<std::uint8_t> OffscreenRun::TopDownRgb() const {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width_) * height_ * 3);
    std::size_t out = 0;
    for (std::int32_t line = 0; line < height_; ++line) {
        const std::uint8_t* row = pixels_.data() + BottomUpRowOffset(height_, width_ * 4, line);
        for (std::int32_t x = 0; x < width_; ++x) {
            // The surface stores B, G, R, X, so the colour bytes are taken in reverse and the
            // fourth is dropped.
            rgb[out++] = row[4 * x + 2];
            rgb[out++] = row[4 * x + 1];
            rgb[out++] = row[4 * x + 0];
        }
    }
    return rgb;
}

// Width times height stays near kScreenPixels while the ratio follows the area: 160 x 100 has
// aspect 1.6 and gives 1280 x 800. The clamp keeps a thin strip from producing an extreme size:
// 1000 x 100 is treated as 4:1 and gives 2024 x 506. The height must not be zero.
StillSize PreviewRenderSize(std::int32_t width, std::int32_t height) {
    constexpr double kScreenPixels = 1280.0 * 800.0;
    const double aspect = std::clamp(static_cast<double>(width) / static_cast<double>(height), 0.25, 4.0);
    const auto w = static_cast<std::int32_t>(std::lround(std::sqrt(kScreenPixels * aspect)));
    const auto h = static_cast<std::int32_t>(std::lround(std::sqrt(kScreenPixels / aspect)));
    return {w, h};
}

namespace {

// The weights of one direction of the area average: output pixel o covers
// the source interval [o * source, (o + 1) * source) in units where a source
// pixel is `target` units long; each source pixel counts by its overlap.
struct Tap {
    std::int32_t Source;
    std::int64_t Weight;
};
std::vector<std::vector<Tap>> AreaTaps(std::int32_t source, std::int32_t target) {
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(target));
    for (std::int32_t o = 0; o < target; ++o) {
        // Each direction decides this for itself, so one call may enlarge across and average down.
        // The single weight of 1 leaves the divisor of the other direction unchanged.
        if (target > source) {  // enlarging: the nearest source pixel
            taps[static_cast<std::size_t>(o)].push_back({NearestSource(o, source, target), 1});
            continue;
        }
        // Shrinking 5 pixels to 2, output 0 covers [0, 5) and takes sources 0, 1, 2 with weights
        // 2, 2, 1; output 1 covers [5, 10) and takes 2, 3, 4 with weights 1, 2, 2. Source 2 is
        // shared, and each set of weights adds up to the source size, 5.
        const std::int64_t begin = static_cast<std::int64_t>(o) * source, end = begin + source;
        for (std::int64_t s = begin / target; s * target < end; ++s) {
            const std::int64_t overlap = std::min(end, (s + 1) * target) - std::max(begin, s * target);
            if (overlap > 0) taps[static_cast<std::size_t>(o)].push_back({static_cast<std::int32_t>(s), overlap});
        }
    }
    return taps;
}

}  // namespace

// Averages in two passes, across and then down, so a pixel costs the sum of its two tap counts
// instead of their product. The sums stay whole numbers until the final division, so rounding
// happens once. Sizes below 1 or too short an input give an empty result.
std::vector<std::uint8_t> AreaAverageRgb(const std::vector<std::uint8_t>& rgb, std::int32_t sourceWidth,
                                         std::int32_t sourceHeight, std::int32_t width, std::int32_t height) {
    if (width < 1 || height < 1 || sourceWidth < 1 || sourceHeight < 1 ||
        rgb.size() < static_cast<std::size_t>(sourceWidth) * static_cast<std::size_t>(sourceHeight) * 3)
        return {};
    const auto across = AreaTaps(sourceWidth, width);
    const auto down = AreaTaps(sourceHeight, height);
    auto total = [](const std::vector<Tap>& taps) {
        std::int64_t sum = 0;
        for (const Tap& t : taps) sum += t.Weight;
        return sum;
    };
    // Across first, unnormalised: each value is a sum of weight * byte.
    std::vector<std::int64_t> rows(static_cast<std::size_t>(width) * static_cast<std::size_t>(sourceHeight) * 3, 0);
    for (std::int32_t y = 0; y < sourceHeight; ++y) {
        const std::uint8_t* in = rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(sourceWidth) * 3;
        std::int64_t* out = rows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
        for (std::int32_t x = 0; x < width; ++x)
            for (const Tap& t : across[static_cast<std::size_t>(x)])
                for (int c = 0; c < 3; ++c)
                    out[3 * x + c] += t.Weight * in[3 * static_cast<std::size_t>(t.Source) + static_cast<std::size_t>(c)];
    }
    std::vector<std::uint8_t> result(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::vector<Tap>& taps = down[static_cast<std::size_t>(y)];
        for (std::int32_t x = 0; x < width; ++x) {
            // The product of both weight sums undoes the scaling of both passes: 5 to 2 across and
            // 4 to 2 down give 5 * 4 = 20.
            const std::int64_t divisor = total(across[static_cast<std::size_t>(x)]) * total(taps);
            for (int c = 0; c < 3; ++c) {
                std::int64_t sum = 0;
                for (const Tap& t : taps)
                    sum += t.Weight * rows[(static_cast<std::size_t>(t.Source) * static_cast<std::size_t>(width) +
                                            static_cast<std::size_t>(x)) * 3 + static_cast<std::size_t>(c)];
                // Rounds to nearest with halves going up: sum 50 over divisor 20 is 2.5, and (100
                // + 20) / 40 gives 3. A weighted mean of bytes cannot exceed 255, so the cast
                // loses nothing.
                result[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3 +
                       static_cast<std::size_t>(c)] = static_cast<std::uint8_t>((2 * sum + divisor) / (2 * divisor));
            }
        }
    }
    return result;
}

PreviewMiniature RenderPreviewMiniature(std::int32_t width, std::int32_t height) {
    if (width < 1 || height < 1) return {};
    const StillSize size = PreviewRenderSize(width, height);
    PreviewMiniature miniature;
    // The miniature is never larger than the rendered frame in either direction. An area of 3000 x
    // 100 renders at 2024 x 506 and yields 2024 x 100.
    miniature.Width = std::min(width, size.Width);
    miniature.Height = std::min(height, size.Height);
    // A few megabytes at most, whatever the area; a system that cannot give
    // them gets no picture, and the preview stays black.
    try {
        Random random;
        OffscreenRun run(random, DefaultSettings(), size.Width, size.Height, kPreviewTimeStep);
        run.RunFrames(kPreviewFrame);
        miniature.Rgb = size.Width == miniature.Width && size.Height == miniature.Height
                            ? run.TopDownRgb()
                            : AreaAverageRgb(run.TopDownRgb(), size.Width, size.Height, miniature.Width,
                                             miniature.Height);
    } catch (const std::bad_alloc&) {
        // Width and Height keep their values here, so callers must test Rgb to learn whether there
        // is a picture.
        miniature.Rgb.clear();
    }
    return miniature;
}

std::vector<std::uint8_t> RenderPreviewStill(std::int32_t width, std::int32_t height) {
    const PreviewMiniature miniature = RenderPreviewMiniature(width, height);
    if (miniature.Rgb.empty()) return {};
    if (miniature.Width == width && miniature.Height == height) return miniature.Rgb;
    try {
        // Reached when the area exceeds the rendered size in some direction; that direction is
        // enlarged by nearest pixel. Unlike the miniature, this result grows with the requested
        // area, so running out of memory is handled here too.
        return AreaAverageRgb(miniature.Rgb, miniature.Width, miniature.Height, width, height);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace flurvane
