// Fuzz target: any INI file content is loaded as the settings, and every
// field must hold what the conversion rules give for its stored text
// (load_rules.h). Then the saver is set up and runs 300
// frames offscreen on a small surface. After every
// frame the pool's lists, the recorded rectangles and every pixel outside
// them are checked, and after every erase the surface must be all black. The
// surface is its own heap block, so AddressSanitizer sees a write beside it.
//
// Two of the surfaces are larger than 2 GiB, so the byte offsets of their
// upper rows lie beyond the 32-bit range. They live in a mapping the system
// backs only where it is touched (a few rows per spark): after every erase
// the recorded rectangles must be black, and at the end every page that was
// touched must lie in some row of a rectangle recorded during the run.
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
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "base/random.h"
#include "frame_checks.h"
#include "memory_file_system.h"
#include "load_rules.h"
#include "render/rasterizer_fast.h"
#include "saver/saver_state.h"
#include "saver/time_step.h"
#include "settings/settings_store.h"

namespace {

[[noreturn]] void Broken(const char* what);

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
constexpr SurfaceSize kSurfaces[] = {{40, 30}, {1, 1}, {7, 3}, {67, 2}, {3, 70}, {23200, 23200}, {70000, 7700}};
// Surfaces above this size are mapped, not allocated, and checked by pages.
constexpr std::size_t kLargeSurface = std::size_t{1} << 31;

// A surface's memory: zeroed heap memory, or for a large surface a private
// anonymous mapping with no swap reserved, whose pages the system fills in
// (with zeros) only when they are touched.
class SurfaceMemory {
public:
    explicit SurfaceMemory(std::size_t bytes) : bytes_(bytes) {
        if (bytes <= kLargeSurface) {
            heap_.reset(new std::uint8_t[bytes]());
            data_ = heap_.get();
            return;
        }
        void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (map != MAP_FAILED) data_ = static_cast<std::uint8_t*>(map);
    }
    ~SurfaceMemory() {
        if (heap_ == nullptr && data_ != nullptr) munmap(data_, bytes_);
    }
    SurfaceMemory(const SurfaceMemory&) = delete;
    SurfaceMemory& operator=(const SurfaceMemory&) = delete;

    std::uint8_t* Data() const { return data_; }
    bool Mapped() const { return heap_ == nullptr; }

    // The first page the system has filled in that `covered` (one entry per
    // page) does not mark, or -1.
    std::int64_t StrayPage(const std::vector<std::uint8_t>& covered) const {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        std::vector<unsigned char> resident((bytes_ + page - 1) / page);
        if (mincore(data_, bytes_, resident.data()) != 0) Broken("mincore failed");
        for (std::size_t i = 0; i < resident.size(); ++i)
            if ((resident[i] & 1) != 0 && covered[i] == 0) return static_cast<std::int64_t>(i);
        return -1;
    }

private:
    std::size_t bytes_;
    std::unique_ptr<std::uint8_t[]> heap_;
    std::uint8_t* data_ = nullptr;
};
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
    const std::size_t surface = size / 4 % std::size(kSurfaces);
    const std::size_t path = size / 20 % RasterRows().size();
    static std::set<std::string> seen;
    if (seen.size() > 1000000) seen.clear();
    if (!seen.insert(RunKey(settings, step, surface, path)).second) return 0;
    const std::int32_t width = kSurfaces[surface].Width;
    const std::int32_t height = kSurfaces[surface].Height;

    const std::int64_t rowBytes = 4 * static_cast<std::int64_t>(width);
    const auto bytes = static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height);
    const SurfaceMemory memory(bytes);
    std::uint8_t* const pixels = memory.Data();
    if (pixels == nullptr) return 0;  // no address space for it here
    Random random;
    const auto state = std::make_unique<SaverState>(random);
    state->Resize(pixels, width, height, static_cast<std::int32_t>(rowBytes));
    state->Load(settings, DeriveLags(kTimeSteps[step]));
    state->Activate();
    state->Raster = &Runnable(RasterRows()[path]);

    static checks::PoolChecker pool;
    const Surface& screen = state->Screen;
    if (!memory.Mapped()) {
        checks::OutsideRectsChecker outside(width, height);
        for (int frame = 1; frame <= kFrames; ++frame) {
            state->Frame();
            if (const char* why = pool.Check(*state)) Broken(frame, why);
            if (const char* why = checks::CheckRects(screen)) Broken(frame, why);
            if (!outside.Check(screen)) Broken(frame, "a pixel outside the recorded rectangles is not black");
            state->EraseFrame();
            for (std::size_t i = 0; i < bytes; ++i)
                if (pixels[i] != 0) Broken(frame, "the surface is not all black after the erase");
        }
    } else {
        const auto page = static_cast<std::int64_t>(sysconf(_SC_PAGESIZE));
        std::vector<std::uint8_t> covered(static_cast<std::size_t>((static_cast<std::int64_t>(bytes) + page - 1) / page), 0);
        std::vector<DirtyRect> drawn;
        drawn.reserve(kSparkSlots);
        for (int frame = 1; frame <= kFrames; ++frame) {
            state->Frame();
            if (const char* why = pool.Check(*state)) Broken(frame, why);
            if (const char* why = checks::CheckRects(screen)) Broken(frame, why);
            drawn.assign(screen.DirtyRects.begin(), screen.DirtyRects.begin() + screen.DirtyCount);
            for (const DirtyRect& rect : drawn) {
                if (checks::RectEmpty(rect)) continue;
                for (std::int64_t row = rect.StartOffset; row <= rect.EndOffset; row += rowBytes)
                    for (std::int64_t p = row / page; p <= (row + rect.SpanBytes - 1) / page; ++p)
                        covered[static_cast<std::size_t>(p)] = 1;
            }
            state->EraseFrame();
            if (!checks::RectsBlack(screen, drawn.data(), drawn.size()))
                Broken(frame, "a recorded rectangle is not black after the erase");
        }
        if (memory.StrayPage(covered) >= 0) Broken("a page outside every recorded rectangle was written");
    }
    state->End();
    return 0;
}
