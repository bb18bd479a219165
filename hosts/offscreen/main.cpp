// flurvane-render: runs the saver core without a window and writes the frame
// as presented in the last frame, or every Kth frame into a folder, as raw
// pixel memory or as PNG pictures.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#ifdef FLURVANE_HAVE_PNG
#include <png.h>
#endif

#include "base/random.h"
#include "output_file.h"
#include "render/rasterizer_fast.h"
#include "saver/offscreen_run.h"
#include "settings/settings_store.h"

#ifdef _WIN32
#include "win32_files.h"
using HostFiles = flurvane::win32::Win32SettingsFileSystem;
#else
#include "posix_file_system.h"
using HostFiles = flurvane::PosixFileSystem;
#endif

namespace {

constexpr const char* kUsage =
    "usage: flurvane-render --size WxH --time-step T --frames N [--settings FILE]\n"
    "                       (--raw FILE | --png FILE)\n"
    "       flurvane-render --size WxH --time-step T --frames N [--settings FILE]\n"
    "                       (--raw-frames DIR | --png-frames DIR) [--every K] [--first F]\n"
    "\n"
    "Runs the saver offscreen on a WxH surface with the fixed time step T and\n"
    "writes the frame as presented in frame N; or, in one run, the frames F,\n"
    "F+K, F+2K ... up to N into the existing folder DIR, each as its own file\n"
    "frame-<number>.png or .raw (the frame's number, zero-padded to four digits\n"
    "or to the digits of N).\n"
    "Numbers are plain decimal: W, H (1 to 16384), N and F (0 or more) and K\n"
    "(1 or more) digits only, T (0.0001 to 10, compared exactly as written)\n"
    "digits with an optional '.' fraction; no sign, blank, exponent or base prefix.\n"
    "  --help, -h       this text\n"
    "  --version        the version\n"
    "  --settings FILE  load the settings from this INI file (default: defaults)\n"
    "  --stream S       draw random stream S, as the saver's S+1st monitor does\n"
    "                   (0 to 65535; default 0, the first monitor's)\n"
    "  --raw FILE       the pixel memory exactly: bottom line first, B G R X\n"
    "  --png FILE       the picture as seen, top line first\n"
    "  --raw-frames DIR, --png-frames DIR\n"
    "                   the same for every Kth frame, into DIR\n"
    "  --every K        with a folder: every Kth frame (default 1)\n"
    "  --first F        with a folder: the first frame written (default K)\n"
    "  --reference-raster\n"
    "                   draw with the per-pixel reference rasterizer\n"
    "  --raster NAME    draw with this path: avx512, avx2, neon, portable or\n"
    "                   reference (default: FLURVANE_RASTER=NAME in the\n"
    "                   environment, else the reference when\n"
    "                   FLURVANE_REFERENCE_RASTER=1, else the fastest path\n"
    "                   this processor runs)\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "flurvane-render: %s\n", message.c_str());
    return 2;
}

// Every number on the command line is plain decimal: digits only, and for
// the time step an optional fraction. No sign, blank, base prefix or exponent.
bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whole digits to a number of at most `maximum`.
bool ParseWhole(std::string_view text, long long maximum, long long& value) {
    if (!AllDigits(text)) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value <= maximum;
}

bool ParseSize(std::string_view text, int& w, int& h) {
    const auto x = text.find('x');
    if (x == std::string_view::npos) return false;
    long long lw = 0, lh = 0;
    if (!ParseWhole(text.substr(0, x), 16384, lw) || !ParseWhole(text.substr(x + 1), 16384, lh)) return false;
    if (lw < 1 || lh < 1) return false;
    w = static_cast<int>(lw);
    h = static_cast<int>(lh);
    return true;
}

// "D", "D.", ".D" or "D.D" with D one or more digits, from 0.0001 to 10
// inclusive. The range is decided on the digits themselves, so 10.0000001
// is refused although it reads as the same double as 10.
bool ParseTimeStep(std::string_view text, double& value) {
    const auto dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if (whole.empty() && fraction.empty()) return false;
    if ((!whole.empty() && !AllDigits(whole)) || (!fraction.empty() && !AllDigits(fraction))) return false;
    while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    const bool aboveTen =
        whole.size() > 2 || (whole.size() == 2 && (whole > "10" || (whole == "10" && !fraction.empty())));
    std::string firstFour(fraction.substr(0, 4));
    firstFour.resize(4, '0');
    const bool belowMinimum = whole.empty() && firstFour == "0000";
    if (aboveTen || belowMinimum) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    return error == std::errc() && end == text.data() + text.size();
}

