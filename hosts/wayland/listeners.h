#pragma once
// Wayland listener structs filled member by member, for the interfaces that
// gain events between libwayland releases (wl_pointer's
// axis_relative_direction in 1.23, which 1.21 lacks): the events named get
// their handler, every other member stays null. A null member is never
// called as long as the object is bound at a version that lacks its event.
//
//   const wl_pointer_listener kListener = MakeListener<wl_pointer_listener>(
//       On(&wl_pointer_listener::enter, &PointerEnter), ...);
//
// On() takes the handler only when its type is exactly the member's.

namespace flurvane::wayland {

template <class Listener, class Handler>
struct ListenerEntry {
    Handler Listener::*Member;
    Handler Function;
};

template <class Listener, class Handler>
constexpr ListenerEntry<Listener, Handler> On(Handler Listener::*member, Handler function) {
    return {member, function};
}

template <class Listener, class... Handlers>
constexpr Listener MakeListener(ListenerEntry<Listener, Handlers>... entries) {
    Listener listener{};
    ((listener.*entries.Member = entries.Function), ...);
    return listener;
}

}  // namespace flurvane::wayland
