/*
 * Keeps a bounded UTF-8 password in place and wipes the bytes it gives up. Append and Backspace
 * keep the byte count, the character count and the closing NUL in step, and Clear resets them all.
 */
#include "password_buffer.h"

#include <string.h>  // explicit_bzero
#include <sys/mman.h>

namespace flurvane::lock {
namespace {

bool ContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

}  // namespace

PasswordBuffer::PasswordBuffer() {
    explicit_bzero(data_, sizeof data_);
    locked_ = mlock(data_, sizeof data_) == 0;
}

PasswordBuffer::~PasswordBuffer() {
    // Wiped before unlocking, so no text is left in pages that may then be swapped.
    Clear();
    if (locked_) munlock(data_, sizeof data_);
}

bool PasswordBuffer::Append(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return false;
    }
    // size_ never exceeds kCapacity, so the subtraction cannot wrap.
    if (text.size() > kCapacity - size_) {
        full_ = true;
        return false;
    }
    for (const char c : text) {
        data_[size_++] = c;
        if (!ContinuationByte(c)) ++characters_;
    }
    data_[size_] = '\0';
    return true;
}

void PasswordBuffer::Backspace() {
    full_ = false;
    if (size_ == 0) return;
    // For "aあ" (4 bytes) end goes from 4 down to 1 and three bytes are zeroed, which also
    // terminates the text there.
    std::size_t end = size_;
    while (end > 0 && ContinuationByte(data_[end - 1])) --end;
    // A lone run of continuation bytes counts as one character with what
    // precedes it; a lead byte ends the run.
    if (end > 0) --end;
    if (!ContinuationByte(data_[end]) && characters_ > 0) --characters_;
    explicit_bzero(data_ + end, size_ - end);
    size_ = end;
}

void PasswordBuffer::Clear() {
    explicit_bzero(data_, sizeof data_);
    size_ = 0;
    characters_ = 0;
    full_ = false;
}

}  // namespace flurvane::lock
