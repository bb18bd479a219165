/*
 * Maps anonymous private memory for a buffer and unmaps it when the buffer is destroyed or
 * assigned over. The constructor sets the fields only once the mapping has succeeded, so each
 * early return leaves the buffer empty. Moves empty their source, so one object owns a mapping at
 * a time.
 */
#include "pixel_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <utility>

namespace flurvane {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// A sum that wraps comes out as 0, which the constructor detects as a length below `bytes`.
std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

PixelBuffer::PixelBuffer(std::size_t bytes) {
    if (bytes == 0) return;
    const long page = sysconf(_SC_PAGESIZE);
    const std::size_t pageBytes = page > 0 ? static_cast<std::size_t>(page) : 4096;
    const bool huge = bytes >= kHugePage;
    const std::size_t length = RoundUp(bytes, huge ? kHugePage : pageBytes);
    if (length < bytes) return;  // the size does not fit size_t once rounded

    // Map a huge page more than needed, then unmap the ends so the buffer
    // starts on a huge-page boundary.
    const std::size_t request = huge ? length + kHugePage : length;
    if (request < length) return;
    void* map = mmap(nullptr, request, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return;
    auto* start = static_cast<std::uint8_t*>(map);
    if (huge) {
        const auto address = reinterpret_cast<std::uintptr_t>(start);
        // A start 0x1000 past a boundary gives a head of 0x1FF000 and a tail of 0x1000; an aligned
        // start gives no head and a 2 MiB tail.
        const std::size_t head = RoundUp(address, kHugePage) - address;
        if (head > 0) munmap(start, head);
        const std::size_t tail = request - head - length;
        if (tail > 0) munmap(start + head + length, tail);
        start += head;
#ifdef MADV_HUGEPAGE
        madvise(start, length, MADV_HUGEPAGE);
#endif
    }
    data_ = start;
    size_ = bytes;
    mapped_ = length;
}

PixelBuffer::~PixelBuffer() { Release(); }

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
    // Without this test, a self-move would unmap the buffer's own memory.
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

void PixelBuffer::Release() {
    // Unmaps the rounded length, not `size_`, which may be shorter.
    if (data_ != nullptr) munmap(data_, mapped_);
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
}

}  // namespace flurvane
