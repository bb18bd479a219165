#pragma once
// UTF-8 and UTF-16 conversions for the Win32 host: the core speaks UTF-8
// (paths, labels), Windows speaks UTF-16 through the W functions.

#include <string>
#include <string_view>

namespace flurvane::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// The folder the running executable lies in, in UTF-8, without a trailing
// separator.
std::string ProgramDirectory();

// An environment variable in UTF-8; empty when unset.
std::string EnvironmentValue(const wchar_t* name, bool* isSet = nullptr);

}  // namespace flurvane::win32
