#include "startup/launch.h"

#include "settings/conversions.h"

namespace flurvane {
namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Digits only, as an exact value; absent when empty, when any other byte is
// there or when the value exceeds 2^64-1.
std::optional<std::uint64_t> ExactDigits(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The text a window handle is read from: the fourth byte on.
std::string_view HandleText(std::string_view commandLine) {
    return commandLine.size() > 3 ? commandLine.substr(3) : std::string_view();
}

}  // namespace

LaunchDecision DecideLaunch(std::string_view commandLine) {
    LaunchDecision d;
    d.ModeLetter = commandLine.size() >= 2 ? UpperAscii(commandLine[1]) : '\0';
    if (d.ModeLetter == 'P') {
        d.Mode = LaunchMode::Preview;
        d.PreviewHost = ReadPreviewHandle(HandleText(commandLine));
        return d;
    }
    d.LoadSettings = true;  // every other mode loads them first, even one that then ends
    if (d.ModeLetter == 'A') {
        d.Mode = LaunchMode::PasswordChange;
        d.Handle = StrictTextToInt32(HandleText(commandLine));
    } else if (d.ModeLetter == 'C') {
        d.Mode = LaunchMode::Settings;
    } else if (d.ModeLetter == 'S') {
        d.Mode = LaunchMode::Saver;
        d.HideCursor = true;
        d.RunMode = true;
    } else if (commandLine.empty()) {
        d.Mode = LaunchMode::Saver;
    } else {
        d.Mode = LaunchMode::End;
    }
    return d;
}

std::uint64_t ReadPreviewHandle(std::string_view text) {
    std::string packed;
    packed.reserve(text.size());
    for (char c : text)
        if (!IsBlank(c)) packed.push_back(c);
    const bool negative = !packed.empty() && packed.front() == '-';
    const std::string_view digits = std::string_view(packed).substr(negative ? 1 : 0);
    if (const std::optional<std::uint64_t> exact = ExactDigits(digits))
        return negative ? std::uint64_t{0} - *exact : *exact;  // wraps to the two's complement
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(LenientTextToInt32(text)));
}

std::string JoinArguments(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text.push_back(' ');
        if (argv[i] != nullptr) text.append(argv[i]);
    }
    return text;
}

std::string_view CommandLineAfterProgramName(std::string_view raw) {
    std::size_t i = 0;
    while (i < raw.size() && IsBlank(raw[i])) ++i;
    if (i < raw.size() && raw[i] == '"') {
        // A quoted program name ends at the closing quote.
        const std::size_t close = raw.find('"', i + 1);
        i = close == std::string_view::npos ? raw.size() : close + 1;
    } else {
        while (i < raw.size() && !IsBlank(raw[i])) ++i;
    }
    while (i < raw.size() && IsBlank(raw[i])) ++i;
    return raw.substr(i);
}

}  // namespace flurvane
