// Golden frames: a few small pictures kept in the tree (frames/*.png), each
// rendered again through every drawing path and compared pixel for pixel.
// A frame that differs is written next to the build with a picture of the
// difference, and the test names both files and the command that records the
// golden pictures anew (for a change that is meant to alter the frames).

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/random.h"
#include "render/rasterizer.h"
#include "render/rasterizer_fast.h"
#include "saver/offscreen_run.h"
#include "scenario_settings.h"
#include "settings/settings_store.h"

namespace flurvane {
namespace {

// A picture top line first, as RGB triples.
struct Picture {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::vector<std::uint8_t> Rgb;
};

bool ReadPng(const std::string& path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
    image.format = PNG_FORMAT_RGB;
    picture.Width = static_cast<std::int32_t>(image.width);
    picture.Height = static_cast<std::int32_t>(image.height);
    picture.Rgb.assign(PNG_IMAGE_SIZE(image), 0);
    const bool ok = png_image_finish_read(&image, nullptr, picture.Rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

bool WritePng(const std::string& path, const Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.Width);
    image.height = static_cast<png_uint_32>(picture.Height);
    image.format = PNG_FORMAT_RGB;
    const bool ok =
        png_image_write_to_file(&image, path.c_str(), 0, picture.Rgb.data(), picture.Width * 3, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// The surface's pixels top line first (memory rows run bottom-up).
Picture FromSurface(const Surface& s) {
    Picture picture{s.ScreenW, s.ScreenH, {}};
    picture.Rgb.reserve(static_cast<std::size_t>(s.ScreenW) * s.ScreenH * 3);
    for (std::int32_t line = 0; line < s.ScreenH; ++line) {
        const std::uint8_t* row = s.PixelBytes + static_cast<std::int64_t>(s.ScreenH - 1 - line) * s.RowBytes;
        for (std::int32_t x = 0; x < s.ScreenW; ++x) {
            picture.Rgb.push_back(row[4 * x + 2]);
            picture.Rgb.push_back(row[4 * x + 1]);
            picture.Rgb.push_back(row[4 * x]);
        }
    }
    return picture;
}

// Sparks on and across every edge and corner of a 64 x 48 surface, of
// several sizes, brightnesses and colours, some overlapping.
Picture EdgeSparks(const RasterRow& path) {
    constexpr std::int32_t w = 64, h = 48;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4, 0);
    Surface s;
    s.Attach(pixels.data(), w, h, 4 * w);
    struct Case {
        float size, x, y, bright, red, green, blue;
    } cases[] = {
        {11, 0.4f, 24, 550, 255, 40, 200},    {11, 63.6f, 24, 550, 40, 255, 200},
        {9, 32, 0.3f, 500, 255, 200, 0},      {9, 32, 47.5f, 500, 0, 200, 255},
        {13, -1.5f, -2.5f, 586, 255, 255, 0}, {13, 65, -2, 586, 0, 255, 255},
        {13, -2, 50, 586, 255, 0, 255},       {13, 66.2f, 49.7f, 586, 255, 255, 255},
        {5, 20.5f, 20.5f, 459, 255, 128, 0},  {7, 23, 22, 300, 30, 60, 255},
        {3, 44.25f, 30.75f, 40, 200, 200, 200}, {64, 40, 30, 200, 90, 10, 120},
    };
    for (const Case& c : cases) {
        SparkDisc spark;
        SetSparkShape(spark, c.size, h);
        spark.X = c.x;
        spark.Y = c.y;
        spark.Bright = c.bright;
        spark.Red = c.red;
        spark.Green = c.green;
        spark.Blue = c.blue;
        DrawSpark(path, s, spark);
    }
    return FromSurface(s);
}

// The saver at 160 x 120, as presented in a given frame.
Picture ShortRun(const RasterRow& path, const Settings& settings, std::int64_t frames) {
    Random random;
    OffscreenRun run(random, settings, 160, 120, 0.0325f, SaverRunOptions{.Raster = &path});
    run.RunFrames(frames);
    return Picture{run.Width(), run.Height(), run.TopDownRgb()};
}

// Where a frame that differs goes, and how the golden ones are recorded.
std::string OutPath(const std::string& name) { return std::string(FLURVANE_GOLDEN_OUT) + "/" + name; }
std::string GoldenPath(const std::string& name) { return std::string(FLURVANE_GOLDEN_DIR) + "/" + name + ".png"; }
bool Recording() {
    const char* value = std::getenv("FLURVANE_RECORD_GOLDEN");
    return value != nullptr && std::string(value) == "1";
}
std::string RecordCommand() {
    return std::string("FLURVANE_RECORD_GOLDEN=1 ctest --test-dir ") + FLURVANE_BUILD_DIR + " -R '^golden\\.'";
}

// The difference picture: matching pixels as a dim grey of the golden
// frame, differing ones bright red (green where only the golden frame has
// something lit there), so that a person sees where and what moved.
Picture Difference(const Picture& golden, const Picture& actual) {
    Picture diff{golden.Width, golden.Height, std::vector<std::uint8_t>(golden.Rgb.size(), 0)};
    for (std::size_t p = 0; p + 2 < golden.Rgb.size(); p += 3) {
        const bool same = golden.Rgb[p] == actual.Rgb[p] && golden.Rgb[p + 1] == actual.Rgb[p + 1] &&
                          golden.Rgb[p + 2] == actual.Rgb[p + 2];
        const int grey = (golden.Rgb[p] + golden.Rgb[p + 1] + golden.Rgb[p + 2]) / 12;
        if (same) {
            diff.Rgb[p] = diff.Rgb[p + 1] = diff.Rgb[p + 2] = static_cast<std::uint8_t>(grey);
        } else if (actual.Rgb[p] + actual.Rgb[p + 1] + actual.Rgb[p + 2] == 0) {
            diff.Rgb[p + 1] = 255;
        } else {
            diff.Rgb[p] = 255;
        }
    }
    return diff;
}

// Compares the frame with the golden picture `name`; in recording mode the
// reference path's frame becomes the golden picture.
void ExpectGolden(const std::string& name, const RasterRow& path, const Picture& actual) {
    const std::string golden = GoldenPath(name);
    if (Recording()) {
        if (&path != &ReferenceRaster()) return;
        ASSERT_TRUE(WritePng(golden, actual)) << "cannot write " << golden;
        std::printf("recorded %s\n", golden.c_str());
        return;
    }
    Picture expected;
    ASSERT_TRUE(ReadPng(golden, expected)) << "cannot read " << golden << "; to record it: " << RecordCommand();
    const bool sameSize = expected.Width == actual.Width && expected.Height == actual.Height;
    if (sameSize && expected.Rgb == actual.Rgb) return;

    std::ostringstream what;
    what << name << " via " << path.Name << " differs from " << golden << ":\n";
    if (!sameSize) {
        what << "  size " << actual.Width << "x" << actual.Height << ", golden " << expected.Width << "x"
             << expected.Height << "\n";
    } else {
        std::int64_t count = 0, first = -1;
        for (std::size_t p = 0; p < expected.Rgb.size(); p += 3) {
            if (expected.Rgb[p] != actual.Rgb[p] || expected.Rgb[p + 1] != actual.Rgb[p + 1] ||
                expected.Rgb[p + 2] != actual.Rgb[p + 2]) {
                if (first < 0) first = static_cast<std::int64_t>(p / 3);
                ++count;
            }
        }
        const auto at = static_cast<std::size_t>(first) * 3;
        what << "  " << count << " pixels differ; the first at x " << first % actual.Width << ", y "
             << first / actual.Width << " (from the top): RGB " << int(actual.Rgb[at]) << "," << int(actual.Rgb[at + 1])
             << "," << int(actual.Rgb[at + 2]) << ", golden " << int(expected.Rgb[at]) << ","
             << int(expected.Rgb[at + 1]) << "," << int(expected.Rgb[at + 2]) << "\n";
    }
    std::filesystem::create_directories(FLURVANE_GOLDEN_OUT);
    const std::string stem = OutPath(name + "." + path.Name);
    if (WritePng(stem + ".actual.png", actual)) what << "  actual frame:     " << stem << ".actual.png\n";
    if (sameSize && WritePng(stem + ".diff.png", Difference(expected, actual)))
        what << "  difference:       " << stem << ".diff.png (red: differs, green: lit only in the golden frame)\n";
    what << "  if the change is meant, record the golden frames anew:\n    " << RecordCommand();
    ADD_FAILURE() << what.str();
}

std::vector<const RasterRow*> Paths() {
    std::vector<const RasterRow*> paths;
    for (const RasterRow& row : RasterRows())
        if (row.Available()) paths.push_back(&row);
    return paths;
}

TEST(GoldenFrames, SparksOnTheEdges) {
    for (const RasterRow* path : Paths()) ExpectGolden("edge-sparks-64x48", *path, EdgeSparks(*path));
}

TEST(GoldenFrames, ShortRunDefaultSettings) {
    for (const RasterRow* path : Paths())
        ExpectGolden("run-160x120-default-f200", *path, ShortRun(*path, DefaultSettings(), 200));
}

TEST(GoldenFrames, ShortRunHeavySettings) {
    for (const RasterRow* path : Paths())
        ExpectGolden("run-160x120-heavy-f300", *path, ShortRun(*path, HeavySettings(), 300));
}

}  // namespace
}  // namespace flurvane
