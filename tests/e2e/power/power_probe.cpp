// flurvane-power-probe: the power watch on its own, for the battery rule's
// tests. Prints "no bus" when it cannot open, else one line at the start and
// one at each change: "battery=B saver=S rate=R" (R: the rate --on-battery=
// RULE gives at 60 frames a second). Ends when its input closes.
//   flurvane-power-probe RULE

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "power_state.h"

namespace {

void Say(const flurvane::PowerState& s, flurvane::BatteryRule rule) {
    std::printf("battery=%d saver=%d rate=%d\n", s.OnBattery ? 1 : 0, s.PowerSaver ? 1 : 0,
                flurvane::RateForPower(rule, s, 60));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    using flurvane::BatteryRule;
    BatteryRule rule = BatteryRule::Half;
    if (argc > 1 && std::strcmp(argv[1], "full") == 0) rule = BatteryRule::Full;
    if (argc > 1 && std::strcmp(argv[1], "still") == 0) rule = BatteryRule::Still;
    flurvane::PowerWatch watch;
    if (!watch.Open()) {
        std::puts("no bus");
        return 0;
    }
    Say(watch.State(), rule);
    for (;;) {
        pollfd fds[2] = {{0, POLLIN, 0}, {watch.Fd(), watch.Events(), 0}};
        const int n = poll(fds, watch.IsOpen() ? 2 : 1, -1);
        if (n < 0) continue;
        if (fds[0].revents != 0) {
            char buffer[64];
            if (read(0, buffer, sizeof buffer) <= 0) return 0;
        }
        if (watch.IsOpen() && fds[1].revents != 0 && watch.Dispatch()) Say(watch.State(), rule);
    }
}
