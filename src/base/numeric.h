#pragma once
// Number conversions used throughout the core.
//
// Fractional values are stored as 32-bit floats while arithmetic runs in
// double precision; a conversion to an integer takes the nearest integer with
// ties to even unless the caller asks for rounding down.

#include <cmath>
#include <cstdint>
#include <limits>

namespace flurvane {

// Nearest integer, ties to even, as a double (the default rounding mode).
inline double RoundEven(double value) { return std::nearbyint(value); }

// Nearest 32-bit integer, ties to even. Values beyond the range (and NaN)
// give false and leave `out` alone.
inline bool ToInt32Even(double value, std::int32_t& out) {
    const double r = RoundEven(value);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return false;
    out = static_cast<std::int32_t>(r);
    return true;
}

// Nearest 32-bit integer, ties to even, for values known to be in range.
inline std::int32_t Int32Even(double value) { return static_cast<std::int32_t>(RoundEven(value)); }

// Nearest 8-bit unsigned integer, ties to even, for values known to lie in 0..255.
inline std::uint8_t Byte(double value) { return static_cast<std::uint8_t>(RoundEven(value)); }

// Nearest integer to a value that is then limited to 0..255; NaN gives 0.
inline int ClampedIntensity(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= 255.0) return 255;
    return static_cast<int>(RoundEven(value));
}

}  // namespace flurvane
