// wl-pointer-probe: moves and clicks a virtual pointer on a wlroots
// compositor, for the Wayland end-to-end tests. Reads one command a line
// from stdin and answers "ok" on stdout once the compositor has handled it:
//
//   move X Y      the pointer to (X, Y) of the output layout, in logical pixels
//   click [B]     press and release button B (a Linux input code; default
//                 BTN_LEFT)
//   quit          ends (so does the end of stdin)
//
// A bad line gets one line on stderr and exit status 2.

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "wlr-virtual-pointer-client.h"
#include "xdg-output-client.h"

namespace {

// The xdg-output listener gets the address of one of these as its data pointer, so an entry must
// not move while its proxy lives. Xdg stays null until main asks for it, which is how a newly
// announced output is recognised.
struct Output {
    wl_output* Handle = nullptr;
    zxdg_output_v1* Xdg = nullptr;
    int X = 0, Y = 0, Width = 0, Height = 0;
};

// Filled by Global while main waits in a roundtrip. A pointer left null means the compositor did
// not announce that global. Outputs holds unique_ptrs, so growing the vector leaves the addresses
// given to listeners valid.
struct State {
    wl_seat* Seat = nullptr;
    zwlr_virtual_pointer_manager_v1* Manager = nullptr;
    zxdg_output_manager_v1* OutputManager = nullptr;
    std::vector<std::unique_ptr<Output>> Outputs;
};

// Runs inside wl_display_roundtrip, both at startup and later when a new global appears. It only
// binds an output and leaves its xdg-output to main, because the manager may be announced after
// the outputs.
void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    auto* s = static_cast<State*>(data);
    const std::string what(interface);
    if (what == wl_seat_interface.name && s->Seat == nullptr) {
        s->Seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (what == zwlr_virtual_pointer_manager_v1_interface.name) {
        s->Manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    } else if (what == zxdg_output_manager_v1_interface.name) {
        // Capped at 2, the version that brings the name and description events kXdgOutput also
        // handles. Binding above the announced version would be a protocol error, hence the
        // minimum.
        s->OutputManager = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min(version, 2u)));
    } else if (what == wl_output_interface.name) {
        auto o = std::make_unique<Output>();
        o->Handle = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
        s->Outputs.push_back(std::move(o));
    }
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistry = {Global, GlobalRemove};

