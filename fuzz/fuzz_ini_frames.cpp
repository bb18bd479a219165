// Fuzz target: any INI file content is loaded as the settings, and every
// field must hold what the conversion rules give for its stored text
// (load_rules.h). Then the saver is set up and runs 300
// frames offscreen on a small surface. After every
// frame the pool's lists, the recorded rectangles and every pixel outside
// them are checked, and after every erase the surface must be all black. The
// surface is its own heap block, so AddressSanitizer sees a write beside it.
//
// The frames depend only on the nine loaded values, the time step, the
// surface and the path, so an input that loads values already run is not run
// again: most mutations of the text change nothing that reaches the saver,
// and the frames are the slow part. An input run by itself always runs its
// frames.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "base/random.h"
#include "frame_checks.h"
#include "memory_file_system.h"
#include "load_rules.h"
#include "render/rasterizer_fast.h"
#include "saver/saver_state.h"
#include "saver/time_step.h"
#include "settings/settings_store.h"

namespace {

constexpr int kFrames = 300;
// The time step, the surface and the drawing path follow the input's length,
// so the corpus covers the range of time steps the hosts allow a calibration
// to give, surfaces narrower or lower than a spark's box, where every disc is
// clipped, and every drawing path (one the processor lacks runs the portable
// path).
constexpr float kTimeSteps[] = {0.005f, 0.05f, 0.2f, 1.0f};
struct SurfaceSize {
    std::int32_t Width, Height;
};
constexpr SurfaceSize kSurfaces[] = {{40, 30}, {1, 1}, {7, 3}, {67, 2}, {3, 70}};
const std::string kIniPath = "/fuzz/Flurvane.ini";

// The time step's, the surface's and the path's index and the nine values,
// as bytes.
std::string RunKey(const flurvane::Settings& s, std::size_t step, std::size_t surface, std::size_t path) {
    std::string key{static_cast<char>(step), static_cast<char>(surface), static_cast<char>(path)};
    const auto add = [&](const auto& field) {
        char bytes[sizeof field];
        std::memcpy(bytes, &field, sizeof field);
        key.append(bytes, sizeof field);
    };
    add(s.Size);
    add(s.Explosion);
    add(s.Scatter);
    add(s.Quantity);
    add(s.Span);
    add(s.SizeRandom);
    add(s.ExplosionRandom);
    add(s.ScatterRandom);
    add(s.QuantityRandom);
    return key;
}

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

[[noreturn]] void Broken(int frame, const char* what) {
    std::fprintf(stderr, "frame %d: %s\n", frame, what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace flurvane;
    MemoryFileSystem files;
    files.Files[kIniPath] = std::string(reinterpret_cast<const char*>(data), size);
    Settings settings;
    LoadSettings(settings, files, kIniPath);
    if (!plain::LoadedByTheRules(settings, files.Files[kIniPath]))
        Broken("a stored value did not load by the conversion rules");
    const std::size_t step = size % 4;
    const std::size_t surface = size / 4 % 5;
    const std::size_t path = size / 20 % std::size(kRasterPaths);
    static std::set<std::string> seen;
    if (seen.size() > 1000000) seen.clear();
    if (!seen.insert(RunKey(settings, step, surface, path)).second) return 0;
    const std::int32_t width = kSurfaces[surface].Width;
    const std::int32_t height = kSurfaces[surface].Height;

    const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    const std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[bytes]());
    Random random;
    const auto state = std::make_unique<SaverState>(random);
    state->Resize(pixels.get(), width, height, width * 4);
    state->Load(settings, DeriveLags(kTimeSteps[step]));
    state->Activate();
    state->Raster = kRasterPaths[path];

    static checks::PoolChecker pool;
    checks::OutsideRectsChecker outside(width, height);
    for (int frame = 1; frame <= kFrames; ++frame) {
        state->Frame();
        if (const char* why = pool.Check(*state)) Broken(frame, why);
        if (const char* why = checks::CheckRects(state->Screen)) Broken(frame, why);
        if (!outside.Check(state->Screen)) Broken(frame, "a pixel outside the recorded rectangles is not black");
        state->EraseFrame();
        for (std::size_t i = 0; i < bytes; ++i)
            if (pixels[i] != 0) Broken(frame, "the surface is not all black after the erase");
    }
    state->End();
    return 0;
}
