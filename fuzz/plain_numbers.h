#pragma once
// The stored number syntax and its conversions written out plainly, as the
// fuzz targets' reference: blanks (spaces, tabs) around the number, a sign,
// digits with an optional "." fraction and at least one digit, an optional
// exponent ("e" or "E", a sign, at least one digit), and nothing else. The
// value then comes from the C library's correctly rounded strtof and strtod.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace flurvane::plain {

// The number's own text without the blanks around it, or nullopt when the
// text does not have the syntax.
inline std::optional<std::string> NumberText(std::string_view text) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    const auto blanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    blanks();
    const std::size_t begin = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && digit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && digit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < text.size() && digit(text[i])) ++i, ++exponentDigits;
        if (exponentDigits == 0) return std::nullopt;
    }
    const std::size_t end = i;
    blanks();
    if (i != text.size()) return std::nullopt;
    return std::string(text.substr(begin, end - begin));
}

// The nearest float; nullopt beyond the float range. An underflow gives what
// strtof gives (a subnormal or 0).
inline std::optional<float> ToFloat(std::string_view text) {
    const std::optional<std::string> number = NumberText(text);
    if (!number) return std::nullopt;
    const float value = std::strtof(number->c_str(), nullptr);
    if (std::isinf(value)) return std::nullopt;
    return value;
}

inline std::optional<double> ToDouble(std::string_view text) {
    const std::optional<std::string> number = NumberText(text);
    if (!number) return std::nullopt;
    const double value = std::strtod(number->c_str(), nullptr);
    if (std::isinf(value)) return std::nullopt;
    return value;
}

// Nearest 32-bit integer, ties to even; nullopt outside the range.
inline std::optional<std::int32_t> NearestInt32(double value) {
    const double r = std::nearbyint(value);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::nullopt;
    return static_cast<std::int32_t>(r);
}

}  // namespace flurvane::plain
