#pragma once
// Which outputs a maximized or full-screen window covers, from what a
// compositor's foreign-toplevel list (zwlr_foreign_toplevel_manager_v1)
// says of every window, without any Wayland code, so the unit tests check
// it on plain values. The wallpaper stops drawing on a covered output.
//
// A window's details come as events closed by its done event: the outputs
// it enters or leaves and its states take effect together at done. A
// minimized window covers nothing; a closed one is forgotten.

#include <cstdint>
#include <span>
#include <vector>

namespace flurvane::wayland {

class CoveredOutputs {
public:
    // Windows and outputs are told apart by any value that names them (their
    // proxies' addresses).
    using Id = std::uintptr_t;

    void OutputEnter(Id window, Id output);
    void OutputLeave(Id window, Id output);
    // The window's states, as the protocol's enum values.
    void State(Id window, std::span<const std::uint32_t> states);
    void Done(Id window);
    void Closed(Id window);
    // An output went away: no window is on it any more.
    void OutputGone(Id output);

    bool Covered(Id output) const;

    // The protocol's state values.
    static constexpr std::uint32_t kMaximized = 0;
    static constexpr std::uint32_t kMinimized = 1;
    static constexpr std::uint32_t kFullscreen = 3;

private:
    struct Window {
        Id Name = 0;
        std::vector<Id> Outputs;         // as done last made them
        std::vector<Id> PendingOutputs;  // as the events since then make them
        bool Covers = false;             // maximized or full screen, not minimized (as of done)
        bool PendingCovers = false;
    };
    Window& Find(Id window);

    std::vector<Window> windows_;
};

}  // namespace flurvane::wayland