void Position(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
    static_cast<Output*>(data)->X = x;
    static_cast<Output*>(data)->Y = y;
}
// Width and Height stay 0 until this event arrives, so such an output adds no area to the box
// computed for a move.
void Size(void* data, zxdg_output_v1*, std::int32_t w, std::int32_t h) {
    static_cast<Output*>(data)->Width = w;
    static_cast<Output*>(data)->Height = h;
}
// The empty handlers are needed: libwayland aborts when an event arrives for a null listener
// entry.
void Done(void*, zxdg_output_v1*) {}
void Name(void*, zxdg_output_v1*, const char*) {}
void Description(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kXdgOutput = {Position, Size, Done, Name, Description};

// Event timestamp from the monotonic clock, cut to 32 bits, so it wraps after about 49.7 days. For
// example, 12 s and 345678901 ns give 12345.
std::uint32_t Milliseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

// Returns the exit status so that main can report and leave in one statement; process exit then
// closes the connection.
int Fail(const std::string& message) {
    std::fprintf(stderr, "wl-pointer-probe: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        std::printf("usage: wl-pointer-probe < commands\n"
                    "  move X Y    pointer to (X, Y) of the output layout (logical pixels)\n"
                    "  click [B]   press and release button B (default BTN_LEFT)\n"
                    "  quit\n");
        return std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return Fail("cannot connect to the compositor");
    State s;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, &s);
    // Global has run for the announced globals once this returns, so the null checks below are
    // meaningful.
    wl_display_roundtrip(display);
    if (s.Manager == nullptr) return Fail("the compositor has no zwlr_virtual_pointer_manager_v1");
    if (s.OutputManager == nullptr) return Fail("the compositor has no zxdg_output_manager_v1");
    for (auto& o : s.Outputs) {
        o->Xdg = zxdg_output_manager_v1_get_xdg_output(s.OutputManager, o->Handle);
        zxdg_output_v1_add_listener(o->Xdg, &kXdgOutput, o.get());
    }
    // Brings in the positions and sizes just requested.
    wl_display_roundtrip(display);
    // The seat may be null here; the protocol allows that and leaves the choice to the compositor.
    zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(s.Manager, s.Seat);
    wl_display_roundtrip(display);

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command.empty()) continue;
        if (command == "quit") break;
        if (command == "move") {
            long x = 0, y = 0;
            if (!(words >> x >> y)) return Fail("move wants X Y: " + line);
            // Absolute motion maps onto the layout's bounding box, which the
            // outputs are asked for afresh (one may have been added).
            wl_display_roundtrip(display);
            // Outputs announced during the roundtrip above have no xdg-output yet. Those that have
            // one are skipped, as their listener keeps them current.
            for (auto& o : s.Outputs) {
                if (o->Xdg != nullptr) continue;
                o->Xdg = zxdg_output_manager_v1_get_xdg_output(s.OutputManager, o->Handle);
                zxdg_output_v1_add_listener(o->Xdg, &kXdgOutput, o.get());
            }
            wl_display_roundtrip(display);
            // Starting from the opposite extremes lets the first output set all four edges. Two
            // 1920x1080 outputs at (0, 0) and (1920, 0) give left 0, top 0, right 3840, bottom
            // 1080.
            int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
            for (const auto& o : s.Outputs) {
                left = std::min(left, o->X);
                top = std::min(top, o->Y);
                right = std::max(right, o->X + o->Width);
                bottom = std::max(bottom, o->Y + o->Height);
            }
            // With no outputs the extremes are untouched, so left is still above right; outputs
            // without a size end here too.
            if (left >= right || top >= bottom) return Fail("no outputs");
            // The right and bottom edges are exclusive: in a box 3840 wide from 0, x = 3839 passes
            // and 3840 fails.
            if (x < left || x >= right || y < top || y >= bottom) return Fail("outside the layout: " + line);
            // The request takes a position within an extent, counted from zero, so the box's
            // origin is subtracted. With left = -1920 and right = 1920, "move 0 0" sends x = 1920
            // of 3840, the middle. The check above keeps the differences from being negative
            // before the unsigned casts.
            zwlr_virtual_pointer_v1_motion_absolute(pointer, Milliseconds(), static_cast<std::uint32_t>(x - left),
                                                    static_cast<std::uint32_t>(y - top),
                                                    static_cast<std::uint32_t>(right - left),
                                                    static_cast<std::uint32_t>(bottom - top));
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (command == "click") {
            unsigned long button = BTN_LEFT;
            // When the line ends after "click", extraction fails without touching the variable and
            // BTN_LEFT stands.
            words >> button;
            zwlr_virtual_pointer_v1_button(pointer, Milliseconds(), static_cast<std::uint32_t>(button),
                                           WL_POINTER_BUTTON_STATE_PRESSED);
            // Press and release each get their own frame, so they arrive as two separate steps and
            // not one group of events.
            zwlr_virtual_pointer_v1_frame(pointer);
            zwlr_virtual_pointer_v1_button(pointer, Milliseconds(), static_cast<std::uint32_t>(button),
                                           WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else {
            return Fail("unknown command: " + line);
        }
        // The reply proves that the compositor has processed the requests sent before it, which is
        // what "ok" promises.
        if (wl_display_roundtrip(display) < 0) return Fail("the compositor went away");
        std::printf("ok\n");
        // Stdout to a pipe is block buffered; without the flush a test waiting for "ok" would
        // hang.
        std::fflush(stdout);
    }
    // Objects go before the managers that created them.
    zwlr_virtual_pointer_v1_destroy(pointer);
    for (auto& o : s.Outputs) {
        zxdg_output_v1_destroy(o->Xdg);
        wl_output_destroy(o->Handle);
    }
    zxdg_output_manager_v1_destroy(s.OutputManager);
    zwlr_virtual_pointer_manager_v1_destroy(s.Manager);
    if (s.Seat != nullptr) wl_seat_destroy(s.Seat);
    wl_registry_destroy(registry);
    // Pushes the queued destroy requests out and waits for them to be handled before the
    // connection closes.
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