#ifdef FLURVANE_HAVE_PNG
// The picture as PNG bytes in memory; the library never sees the output
// path, so it cannot remove what stands there when writing fails.
bool EncodePng(int w, int h, const std::vector<std::uint8_t>& rgb, std::vector<unsigned char>& png) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    bool ok = png_image_write_get_memory_size(image, size, 0, rgb.data(), w * 3, nullptr) != 0;
    if (ok) {
        png.resize(size);
        ok = png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), w * 3, nullptr) != 0;
        png.resize(size);
    }
    png_image_free(&image);
    return ok;
}
#endif

// What the command line asks for.
struct Request {
    int Width = 0, Height = 0;
    double Step = 0;
    long long Frames = 0;
    std::string SettingsPath;
    bool HaveSettings = false;
    // The output: one file, or a folder of frames; PNG or raw.
    std::string Output;
    bool Png = false;
    bool Folder = false;
    long long Every = 1;
    std::optional<long long> First;
    std::uint32_t Stream = 0;  // the random stream (Random::Stream)
    // A path named here wins; otherwise the driver reads the environment.
    flurvane::SaverRunOptions Options;
};

// The options followed by a value.
bool TakesValue(const std::string& arg) {
    for (const char* option : {"--size", "--time-step", "--frames", "--every", "--first", "--settings", "--stream", "--raster",
                               "--raw", "--png", "--raw-frames", "--png-frames"})
        if (arg == option) return true;
    return false;
}

// Reads the command line into `request`. Nothing to go on, else the exit
// status (0 after --help, 2 after a message on stderr).
std::optional<int> ParseArguments(int argc, char** argv, Request& request) {
    bool haveSize = false, haveStep = false, haveFrames = false, haveEvery = false;
    std::string outputOption;  // the output's kind; the same option again names another path
    bool mixedOutputs = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("flurvane-render %s\n", FLURVANE_VERSION);
            return 0;
        }
        if (arg == "--reference-raster") {
            request.Options.Raster = &flurvane::ReferenceRaster();
            continue;
        }
        if (!TakesValue(arg)) return Fail("unknown option " + arg + " (try --help)");
        if (i + 1 >= argc) return Fail("missing value after " + arg);
        const std::string value = argv[++i];
        long long number = 0;
        if (arg == "--size") {
            if (!ParseSize(value, request.Width, request.Height))
                return Fail("bad size '" + value + "' (want WxH, each 1 to 16384)");
            haveSize = true;
        } else if (arg == "--time-step") {
            if (!ParseTimeStep(value, request.Step)) return Fail("bad time step '" + value + "' (want 0.0001 to 10)");
            haveStep = true;
        } else if (arg == "--frames") {
            if (!ParseWhole(value, std::numeric_limits<long long>::max(), request.Frames))
                return Fail("bad frame count '" + value + "' (want 0 or more)");
            haveFrames = true;
        } else if (arg == "--every") {
            if (!ParseWhole(value, std::numeric_limits<long long>::max(), number) || number < 1)
                return Fail("bad frame interval '" + value + "' (want 1 or more)");
            request.Every = number;
            haveEvery = true;
        } else if (arg == "--first") {
            if (!ParseWhole(value, std::numeric_limits<long long>::max(), number))
                return Fail("bad first frame '" + value + "' (want 0 or more)");
            request.First = number;
        } else if (arg == "--stream") {
            if (!ParseWhole(value, 65535, number)) return Fail("bad stream '" + value + "' (want 0 to 65535)");
            request.Stream = static_cast<std::uint32_t>(number);
        } else if (arg == "--settings") {
            request.SettingsPath = value;
            request.HaveSettings = true;
        } else if (arg == "--raster") {
            request.Options.Raster = flurvane::RasterNamed(value);
            if (request.Options.Raster == nullptr)
                return Fail("bad raster path '" + value + "' (want one of " + flurvane::RasterNames() + ")");
            if (!request.Options.Raster->Available())
                return Fail("this processor cannot run the " + value + " path");
        } else if (arg == "--raw" || arg == "--png" || arg == "--raw-frames" || arg == "--png-frames") {
            mixedOutputs = mixedOutputs || (!outputOption.empty() && outputOption != arg);
            outputOption = arg;
            request.Output = value;
            request.Png = arg.starts_with("--png");
            request.Folder = arg.ends_with("-frames");
        }
    }
    if (!haveSize || !haveStep || !haveFrames) return Fail("--size, --time-step and --frames are required");
    if (mixedOutputs || request.Output.empty())
        return Fail("give exactly one of --raw FILE, --png FILE, --raw-frames DIR and --png-frames DIR");
    if (!request.Folder && (haveEvery || request.First))
        return Fail("--every and --first need --raw-frames DIR or --png-frames DIR");
    if (request.Folder && request.First.value_or(request.Every) > request.Frames)
        return Fail("no frame to write: the first frame " + std::to_string(request.First.value_or(request.Every)) +
                    " is past frame " + std::to_string(request.Frames));
