// The Wayland host's pieces that need no compositor: the copy from the
// saver's surface into shared-memory buffers the compositor may still hold,
// the damage it reports, and the one-per-display lock.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "buffer_copy.h"
#include "instance_lock.h"
#include "saver/saver_run.h"
#include "settings/settings_store.h"

namespace flurvane::wayland {
namespace {

constexpr int kW = 330;  // not a whole number of tiles either way
constexpr int kH = 250;

// The saver's surface turned over, every fourth byte 0xff: what a buffer
// must hold once a frame is presented in it.
std::vector<std::uint8_t> Expected(const FrameChanges& c) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(c.Width()) * c.Height() * 4);
    for (int y = 0; y < c.Height(); ++y) {
        const std::uint8_t* from = c.Pixels() + static_cast<std::size_t>(c.Height() - 1 - y) * c.RowBytes();
        std::uint8_t* to = out.data() + static_cast<std::size_t>(y) * c.Width() * 4;
        std::memcpy(to, from, static_cast<std::size_t>(c.Width()) * 4);
        for (int x = 0; x < c.Width(); ++x) to[x * 4 + 3] = 0xff;
    }
    return out;
}

bool Covered(const std::vector<PixelRect>& rects, int x, int y) {
    for (const PixelRect& r : rects)
        if (x >= r.X && x < r.X + r.Width && y >= r.Y && y < r.Y + r.Height) return true;
    return false;
}

// Presents every frame of a real saver into two buffers in the order the
// pattern gives (a compositor that releases at once lets one buffer serve
// again and again; one that holds lets them take turns; "x": none is free,
// and nothing reaches the screen).
class Presenter final : public FramePresenter {
public:
    explicit Presenter(std::string pattern) : pattern_(std::move(pattern)) {
        copy_.Reset(kW, kH);
        for (auto& b : buffers_) {
            b.assign(static_cast<std::size_t>(kW) * kH * 4, 0);
            FillOpaqueBlack(b.data(), b.size());
        }
        shown_ = buffers_[0];
    }

    bool Present(const FrameChanges& changes) override {
        const char turn = pattern_[frame_++ % pattern_.size()];
        if (turn == 'x') return false;
        const int b = turn - '0';
        const auto damage = copy_.Present(b, changes, buffers_[b].data(), kW * 4);
        const std::vector<PixelRect> rects(damage.begin(), damage.end());
        const std::vector<std::uint8_t> expected = Expected(changes);
        if (rects.empty()) {
            // Nothing attached: the picture shown must be the frame already.
            if (shown_ != expected) ADD_FAILURE() << "nothing to damage, and the frame changed, frame " << frame_;
            return true;
        }
        if (buffers_[b] != expected) {
            ADD_FAILURE() << "buffer " << b << " in frame " << frame_;
            return true;
        }
        // Every pixel that differs from the picture shown before lies in
        // the damage.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * kW + x) * 4;
                if (std::memcmp(&shown_[at], &expected[at], 4) != 0 && !Covered(rects, x, y)) {
                    ADD_FAILURE() << "undamaged change at " << x << "," << y;
                    return true;
                }
            }
        shown_ = expected;
        lit_ = lit_ || rects.size() > 1;
        return true;
    }

    bool SawSparks() const { return lit_; }

private:
    std::string pattern_;
    std::size_t frame_ = 0;
    BufferCopy copy_;
    std::vector<std::uint8_t> buffers_[2];
    std::vector<std::uint8_t> shown_;
    bool lit_ = false;
};

TEST(WaylandBufferCopy, EveryPresentedBufferHoldsTheFrameWhateverBufferWasShownBefore) {
    for (const char* pattern : {"01", "0", "001", "0111", "1000110", "0x1", "01xx0x"}) {
        SCOPED_TRACE(pattern);
        std::vector<std::uint8_t> surface(static_cast<std::size_t>(kW) * kH * 4, 0);
        Random random;
        SaverRun run(random);
        run.Resize(surface.data(), kW, kH, kW * 4);
        run.Start(DefaultSettings(), DeriveLags(0.0325f));
        Presenter presenter(pattern);
        // Past the first span change, so the chain crosses tile borders.
        for (int frame = 0; frame < 400 && !::testing::Test::HasFatalFailure(); ++frame) run.Frame(presenter);
        EXPECT_TRUE(presenter.SawSparks());
        run.End();
    }
}

