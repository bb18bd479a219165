#pragma once
// Text-to-number conversions for stored settings and command-line numbers.
//
// Number syntax, in the C locale whatever the process locale is: optional
// blanks (spaces, tabs), an optional sign ("+" or "-"), digits with an
// optional "." fraction (".5" and "5." are numbers, "." is not), an optional
// exponent ("e" or "E", an optional sign and at least one digit, so "1e" is
// not a number), optional blanks. Nothing else: no thousands separators, no
// hexadecimal, no "inf" or "nan".
//
// The decimal value becomes a binary one through one of two parsers with the
// same results: the standard library's std::from_chars, or the fast_float
// library for standard libraries without a floating-point from_chars (the
// one of the WebAssembly build). Every conversion takes the parser as its
// last argument; the default is the build's own choice.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace flurvane {

enum class DecimalParser : std::uint8_t {
    StandardLibrary,  // std::from_chars
    FastFloat,        // fast_float::from_chars
};

// The parser the conversions use unless told otherwise.
DecimalParser BuildDecimalParser();

// The parsers this build contains (the build's own choice first).
std::span<const DecimalParser> AvailableDecimalParsers();

const char* DecimalParserName(DecimalParser parser);

// The float nearest to the decimal value. Fails on bad syntax and beyond the
// float range; a value too small for a float gives 0 (or a subnormal).
std::optional<float> TextToFloat(std::string_view text, DecimalParser parser = BuildDecimalParser());

// The double nearest to the decimal value, with the same rules.
std::optional<double> TextToDouble(std::string_view text, DecimalParser parser = BuildDecimalParser());

// To a 32-bit float first, then the nearest 32-bit signed integer, ties to
// even (800.5 gives 800, 801.5 gives 802). Fails when the float is outside
// the 32-bit range, so "2147483647" (whose float is 2^31) fails.
std::optional<std::int32_t> TextToInt32ViaFloat(std::string_view text,
                                                DecimalParser parser = BuildDecimalParser());

// To a double, rounded toward minus infinity (5.9 gives 5, -0.5 gives -1),
// then to a 16-bit signed integer. Fails outside -32768 to 32767.
std::optional<std::int16_t> TextToInt16RoundedDown(std::string_view text,
                                                   DecimalParser parser = BuildDecimalParser());

// The strict conversion to a 32-bit integer: the whole text must be a number
// (blanks around it allowed), converted through a double and rounded to the
// nearest integer, ties to even. Fails on empty or non-numeric text and
// outside the 32-bit signed range.
std::optional<std::int32_t> StrictTextToInt32(std::string_view text,
                                              DecimalParser parser = BuildDecimalParser());

// The lenient reader: blanks are skipped wherever they are; reading stops at
// the first byte that cannot continue a number; what was read is rounded to
// the nearest 32-bit integer, ties to even. Empty or non-numeric text gives
// 0 ("0x1F" gives 0, "12abc" gives 12), and so does a number outside the
// 32-bit signed range.
std::int32_t LenientTextToInt32(std::string_view text, DecimalParser parser = BuildDecimalParser());

}  // namespace flurvane
