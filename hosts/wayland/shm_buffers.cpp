#include "shm_buffers.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace flurvane::wayland {
namespace {

void BufferRelease(void* data, wl_buffer* buffer) { static_cast<ShmBuffers*>(data)->OnRelease(buffer); }

// A measurement aid (tools/cpu-compare): FLURVANE_TEST_COPY_COUNT_FILE names
// a file that gets, after every present, the presents and the bytes copied
// since the pictures were made, two 8-byte numbers, read from outside. The
// file is mapped, so that keeping it costs no system call per frame (the
// aid would otherwise add to the CPU it helps to measure); a file too short
// to hold both numbers, or one that cannot be mapped, is written instead.
struct CopyCount {
    int Fd = -1;
    std::uint64_t* Mapped = nullptr;
};

const CopyCount& CopyCountFile() {
    static const CopyCount count = [] {
        CopyCount c;
        const char* path = std::getenv("FLURVANE_TEST_COPY_COUNT_FILE");
        if (path == nullptr || *path == '\0') return c;
        c.Fd = open(path, O_RDWR | O_CLOEXEC);
        if (c.Fd < 0) c.Fd = open(path, O_WRONLY | O_CLOEXEC);
        struct stat file {};
        if (c.Fd < 0 || fstat(c.Fd, &file) != 0 || file.st_size < static_cast<off_t>(2 * sizeof(std::uint64_t)))
            return c;
        void* memory = mmap(nullptr, 2 * sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, c.Fd, 0);
        if (memory != MAP_FAILED) c.Mapped = static_cast<std::uint64_t*>(memory);
        return c;
    }();
    return count;
}
const wl_buffer_listener kBufferListener = {BufferRelease};

// The memory of every buffer in a file the compositor can map, not yet
// written (so not yet given pages by the system); null with errno set when
// the system gives none.
void* Map(int fd, std::size_t bytes) {
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) return nullptr;
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

// One opaque black pixel; null when the system gives no memory for it.
wl_buffer* MakeBlackPixel(wl_shm* shm) {
    const int fd = memfd_create("flurvane-black", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    void* memory = Map(fd, 4);
    if (memory == nullptr) {
        close(fd);
        return nullptr;
    }
    FillOpaqueBlack(static_cast<std::uint8_t*>(memory), 4);
    munmap(memory, 4);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, 4);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, 1, 1, 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

}  // namespace

ShmBuffers::~ShmBuffers() {
    Destroy();
    if (blackPixel_ != nullptr) wl_buffer_destroy(blackPixel_);
}

wl_buffer* ShmBuffers::BlackPixel(wl_shm* shm) {
    if (blackPixel_ == nullptr) blackPixel_ = MakeBlackPixel(shm);
    return blackPixel_;
}

const char* ShmBuffers::Make(wl_shm* shm, int width, int height) {
    const char* why = MakeBuffers(shm, width, height);
    if (why != nullptr) {
        failedWidth_ = width;
        failedHeight_ = height;
        return why;
    }
    failedWidth_ = failedHeight_ = 0;
    if (blackPixel_ != nullptr) wl_buffer_destroy(blackPixel_);
    blackPixel_ = nullptr;
    return nullptr;
}

const char* ShmBuffers::MakeBuffers(wl_shm* shm, int width, int height) {
    Destroy();
    if (width <= 0 || height <= 0) return "no pixels";
    const auto stride = static_cast<std::size_t>(width) * 4;
    const std::size_t one = stride * static_cast<std::size_t>(height);
    const std::size_t total = one * kCount;
    // A pool's size is a signed 32-bit number on the wire.
    if (total > static_cast<std::size_t>(INT32_MAX)) return "larger than a shared-memory pool may be (2 GiB)";

    const int fd = memfd_create("flurvane-frame", MFD_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    void* memory = Map(fd, total);
    if (memory == nullptr) {
        const int error = errno;
        close(fd);
        return std::strerror(error);
    }
    surface_ = PixelBuffer(one);
    if (surface_.Empty()) {
        munmap(memory, total);
        close(fd);
        return std::strerror(ENOMEM);
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(total));
    for (int b = 0; b < kCount; ++b) {
        buffers_[b] = wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(one * b), width, height,
                                                static_cast<std::int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(buffers_[b], &kBufferListener, this);
        busy_[b] = false;
    }
    // The buffers keep the pool's memory; the pool and the file may go.
    wl_shm_pool_destroy(pool);
    close(fd);
    mapped_ = memory;
    mappedBytes_ = total;
    width_ = width;
    height_ = height;
    copy_.Reset(width, height);
    return nullptr;
}

void ShmBuffers::Destroy() {
    // Everything is reset to its empty state, so Make can call this first and the destructor again
    // later without freeing twice.
    for (auto& buffer : buffers_) {
        if (buffer != nullptr) wl_buffer_destroy(buffer);
        buffer = nullptr;
    }
    busy_ = {};
    if (mapped_ != nullptr) munmap(mapped_, mappedBytes_);
    mapped_ = nullptr;
    mappedBytes_ = 0;
    surface_ = PixelBuffer();
    width_ = height_ = 0;
}

int ShmBuffers::Free() const {
    for (int b = 0; b < kCount; ++b)
        if (buffers_[b] != nullptr && !busy_[b]) return b;
    return -1;
}

std::uint8_t* ShmBuffers::BufferPixels(int b) const {
    return static_cast<std::uint8_t*>(mapped_) +
           static_cast<std::size_t>(b) * static_cast<std::size_t>(width_) * height_ * 4;
}

wl_buffer* ShmBuffers::TakeBlack() {
    if (!Made()) return nullptr;
    FillOpaqueBlack(BufferPixels(0), static_cast<std::size_t>(width_) * height_ * 4);
    copy_.HeldBlack(0);
    busy_[0] = true;
    return buffers_[0];
}

std::optional<ShmBuffers::Frame> ShmBuffers::Present(const FrameChanges& changes, const PixelRect& extra,
                                                    bool again) {
    const int b = Free();
    if (b < 0) return std::nullopt;
    std::uint8_t* pixels = BufferPixels(b);
    const auto damage = copy_.Present(b, changes, pixels, width_ * 4, extra, again);
    if (damage.empty()) return Frame{};
    if (const CopyCount& count = CopyCountFile(); count.Mapped != nullptr) {
        count.Mapped[0] = copy_.Presents();
        count.Mapped[1] = copy_.BytesCopied();
    } else if (count.Fd >= 0) {
        const std::uint64_t counts[2] = {copy_.Presents(), copy_.BytesCopied()};
        if (pwrite(count.Fd, counts, sizeof counts, 0) < 0) {
            // A measurement aid only: nothing to do.
        }
    }
    busy_[b] = true;
    return Frame{buffers_[b], damage, pixels, width_ * 4, &copy_.Copied(), b};
}

void ShmBuffers::OnRelease(wl_buffer* buffer) {
    for (int b = 0; b < kCount; ++b)
        if (buffers_[b] == buffer) busy_[b] = false;
}

}  // namespace flurvane::wayland
