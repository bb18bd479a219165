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
//   - the wallpaper's xdg_toplevel where there is no layer shell: an
//     ordinary window of the output's size, titled for its output, which a
//     desktop shell that started this program itself shows as that output's
//     background (GNOME Shell's extension, hosts/gnome);
//   - a lock surface of ext-session-lock-v1 (the lock, lock/lock_role.h).

#include <wayland-client.h>

#include <memory>
#include <string_view>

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
    // The output the surface is for, as far as it has described itself:
    // before the first commit, and again whenever it says more (xdg-output's
    // name may come later): its name and its size in surface units (0: not
    // known). Only a role whose window names its output uses it.
    virtual void ForOutput(std::string_view /*name*/, int /*width*/, int /*height*/) {}
    // Whether the surface takes the keyboard from the next commit on; false
    // when the role never holds it (nothing to change). A saver hidden under
    // another client's session lock lets go of it, so that the lock's
    // prompt keeps the keys.
    virtual bool HoldKeys(bool /*hold*/) { return false; }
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

// The wallpaper's window title: this and the output's name (its connector,
// "HDMI-1", say), so the shell that shows it knows which output it is for.
inline constexpr std::string_view kWallpaperTitlePrefix = "Flurvane_Wallpaper ";
// The surface as an xdg_toplevel neither full screen nor maximized, titled
// kWallpaperTitlePrefix and the output's name (ForOutput), with the output's
// size as its minimum and maximum, so the compositor never maximizes or
// tiles it: the wallpaper on a compositor without the layer shell.
std::unique_ptr<SurfaceRole> MakeDesktopRole(xdg_wm_base* base, wl_surface* surface, RoleEvents& events);

}  // namespace flurvane::wayland
