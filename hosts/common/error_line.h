#pragma once
// The one way the Linux programs tell their user what went wrong: one line
// on stderr, "<program>: <what>", the program's name set once at the start
// of its main ("flurvane" until then).

#include <string_view>

namespace flurvane {

void SetProgramName(std::string_view name);
void SayError(std::string_view what);

}  // namespace flurvane
