#pragma once
// The power state the saver's battery rule (--on-battery) follows: UPower's
// OnBattery and power-profiles-daemon's ActiveProfile, read from the system
// bus when the watch opens and again whenever either service says a
// property changed. Without a system bus the watch does not open and the
// rule is off; a service that is not there counts as mains power and the
// balanced profile.

#include <cstdint>
#include <memory>

#include "linux_options.h"

namespace flurvane {

struct PowerState {
    bool OnBattery = false;
    bool PowerSaver = false;  // the power-saver profile is active
    bool Saving() const { return OnBattery || PowerSaver; }
    bool operator==(const PowerState&) const = default;
};

// The frames a second the rule gives at `fps` (a divisor of 60): `fps`
// itself on mains or with `full`; at most 30 with `half`; 0 with `still`
// (nothing is drawn, the frame shown stays).
int RateForPower(BatteryRule rule, const PowerState& state, int fps);

class PowerWatch {
public:
    PowerWatch();
    ~PowerWatch();
    PowerWatch(const PowerWatch&) = delete;
    PowerWatch& operator=(const PowerWatch&) = delete;

    // Connects to the system bus (DBUS_SYSTEM_BUS_ADDRESS, else the system's
    // own), reads the state and asks for the services' changes. False, and
    // nothing more is done, when there is no bus to connect to.
    bool Open();
    bool IsOpen() const;

    // What a loop waits on: the connection's descriptor (-1 when not open),
    // the events to poll it for, and the time by which Dispatch must run
    // (CLOCK_MONOTONIC nanoseconds, INT64_MAX for none).
    int Fd() const;
    short Events() const;
    std::int64_t Deadline() const;
    // Reads what came in; true when the state changed.
    bool Dispatch();

    PowerState State() const { return state_; }

private:
    struct Bus;
    void Read();

    std::unique_ptr<Bus> bus_;
    PowerState state_;
};

}  // namespace flurvane
