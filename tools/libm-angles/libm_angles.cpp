// The C library's cos and sin over every spark launch angle, compared between
// two builds (x86-64 and arm64, or any other pair): the saver's launch angle
// is a draw times 6.2831855f, and a draw is one of the 2^24 floats k x 2^-24,
// so these are all the angles the saver can ever pass to cos and sin.
//
//   libm_angles write FILE     the doubles cos(angle), sin(angle) of every k
//   libm_angles compare FILE   this build's against FILE's: how many differ
//                              and by how many units in the last place
//
// Built by hand, not by the project's build (docs/linux.md, "Raspberry Pi"):
//   g++ -O2 -std=c++20 -ffp-contract=off tools/libm-angles/libm_angles.cpp -o angles-x86
//   aarch64-linux-gnu-g++ -O2 -std=c++20 -ffp-contract=off tools/libm-angles/libm_angles.cpp -o angles-arm64

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kAngles = 1u << 24;

void Values(std::uint32_t k, double out[2]) {
    const float angle = static_cast<float>(k) * 0x1p-24f * 6.2831855f;
    out[0] = std::cos(static_cast<double>(angle));
    out[1] = std::sin(static_cast<double>(angle));
}

std::int64_t Ulps(double a, double b) {
    std::int64_t x, y;
    std::memcpy(&x, &a, 8);
    std::memcpy(&y, &b, 8);
    if (x < 0) x = INT64_MIN - x;
    if (y < 0) y = INT64_MIN - y;
    return x > y ? x - y : y - x;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "write") != 0 && std::strcmp(argv[1], "compare") != 0)) {
        std::fputs("usage: libm_angles write|compare FILE\n", stderr);
        return 2;
    }
    const bool write = std::strcmp(argv[1], "write") == 0;
    std::FILE* file = std::fopen(argv[2], write ? "wb" : "rb");
    if (file == nullptr) {
        std::perror(argv[2]);
        return 2;
    }
    constexpr std::uint32_t kChunk = 1u << 16;
    std::vector<double> mine(2 * kChunk), theirs(2 * kChunk);
    std::uint64_t differ[2] = {0, 0}, worst[2] = {0, 0};
    for (std::uint32_t base = 0; base < kAngles; base += kChunk) {
        for (std::uint32_t j = 0; j < kChunk; ++j) Values(base + j, &mine[2 * j]);
        if (write) {
            if (std::fwrite(mine.data(), sizeof(double), mine.size(), file) != mine.size()) return 1;
            continue;
        }
        if (std::fread(theirs.data(), sizeof(double), theirs.size(), file) != theirs.size()) {
            std::fputs("libm_angles: the file is short\n", stderr);
            return 1;
        }
        for (std::uint32_t j = 0; j < 2 * kChunk; ++j) {
            const std::int64_t u = Ulps(mine[j], theirs[j]);
            if (u == 0) continue;
            ++differ[j % 2];
            if (static_cast<std::uint64_t>(u) > worst[j % 2]) worst[j % 2] = static_cast<std::uint64_t>(u);
        }
    }
    if (std::fclose(file) != 0) return 1;
    if (!write)
        std::printf("of %u angles: cos differs in %llu (at most %llu ulp), sin in %llu (at most %llu ulp)\n", kAngles,
                    static_cast<unsigned long long>(differ[0]), static_cast<unsigned long long>(worst[0]),
                    static_cast<unsigned long long>(differ[1]), static_cast<unsigned long long>(worst[1]));
    return 0;
}
