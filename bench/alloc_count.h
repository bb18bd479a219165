#pragma once
// Counts every heap allocation of the process through replaced global
// operator new, so a benchmark can show how many a frame makes.

#include <cstdint>

namespace flurvane::bench {

std::uint64_t HeapAllocations();

}  // namespace flurvane::bench
