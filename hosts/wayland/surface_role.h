#pragma once
// What a saver's surface is to the compositor: its role.
//
// A surface shows nothing until it has a role, and each role has its own
// protocol objects, configure handshake and ending. A role object makes its
// objects for one wl_surface on one output, acknowledges every configure
// itself and passes on only what its owner acts on (RoleEvents); destroying
// it destroys its objects, before the surface goes. The program's role
// (wayland_role.h) picks one of three makers for every output:
//
//   - a layer surface (zwlr_layer_shell_v1) anchored to every edge of the
//     output, on the overlay layer above panels and holding the keyboard
//     (the saver), or on the background layer under every window (the
//     wallpaper);
//   - a full-screen xdg_toplevel (the saver, where the compositor has no
//     layer shell);
//   - a lock surface of ext-session-lock-v1 (the lock, lock/lock_role.h).

#include <wayland-client.h>

#include <memory>

struct zwlr_layer_shell_v1;
struct xdg_wm_base;

namespace flurvane::wayland {

// What a role tells the owner of its surface.
class RoleEvents {
public:
    // The compositor gave the surface a size in surface-local units (0 for
    // either: the owner chooses), already acknowledged: the owner attaches
    // what fits and commits.
    virtual void OnRoleConfigure(int width, int height) = 0;
    // The compositor will show the surface no more (a layer surface
    // closed): the owner lets it go.
    virtual void OnRoleClosed() = 0;
    // The user asked the window to close (an xdg_toplevel's close).
    virtual void OnRoleCloseRequest() = 0;

protected:
    ~RoleEvents() = default;
};

class SurfaceRole {
public:
    virtual ~SurfaceRole() = default;
    // The surface's first commit, with no buffer, asks the compositor for
    // its first configure; a role whose compositor configures on its own
    // (a lock surface) forbids that commit.
    virtual bool CommitsFirst() const { return true; }
};

enum class Layer {
    Overlay,     // above every window and panel, with the keyboard
    Background,  // below every window, no keyboard
};

// The surface as a layer surface of `layer` covering the whole of `output`.
std::unique_ptr<SurfaceRole> MakeLayerRole(zwlr_layer_shell_v1* shell, wl_surface* surface, wl_output* output,
                                           Layer layer, RoleEvents& events);
// The surface as an xdg_toplevel titled "Flurvane_Main", full screen on
// `output`.
std::unique_ptr<SurfaceRole> MakeFullscreenRole(xdg_wm_base* base, wl_surface* surface, wl_output* output,
                                                RoleEvents& events);

}  // namespace flurvane::wayland
