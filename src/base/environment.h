#pragma once
// Named values of the process environment, behind an interface so that the
// core can be handed a table in tests and the real environment by hosts.

#include <cstdlib>

namespace flurvane {

class Environment {
public:
    virtual ~Environment() = default;
    // The value of `name`, or null when it is not set.
    virtual const char* Find(const char* name) const = 0;
};

// The environment the process was started with (standard C++, so it serves
// every host alike).
class ProcessEnvironment final : public Environment {
public:
    const char* Find(const char* name) const override { return std::getenv(name); }
};

}  // namespace flurvane
