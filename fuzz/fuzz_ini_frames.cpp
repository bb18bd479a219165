// Fuzz target: any INI file content is loaded as the settings, then the saver
// is set up and runs 300 frames offscreen on a small surface. After every
// frame the pool's lists, the recorded rectangles and every pixel outside
// them are checked, and after every erase the surface must be all black. The
// surface is its own heap block, so AddressSanitizer sees a write beside it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/random.h"
#include "frame_checks.h"
#include "memory_file_system.h"
#include "saver/saver_state.h"
#include "saver/time_step.h"
#include "settings/settings_store.h"

namespace {

constexpr std::int32_t kWidth = 40;
constexpr std::int32_t kHeight = 30;
constexpr int kFrames = 300;
// The time step follows the input's length, so the corpus covers the whole
// range the hosts allow a calibration to give.
constexpr float kTimeSteps[] = {0.005f, 0.05f, 0.2f, 1.0f};
const std::string kIniPath = "/fuzz/Flurvane.ini";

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

    const std::size_t bytes = static_cast<std::size_t>(kWidth) * kHeight * 4;
    const std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[bytes]());
    Random random;
    const auto state = std::make_unique<SaverState>(random);
    state->Resize(pixels.get(), kWidth, kHeight, kWidth * 4);
    state->Load(settings, DeriveLags(kTimeSteps[size % 4]));
    state->Activate();

    static checks::PoolChecker pool;
    static checks::OutsideRectsChecker outside(kWidth, kHeight);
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
