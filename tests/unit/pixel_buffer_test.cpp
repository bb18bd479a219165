// The Linux hosts' surface memory, and the saver drawing into it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

#include "base/random.h"
#include "pixel_buffer.h"
#include "saver/offscreen_run.h"
#include "settings/settings_store.h"

namespace flurvane {
namespace {

// Checks the memory block a host draws into, first by itself and then under a running saver. A
// buffer gets its size when constructed, and a move passes its address and size on, leaving the
// source empty. The last test lends one to an OffscreenRun as a span; it is declared before the
// run, so it is destroyed after it.
TEST(PixelBuffer, GivesZeroedWritableMemoryAlignedForLargePages) {
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    for (std::size_t bytes : {std::size_t{1}, std::size_t{4096 * 3 + 4}, kHuge - 4, kHuge,
                              std::size_t{3840} * 2160 * 4}) {
        PixelBuffer buffer(bytes);
        ASSERT_FALSE(buffer.Empty()) << bytes;
        EXPECT_EQ(buffer.Size(), bytes);
        const auto address = reinterpret_cast<std::uintptr_t>(buffer.Data());
        // The sizes straddle the switch: kHuge - 4 needs only 4096-byte alignment, kHuge itself a
        // 2 MiB boundary.
        EXPECT_EQ(address % (bytes >= kHuge ? kHuge : 4096), 0u) << bytes;
        std::uint8_t* p = buffer.Data();
        EXPECT_TRUE(std::all_of(p, p + bytes, [](std::uint8_t b) { return b == 0; })) << bytes;
        std::fill(p, p + bytes, std::uint8_t{0xA5});  // every byte is ours to write
        EXPECT_EQ(p[bytes - 1], 0xA5);
    }
    EXPECT_TRUE(PixelBuffer(0).Empty());
    EXPECT_TRUE(PixelBuffer().Empty());
}

TEST(PixelBuffer, MovesOwnership) {
    PixelBuffer a(4096);
    std::uint8_t* data = a.Data();
    PixelBuffer b(std::move(a));
    EXPECT_TRUE(a.Empty());
    EXPECT_EQ(b.Data(), data);
    PixelBuffer c(8192);
    c = std::move(b);
    EXPECT_EQ(c.Data(), data);
    EXPECT_EQ(c.Size(), 4096u);
    EXPECT_TRUE(b.Empty());
}

// The saver on memory handed in draws the same frames as on its own.
TEST(PixelBuffer, SaverDrawsTheSameFramesOnIt) {
    constexpr std::int32_t kW = 640, kH = 480;
    PixelBuffer memory(std::size_t{kW} * kH * 4);
    ASSERT_FALSE(memory.Empty());
    // Two default sources give equal draws, and each run advances its own.
    Random ra, rb;
    OffscreenRun own(ra, DefaultSettings(), kW, kH, 0.0325f);
    OffscreenRun lent(rb, DefaultSettings(), kW, kH, 0.0325f, std::span(memory.Data(), memory.Size()));
    own.RunFrames(400);
    lent.RunFrames(400);
    // Without this, a run that ignored the lent memory would still pass the frame comparison.
    EXPECT_EQ(lent.Pixels().data(), memory.Data());
    EXPECT_TRUE(std::ranges::equal(own.Pixels(), lent.Pixels()));
    EXPECT_TRUE(std::any_of(memory.Data(), memory.Data() + memory.Size(), [](std::uint8_t b) { return b != 0; }));
}

}  // namespace
}  // namespace flurvane
