// flurvane-render: runs the saver core without a window and writes the frame
// as presented in the last frame, as raw pixel memory or as a PNG picture.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#ifdef FLURVANE_HAVE_PNG
#include <png.h>
#endif

#include "base/random.h"
#include "render/rasterizer_fast.h"
#include "saver/offscreen_run.h"
#include "settings/settings_store.h"

namespace {

constexpr const char* kUsage =
    "usage: flurvane-render --size WxH --time-step T --frames N [--settings FILE]\n"
    "                       (--raw FILE | --png FILE)\n"
    "\n"
    "Runs the saver offscreen on a WxH surface with the fixed time step T and\n"
    "writes the frame as presented in frame N.\n"
    "  --settings FILE  load the settings from this INI file (default: defaults)\n"
    "  --raw FILE       the pixel memory exactly: bottom line first, B G R X\n"
    "  --png FILE       the picture as seen, top line first\n"
    "  --reference-raster\n"
    "                   draw with the per-pixel reference rasterizer (also\n"
    "                   FLURVANE_REFERENCE_RASTER=1 in the environment)\n"
    "  --raster NAME    draw with this path: reference, portable, avx2 or avx512\n"
    "                   (default: the fastest this processor runs)\n";

// The settings file is only read here, never written.
class ReadOnlyFiles final : public flurvane::SettingsFileSystem {
public:
    flurvane::FileReadResult ReadWhole(const std::string& path, std::string& bytes) override {
        return flurvane::ReadWholeFileStd(path, bytes);
    }
    bool ReplaceWhole(const std::string&, std::string_view) override { return false; }
    bool CanCreateFileIn(const std::string&) override { return false; }
};

int Fail(const std::string& message) {
    std::fprintf(stderr, "flurvane-render: %s\n", message.c_str());
    return 2;
}

bool ParseSize(const std::string& text, int& w, int& h) {
    const auto x = text.find('x');
    if (x == std::string::npos) return false;
    char* end = nullptr;
    errno = 0;
    const long lw = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() + x || errno != 0) return false;
    const char* hs = text.c_str() + x + 1;
    const long lh = std::strtol(hs, &end, 10);
    if (*hs == '\0' || *end != '\0' || errno != 0) return false;
    if (lw <= 0 || lh <= 0 || lw > 16384 || lh > 16384) return false;
    w = static_cast<int>(lw);
    h = static_cast<int>(lh);
    return true;
}

bool WriteRaw(const std::string& path, std::span<const std::uint8_t> pixels) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    return static_cast<bool>(out);
}

#ifdef FLURVANE_HAVE_PNG
bool WritePng(const std::string& path, int w, int h, const std::vector<std::uint8_t>& rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), w * 3, nullptr);
    png_image_free(&image);
    return ok != 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    int width = 0, height = 0;
    bool haveSize = false, haveStep = false, haveFrames = false;
    double stepValue = 0;
    long long frames = 0;
    std::string settingsPath, rawPath, pngPath;
    bool haveSettings = false;
    flurvane::RasterPath raster = flurvane::BestRasterPath();
    if (const char* env = std::getenv("FLURVANE_REFERENCE_RASTER"); env != nullptr && std::strcmp(env, "1") == 0)
        raster = flurvane::RasterPath::Reference;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--reference-raster") {
            raster = flurvane::RasterPath::Reference;
            continue;
        }
        if (i + 1 >= argc) return Fail("missing value after " + arg);
        const std::string value = argv[++i];
        if (arg == "--size") {
            if (!ParseSize(value, width, height))
                return Fail("bad size '" + value + "' (want WxH, each 1 to 16384)");
            haveSize = true;
        } else if (arg == "--time-step") {
            char* end = nullptr;
            stepValue = std::strtod(value.c_str(), &end);
            const float step = static_cast<float>(stepValue);
            if (value.empty() || *end != '\0' || !(step >= 0.0001f && step <= 10.0f))
                return Fail("bad time step '" + value + "' (want 0.0001 to 10)");
            haveStep = true;
        } else if (arg == "--frames") {
            char* end = nullptr;
            errno = 0;
            frames = std::strtoll(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || errno != 0 || frames < 0)
                return Fail("bad frame count '" + value + "' (want 0 or more)");
            haveFrames = true;
        } else if (arg == "--settings") {
            settingsPath = value;
            haveSettings = true;
        } else if (arg == "--raster") {
            bool known = false;
            for (auto path : flurvane::kRasterPaths) {
                if (value == flurvane::RasterPathName(path)) {
                    raster = path;
                    known = true;
                }
            }
            if (!known) return Fail("bad raster path '" + value + "' (want reference, portable, avx2 or avx512)");
            if (!flurvane::RasterPathAvailable(raster))
                return Fail("this processor cannot run the " + value + " path");
        } else if (arg == "--raw") {
            rawPath = value;
        } else if (arg == "--png") {
            pngPath = value;
        } else {
            return Fail("unknown option " + arg);
        }
    }
    if (!haveSize || !haveStep || !haveFrames) return Fail("--size, --time-step and --frames are required");
    if (rawPath.empty() == pngPath.empty()) return Fail("give exactly one of --raw FILE and --png FILE");
#ifndef FLURVANE_HAVE_PNG
    if (!pngPath.empty()) return Fail("this build has no PNG support; use --raw");
#endif

    // With a file the settings start at zero, as in the saver's process, so
    // a value that does not convert leaves 0 there too, not the default.
    flurvane::Settings settings = haveSettings ? flurvane::Settings{} : flurvane::DefaultSettings();
    if (haveSettings) {
        ReadOnlyFiles files;
        std::string bytes;
        if (files.ReadWhole(settingsPath, bytes) != flurvane::FileReadResult::Read)
            return Fail("cannot read settings file " + settingsPath);
        flurvane::LoadSettings(settings, files, settingsPath);
    }

    flurvane::Random random;
    flurvane::OffscreenRun run(random, settings, width, height, static_cast<float>(stepValue));
    run.State().Raster = raster;
    run.RunFrames(frames);

    if (!rawPath.empty()) {
        if (!WriteRaw(rawPath, run.Pixels())) return Fail("cannot write " + rawPath);
    } else {
#ifdef FLURVANE_HAVE_PNG
        if (!WritePng(pngPath, width, height, run.TopDownRgb())) return Fail("cannot write " + pngPath);
#endif
    }
    return 0;
}
