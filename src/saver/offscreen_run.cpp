#include "saver/offscreen_run.h"

#include "settings/settings_store.h"

namespace flurvane {

OffscreenRun::OffscreenRun(Random& random, const Settings& settings, std::int32_t width,
                           std::int32_t height, float timeStep, const SaverRunOptions& options)
    : width_(width),
      height_(height),
      ownPixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0),
      pixels_(ownPixels_),
      run_(random) {
    Start(settings, timeStep, options);
}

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
        const std::uint8_t* row =
            pixels_.data() + static_cast<std::size_t>(height_ - 1 - line) * width_ * 4;
        for (std::int32_t x = 0; x < width_; ++x) {
            rgb[out++] = row[4 * x + 2];
            rgb[out++] = row[4 * x + 1];
            rgb[out++] = row[4 * x + 0];
        }
    }
    return rgb;
}

std::vector<std::uint8_t> RenderPreviewStill() {
    Random random;
    OffscreenRun run(random, DefaultSettings(), kPreviewWidth, kPreviewHeight, 0.0325f);
    run.RunFrames(600);
    return run.TopDownRgb();
}

}  // namespace flurvane
