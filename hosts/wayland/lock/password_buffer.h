#pragma once
// The password being typed at the lock screen.
//
// A fixed array of a few hundred bytes inside the object, locked in memory
// (mlock) so it is never written to swap, and wiped with explicit_bzero
// whenever it is cleared: after every attempt, on Escape or Ctrl+U, and when
// the object goes. Text beyond the capacity is ignored, and the buffer then
// says it is full until something is removed. The text is UTF-8; Backspace
// removes one whole character.

#include <cstddef>
#include <string_view>

namespace flurvane::lock {

class PasswordBuffer {
public:
    // Bytes of text it holds at most (a NUL follows them).
    static constexpr std::size_t kCapacity = 256;

    PasswordBuffer();
    ~PasswordBuffer();
    PasswordBuffer(const PasswordBuffer&) = delete;
    PasswordBuffer& operator=(const PasswordBuffer&) = delete;

    // Appends `text` whole, or nothing when it would not fit (and the
    // buffer then reports Full). Returns whether it was taken. Control
    // characters (below 0x20, and 0x7f) are never taken.
    bool Append(std::string_view text);
    // Removes the last UTF-8 character (its lead byte and continuation bytes).
    void Backspace();
    // Wipes every byte.
    void Clear();

    std::size_t Bytes() const { return size_; }
    // The number of characters (UTF-8 lead bytes), for the prompt's dots.
    std::size_t Characters() const { return characters_; }
    bool Empty() const { return size_ == 0; }
    // Something typed was ignored for want of room since the last removal.
    bool Full() const { return full_; }
    // The memory is locked against swapping (false where mlock was refused,
    // as under a small RLIMIT_MEMLOCK; the buffer works all the same).
    bool MemoryLocked() const { return locked_; }
    // The text, NUL-terminated, for the authentication; StorageBytes() long,
    // for tests that look at what is left behind.
    const char* Text() const { return data_; }
    static constexpr std::size_t StorageBytes() { return kCapacity + 1; }

private:
    char data_[kCapacity + 1];
    std::size_t size_ = 0;
    std::size_t characters_ = 0;
    bool full_ = false;
    bool locked_ = false;
};

}  // namespace flurvane::lock
