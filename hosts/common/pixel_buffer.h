#pragma once
// Zero-filled memory for a frame surface, mapped straight from the system.
//
// A 4K surface is 33 MB: drawn a few hundred scattered sparks at a time, each
// row of each spark falls on its own 4 KiB page, and the page-table walks cost
// as much as the blending. Buffers of 2 MiB and more are therefore aligned to
// 2 MiB and offered to the kernel for transparent huge pages (where it is
// configured to take them; elsewhere the advice is ignored).

#include <cstddef>
#include <cstdint>

namespace flurvane {

class PixelBuffer {
public:
    PixelBuffer() = default;
    // `bytes` zero bytes; empty when the system has no memory to give.
    explicit PixelBuffer(std::size_t bytes);
    ~PixelBuffer();
    PixelBuffer(PixelBuffer&& other) noexcept;
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    std::uint8_t* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    bool Empty() const { return data_ == nullptr; }

private:
    void Release();

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;  // the mapping's length, a whole number of pages
};

}  // namespace flurvane