#ifndef FLURVANE_HAVE_PNG
    if (request.Png) return Fail("this build has no PNG support; use --raw");
#endif
    return std::nullopt;
}

// The frame's file in a folder: "frame-" and the number, zero-padded to four
// digits or to the digits of the last frame, so the names sort in order.
std::string FrameFileName(const Request& request, long long frame) {
    const std::size_t width = std::max<std::size_t>(4, std::to_string(request.Frames).size());
    std::string number = std::to_string(frame);
    number.insert(0, width - number.size(), '0');
    return request.Output + "/frame-" + number + (request.Png ? ".png" : ".raw");
}

// Writes the surface as it stands to `path`; 0, or 2 after the message.
int WriteFrame(const flurvane::OffscreenRun& run, const Request& request, const std::string& path) {
    std::string reason;
    if (!request.Png) {
        if (!flurvane::render::WriteOutputFile(path, run.Pixels(), reason))
            return Fail("cannot write " + path + ": " + reason);
        return 0;
    }
#ifdef FLURVANE_HAVE_PNG
    std::vector<unsigned char> png;
    if (!EncodePng(run.Width(), run.Height(), run.TopDownRgb(), png)) return Fail("cannot encode the PNG picture");
    if (!flurvane::render::WriteOutputFile(path, png, reason)) return Fail("cannot write " + path + ": " + reason);
#endif
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Request request;
    if (const std::optional<int> status = ParseArguments(argc, argv, request)) return *status;
    // Without --raster the environment names the path; a name passed over
    // is said once, and the fastest path draws.
    if (request.Options.Raster == nullptr) {
        const flurvane::RasterChoice raster = flurvane::RasterFromEnvironment(flurvane::ProcessEnvironment());
        if (!raster.Complaint.empty()) std::fprintf(stderr, "flurvane-render: %s\n", raster.Complaint.c_str());
        request.Options.Raster = raster.Row;
    }

    // With a file the settings start at zero, as in the saver's process, so
    // a value that does not convert leaves 0 there too, not the default.
    flurvane::Settings settings = request.HaveSettings ? flurvane::Settings{} : flurvane::DefaultSettings();
    if (request.HaveSettings) {
        // One read: a file that changes meanwhile (a FIFO, say) is not read
        // twice, and the text loaded is the text that was checked.
        HostFiles files;
        std::string bytes;
        if (files.ReadWhole(request.SettingsPath, bytes) != flurvane::FileReadResult::Read) {
            const std::string reason = files.FailureReason();
            return Fail("cannot read settings file " + request.SettingsPath + (reason.empty() ? "" : ": " + reason));
        }
        flurvane::LoadSettingsFromText(settings, bytes);
    }

    flurvane::Random random = flurvane::Random::Stream(request.Stream);
    flurvane::OffscreenRun run(random, settings, request.Width, request.Height, static_cast<float>(request.Step),
                               request.Options);
    if (!request.Folder) {
        run.RunFrames(request.Frames);
        return WriteFrame(run, request, request.Output);
    }
    // One run: each frame written is the surface as presented in that frame,
    // the same as a run that ends there.
    long long done = 0;
    for (long long frame = request.First.value_or(request.Every); frame <= request.Frames;) {
        run.RunFrames(frame - done);
        done = frame;
        if (const int status = WriteFrame(run, request, FrameFileName(request, frame)); status != 0) return status;
        if (request.Every > request.Frames - frame) break;  // the next would pass N (or overflow)
        frame += request.Every;
    }
    return 0;
}