TEST(WaylandBufferCopy, FirstPresentDamagesTheWholePictureAndAForeignSizeNothing) {
    std::vector<std::uint8_t> surface(static_cast<std::size_t>(kW) * kH * 4, 0);
    Surface s;
    s.Attach(surface.data(), kW, kH, kW * 4);
    std::vector<std::uint8_t> buffer(surface.size(), 0);
    BufferCopy tiles;
    tiles.Reset(kW, kH);
    const FrameDamage nothing;  // a frame without sparks
    const auto first = tiles.Present(0, FrameChanges(s, nothing), buffer.data(), kW * 4);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].Width, kW);
    EXPECT_EQ(first[0].Height, kH);
    EXPECT_TRUE(tiles.Present(1, FrameChanges(s, nothing), buffer.data(), kW * 4).empty())
        << "a frame without sparks after a black one changes nothing";
    tiles.Reset(kW + 1, kH);
    EXPECT_TRUE(tiles.Present(0, FrameChanges(s, nothing), buffer.data(), kW * 4).empty())
        << "a surface of another size is not copied";
    s.PixelBytes = nullptr;
    tiles.Reset(kW, kH);
    EXPECT_TRUE(tiles.Present(0, FrameChanges(s, nothing), buffer.data(), kW * 4).empty()) << "a detached surface";
}

TEST(WaylandInstanceLock, PathStaysInTheRuntimeFolder) {
    struct Case {
        const char* Runtime;
        const char* Display;
        const char* Path;
    };
    const Case cases[] = {
        {"/run/user/1000", "wayland-1", "/run/user/1000/flurvane-wayland-1.lock"},
        {"/run/user/1000/", "wayland-1", "/run/user/1000/flurvane-wayland-1.lock"},
        {"/run/user/1000", "/run/user/1000/wayland-1", "/run/user/1000/flurvane-wayland-1.lock"},
        {"/run/user/1000", "/tmp/wayland-1", "/run/user/1000/flurvane-%2Ftmp%2Fwayland-1.lock"},
        {"/run/user/1000", "../../../etc/x", "/run/user/1000/flurvane-..%2F..%2F..%2Fetc%2Fx.lock"},
        {"/run/user/1000", "/run/user/1000/sub/w", "/run/user/1000/flurvane-%2Frun%2Fuser%2F1000%2Fsub%2Fw.lock"},
        {"/run/user/1000", "a b\n", "/run/user/1000/flurvane-a%20b%0A.lock"},
        {"relative/dir", "wayland-1", ""},
        {"", "wayland-1", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(InstanceLockPath(c.Runtime, c.Display), c.Path) << c.Display;

    const std::string longName(300, 'w');
    const std::string hashed = InstanceLockPath("/run/user/1000", longName);
    EXPECT_EQ(hashed.rfind("/run/user/1000/flurvane-hash-", 0), 0u) << hashed;
    EXPECT_NE(hashed, InstanceLockPath("/run/user/1000", std::string(301, 'w')));
}

TEST(WaylandInstanceLock, OneHolderAtATime) {
    char folder[] = "/tmp/flurvane-lock-test.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = InstanceLockPath(folder, "wayland-7");
    {
        InstanceLock first;
        ASSERT_EQ(first.Take(path), LockState::Taken);
        InstanceLock second;
        EXPECT_EQ(second.Take(path), LockState::Held);
    }
    InstanceLock again;
    EXPECT_EQ(again.Take(path), LockState::Taken) << "the lock goes with its holder";
    InstanceLock none;
    EXPECT_EQ(none.Take(InstanceLockPath(std::string(folder) + "/missing", "w")), LockState::Unavailable);
    unlink(path.c_str());
    rmdir(folder);
}

TEST(WaylandInstanceLock, TheRecordNamesTheHolderOnlyWhileItHoldsTheLock) {
    char folder[] = "/tmp/flurvane-lock-test.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = InstanceLockPath(folder, "wayland-7");
    {
        InstanceLock holder;
        ASSERT_EQ(holder.Take(path), LockState::Taken);
        EXPECT_EQ(HeldRecord(path), "");
        holder.Record("1234 saver\n");
        EXPECT_EQ(HeldRecord(path), "1234 saver\n");
        holder.Record("99 saver\n");  // the whole content, a shorter one too
        EXPECT_EQ(HeldRecord(path), "99 saver\n");
    }
    // The holder is gone: its record in the file means nothing any more.
    EXPECT_EQ(HeldRecord(path), "");
    EXPECT_EQ(HeldRecord(std::string(folder) + "/missing.lock"), "");
    unlink(path.c_str());
    rmdir(folder);
}

}  // namespace
}  // namespace flurvane::wayland
