/*
 * Turns the battery and power-profile state read over the system bus into a frame rate, and keeps
 * that state current from change signals. Open connects, subscribes and takes the first reading;
 * after that a loop polls Fd for Events until Deadline and calls Dispatch, which drains the bus
 * and reads again only if a signal came. A null bus_ is what "not open" means: the getters then
 * give a loop nothing to wait on, and state_ is at its default, which is not saving.
 */
#include "power_state.h"

#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace flurvane {
namespace {

constexpr char kUPower[] = "org.freedesktop.UPower";
constexpr char kUPowerPath[] = "/org/freedesktop/UPower";
// power-profiles-daemon answers on its first name and, since 0.20, on
// UPower's; both are asked.
struct ProfilesName {
    const char* Service;
    const char* Path;
};
constexpr ProfilesName kProfiles[] = {
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
};
constexpr std::uint64_t kCallMicroseconds = 500000;  // a service that hangs does not hold the saver long

}  // namespace

int RateForPower(BatteryRule rule, const PowerState& state, int fps) {
    if (!state.Saving()) return fps;
    switch (rule) {
    case BatteryRule::Full:
        return fps;
    case BatteryRule::Half:
        // A cap, not a division: 60 becomes 30, while 30 or 20 stays as it is.
        return std::min(fps, 30);
    case BatteryRule::Still:
        return 0;
    }
    return fps;
}

// Lives on the heap because sd-bus keeps its address as the callbacks' data; moving the unique_ptr
// into bus_ leaves that address valid.
struct PowerWatch::Bus {
    sd_bus* Connection = nullptr;
    sd_bus_slot* Slots[1 + std::size(kProfiles)] = {};
    bool Changed = false;  // a service said a property changed: read again

    ~Bus() {
        // The slots go before the connection they belong to. Unreferencing a null slot does
        // nothing, so a Bus whose connection failed can be destroyed the same way.
        for (sd_bus_slot*& slot : Slots) slot = sd_bus_slot_unref(slot);
        if (Connection != nullptr) sd_bus_flush_close_unref(Connection);
    }

    // Only notes the change. The reading waits until Dispatch has emptied the queue, so a burst of
    // signals costs one round of calls.
    static int OnChange(sd_bus_message*, void* data, sd_bus_error*) {
        static_cast<Bus*>(data)->Changed = true;
        return 0;
    }
};

PowerWatch::PowerWatch() = default;
PowerWatch::~PowerWatch() = default;

// The bus is built in a local and moved into bus_ only once connected, so a failed Open leaves the
// watch closed and can be tried again.
bool PowerWatch::Open() {
    if (bus_ != nullptr) return true;
    auto bus = std::make_unique<Bus>();
    if (sd_bus_open_system(&bus->Connection) < 0 || bus->Connection == nullptr) return false;
    sd_bus_set_method_call_timeout(bus->Connection, kCallMicroseconds);
    // The changes first, so none falls between the reading and the match.
    sd_bus_match_signal(bus->Connection, &bus->Slots[0], kUPower, kUPowerPath, "org.freedesktop.DBus.Properties",
                        "PropertiesChanged", &Bus::OnChange, bus.get());
    for (std::size_t i = 0; i < std::size(kProfiles); ++i)
        sd_bus_match_signal(bus->Connection, &bus->Slots[1 + i], kProfiles[i].Service, kProfiles[i].Path,
                            "org.freedesktop.DBus.Properties", "PropertiesChanged", &Bus::OnChange, bus.get());
    bus_ = std::move(bus);
    Read();
    return true;
}

bool PowerWatch::IsOpen() const { return bus_ != nullptr; }

void PowerWatch::Read() {
    PowerState state;
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, which is a C compound literal
    // An int, because sd-bus writes a D-Bus boolean as one; a bool would be too small.
    int onBattery = 0;
    if (sd_bus_get_property_trivial(bus_->Connection, kUPower, kUPowerPath, kUPower, "OnBattery", &error, 'b',
                                    &onBattery) >= 0)
        state.OnBattery = onBattery != 0;
    sd_bus_error_free(&error);
    for (const ProfilesName& name : kProfiles) {
        char* profile = nullptr;
        const int got = sd_bus_get_property_string(bus_->Connection, name.Service, name.Path, name.Service,
                                                   "ActiveProfile", &error, &profile);
        sd_bus_error_free(&error);
        // Only a failed call moves on to the next name; the first that answers decides, whatever
        // its profile.
        if (got < 0) continue;
        state.PowerSaver = profile != nullptr && std::strcmp(profile, "power-saver") == 0;
        std::free(profile);
        break;
    }
    state_ = state;
}

int PowerWatch::Fd() const { return bus_ != nullptr ? sd_bus_get_fd(bus_->Connection) : -1; }

short PowerWatch::Events() const {
    if (bus_ == nullptr) return 0;
    const int events = sd_bus_get_events(bus_->Connection);
    return static_cast<short>(events > 0 ? events : POLLIN);
}

std::int64_t PowerWatch::Deadline() const {
    if (bus_ == nullptr) return INT64_MAX;
    std::uint64_t usec = 0;
    if (sd_bus_get_timeout(bus_->Connection, &usec) <= 0 || usec == UINT64_MAX) return INT64_MAX;
    // sd-bus gives CLOCK_MONOTONIC microseconds.
    return usec > static_cast<std::uint64_t>(INT64_MAX / 1000) ? INT64_MAX : static_cast<std::int64_t>(usec) * 1000;
}

bool PowerWatch::Dispatch() {
    if (bus_ == nullptr) return false;
    for (;;) {
        // One call handles at most one message, so it is repeated until it returns 0.
        const int r = sd_bus_process(bus_->Connection, nullptr);
        if (r < 0) {
            // The bus went away: the rule is off from now on.
            const PowerState before = state_;
            bus_.reset();
            state_ = {};
            // Losing the bus while saving reports a change; losing it on mains reports none.
            return !(before == state_);
        }
        if (r == 0) break;
    }
    if (!bus_->Changed) return false;
    bus_->Changed = false;
    const PowerState before = state_;
    Read();
    return !(before == state_);
}

}  // namespace flurvane
