#pragma once
// Running the real saver core without a window: a surface of a given size, a
// fixed time step and no calibration, frame after frame. Used by the
// offscreen renderer and by both previews, which show a still frame.

#include <cstdint>
#include <span>
#include <vector>

#include "base/random.h"
#include "saver/saver_run.h"
#include "saver/saver_state.h"
#include "settings/settings.h"

namespace flurvane {

class OffscreenRun {
public:
    // Starts the saver as a saver window does, through the driver, with
    // `timeStep` in place of the calibration: no benchmark runs and no
    // random draws for it, so the first draw of `random` is the base hue.
    // The options choose the drawing path (no pacer: frames run at once).
    OffscreenRun(Random& random, const Settings& settings, std::int32_t width, std::int32_t height,
                 float timeStep, const SaverRunOptions& options = {});
    // The same on memory the caller owns: `pixels` holds at least
    // width * height * 4 zero bytes and outlives the run (hosts hand in
    // memory the system backs with large pages).
    OffscreenRun(Random& random, const Settings& settings, std::int32_t width, std::int32_t height,
                 float timeStep, std::span<std::uint8_t> pixels, const SaverRunOptions& options = {});

    // One frame: chain, sparks and span change. The surface then holds the
    // frame as presented; Erase() blacks it out for the next one.
    void Frame() { run_.DrawFrame(); }
    void Erase() { run_.EraseFrame(); }

    // Runs `frames` frames and leaves the surface as presented in the last
    // one (before its erase). Zero frames leave it black.
    void RunFrames(std::int64_t frames);

    std::span<const std::uint8_t> Pixels() const { return pixels_; }
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    const RasterRow& Raster() const { return run_.Raster(); }
    SaverState& State() { return run_.State(); }

    // The pixels top line first, as RGB triples (for PNG files and previews).
    std::vector<std::uint8_t> TopDownRgb() const;

private:
    void Start(const Settings& settings, float timeStep, const SaverRunOptions& options);

    std::int32_t width_;
    std::int32_t height_;
    std::vector<std::uint8_t> ownPixels_;  // empty when the caller owns the memory
    std::span<std::uint8_t> pixels_;
    SaverRun run_;
};

// The still frame the previews show: the saver with default settings and
// time step 0.0325, as presented in frame 600 from a fresh random source,
// rendered at a screen-like size (PreviewRenderSize) and scaled to width x
// height (AreaAverageRgb: down by area averaging, up by repeating pixels),
// so that it looks like the running saver in miniature. Returned top line
// first as RGB triples; empty for a size below 1 by 1, and when the memory
// for it cannot be had (the caller then shows black). The usual preview area
// is 152 by 112 pixels.
inline constexpr std::int32_t kPreviewWidth = 152;
inline constexpr std::int32_t kPreviewHeight = 112;
inline constexpr std::int64_t kPreviewFrame = 600;
inline constexpr float kPreviewTimeStep = 0.0325f;
std::vector<std::uint8_t> RenderPreviewStill(std::int32_t width = kPreviewWidth,
                                             std::int32_t height = kPreviewHeight);

// The size the still is rendered at for a width x height area: about as many
// pixels as a 1280 by 800 screen, in the area's proportions (kept between
// 1:4 and 4:1), whatever the area's size. A still is a miniature: an area
// larger than that in a direction gets the still's pixels repeated there.
struct StillSize {
    std::int32_t Width;
    std::int32_t Height;
};
StillSize PreviewRenderSize(std::int32_t width, std::int32_t height);

// RenderPreviewStill before it is enlarged: scaled down to the area in each
// direction where the area is smaller than the render, and left at the
// render's size in a direction where it is larger. A host enlarges that into
// its own memory (NearestSource), so that an area of any size needs no
// picture of its size but its own; RenderPreviewStill is exactly this
// enlarged. Empty `Rgb` for a size below 1 by 1 or when memory fails.
struct PreviewMiniature {
    std::vector<std::uint8_t> Rgb;  // top line first, Width x Height RGB triples
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};
PreviewMiniature RenderPreviewMiniature(std::int32_t width, std::int32_t height);

// The source pixel that output pixel `o` of `target` repeats when a picture
// of `source` pixels is enlarged (target > source): the nearest one.
inline std::int32_t NearestSource(std::int32_t o, std::int32_t source, std::int32_t target) {
    return static_cast<std::int32_t>((static_cast<std::int64_t>(o) * source + source / 2) / target);
}

// Scales a top-down RGB picture down to width x height: every output pixel
// is the mean of the source area it covers, partly covered source pixels
// counting by the part they cover, rounded half up. Exact integer
// arithmetic, the same bytes on every platform. A target larger than the
// source in a direction repeats source pixels (nearest) in that direction.
std::vector<std::uint8_t> AreaAverageRgb(const std::vector<std::uint8_t>& rgb, std::int32_t sourceWidth,
                                         std::int32_t sourceHeight, std::int32_t width, std::int32_t height);

}  // namespace flurvane
