/*
 * Turns a bare wl_surface into a layer surface or an xdg_toplevel and reports the compositor's
 * events for it to a RoleEvents owner. Constructors only send requests and register the role
 * itself as listener data; nothing is committed here, so pending state waits for the owner's
 * commit. A configure is acknowledged first and then forwarded with its size, and the owner
 * attaches and commits from there. Closing goes two ways: a layer surface's end as OnRoleClosed, a
 * toplevel's close as OnRoleCloseRequest.
 */
#include "surface_role.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "wlr-layer-shell-client.h"
#include "xdg-shell-client.h"

namespace flurvane::wayland {
namespace {

// Layer-shell sizes are unsigned while RoleEvents takes int: 4294967295 becomes 2147483647 instead
// of turning negative, and 0 stays 0, the owner's choice.
int ToInt(std::uint32_t value) { return static_cast<int>(std::min<std::uint32_t>(value, INT_MAX)); }

class LayerRole final : public SurfaceRole {
public:
    LayerRole(zwlr_layer_shell_v1* shell, wl_surface* surface, wl_output* output, Layer layer, RoleEvents& events)
        : events_(events), overlay_(layer == Layer::Overlay) {
        const bool overlay = overlay_;
        const std::uint32_t which =
            overlay ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND;
        layer_ = zwlr_layer_shell_v1_get_layer_surface(shell, surface, output, which, "flurvane");
        // Size 0 by 0 leaves both dimensions to the compositor; the protocol allows that only with
        // opposite edges anchored, so this depends on the four anchors set next.
        zwlr_layer_surface_v1_set_size(layer_, 0, 0);
        zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        // -1: not moved aside for panels' zones, so it covers them too.
        zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            layer_, overlay ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                            : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
        zwlr_layer_surface_v1_add_listener(layer_, &kListener, this);
    }
    ~LayerRole() override { zwlr_layer_surface_v1_destroy(layer_); }
    bool HoldKeys(bool hold) override {
        // A background layer never holds the keyboard, and an unchanged state sends nothing; false
        // tells the caller that no commit is needed.
        if (!overlay_ || hold == holdsKeys_) return false;
        holdsKeys_ = hold;
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            layer_, hold ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                         : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
        return true;
    }
    // The listener holds this object's address, so a copy would leave events going to the original
    // and destroy the same protocol object twice.
    LayerRole(const LayerRole&) = delete;
    LayerRole& operator=(const LayerRole&) = delete;

private:
    static void Configure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width,
                          std::uint32_t height) {
        // The acknowledgement must precede the commit that answers it, and SaverOutput commits
        // inside OnRoleConfigure.
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        static_cast<LayerRole*>(data)->events_.OnRoleConfigure(ToInt(width), ToInt(height));
    }
    static void Closed(void* data, zwlr_layer_surface_v1*) { static_cast<LayerRole*>(data)->events_.OnRoleClosed(); }
    static constexpr zwlr_layer_surface_v1_listener kListener = {Configure, Closed};

    RoleEvents& events_;
    zwlr_layer_surface_v1* layer_;
    bool overlay_;
    // Starts true to match the exclusive mode the constructor requests for an overlay, so a first
    // HoldKeys(true) changes nothing.
    bool holdsKeys_ = true;
};

// An xdg_toplevel, titled `title`; the makers below set the rest.
class ToplevelRole final : public SurfaceRole {
public:
    ToplevelRole(xdg_wm_base* base, wl_surface* surface, const char* title, RoleEvents& events) : events_(events) {
        xdgSurface_ = xdg_wm_base_get_xdg_surface(base, surface);
        xdg_surface_add_listener(xdgSurface_, &kSurfaceListener, this);
        toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
        xdg_toplevel_add_listener(toplevel_, &kToplevelListener, this);
        xdg_toplevel_set_title(toplevel_, title);
        xdg_toplevel_set_app_id(toplevel_, "flurvane");
    }
    void ForOutput(std::string_view name, int width, int height) override {
        if (!namesOutput_) return;
        const std::string title = std::string(kWallpaperTitlePrefix) + std::string(name);
        xdg_toplevel_set_title(toplevel_, title.c_str());
        // Equal limits fix the size: 1920 by 1080 becomes both minimum and maximum. With either
        // dimension unknown, limits set earlier stay. They take effect at the owner's next commit.
        if (width > 0 && height > 0) {
            xdg_toplevel_set_min_size(toplevel_, width, height);
            xdg_toplevel_set_max_size(toplevel_, width, height);
        }
    }
    // Its title names the output it is for (ForOutput).
    void NameOutput() { namesOutput_ = true; }
    ~ToplevelRole() override {
        // The order matters: xdg-shell makes it a protocol error to destroy an xdg_surface before
        // its toplevel.
        xdg_toplevel_destroy(toplevel_);
        xdg_surface_destroy(xdgSurface_);
    }
    ToplevelRole(const ToplevelRole&) = delete;
    ToplevelRole& operator=(const ToplevelRole&) = delete;
    xdg_toplevel* Toplevel() const { return toplevel_; }

private:
    static ToplevelRole& Self(void* data) { return *static_cast<ToplevelRole*>(data); }
    // The toplevel's size comes first; the xdg_surface's configure ends the
    // set of events and is the one acknowledged.
    static void SurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
        xdg_surface_ack_configure(surface, serial);
        Self(data).events_.OnRoleConfigure(Self(data).width_, Self(data).height_);
    }
    static void ToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
        Self(data).width_ = width;
        Self(data).height_ = height;
    }
    static void Close(void* data, xdg_toplevel*) { Self(data).events_.OnRoleCloseRequest(); }
    // Nothing here uses these two events, but libwayland aborts when an event arrives whose
    // listener entry is null.
    static void Bounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
    static void Capabilities(void*, xdg_toplevel*, wl_array*) {}
    static constexpr xdg_surface_listener kSurfaceListener = {SurfaceConfigure};
    static constexpr xdg_toplevel_listener kToplevelListener = {ToplevelConfigure, Close, Bounds, Capabilities};

    RoleEvents& events_;
    xdg_surface* xdgSurface_;
    xdg_toplevel* toplevel_;
    // Kept from the last toplevel configure until the xdg_surface's configure passes them on; 0
    // means the owner chooses.
    int width_ = 0, height_ = 0;
    bool namesOutput_ = false;
};

}  // namespace

std::unique_ptr<SurfaceRole> MakeLayerRole(zwlr_layer_shell_v1* shell, wl_surface* surface, wl_output* output,
                                           Layer layer, RoleEvents& events) {
    return std::make_unique<LayerRole>(shell, surface, output, layer, events);
}

std::unique_ptr<SurfaceRole> MakeFullscreenRole(xdg_wm_base* base, wl_surface* surface, wl_output* output,
                                                RoleEvents& events) {
    auto role = std::make_unique<ToplevelRole>(base, surface, "Flurvane_Main", events);
    // Sent before the owner's first commit, so the first configure can already carry the
    // full-screen size.
    xdg_toplevel_set_fullscreen(role->Toplevel(), output);
    return role;
}

std::unique_ptr<SurfaceRole> MakeDesktopRole(xdg_wm_base* base, wl_surface* surface, RoleEvents& events) {
    // The title is the prefix alone until ForOutput supplies a name; the temporary string lives
    // until the constructor has sent it.
    auto role = std::make_unique<ToplevelRole>(base, surface, std::string(kWallpaperTitlePrefix).c_str(), events);
    role->NameOutput();
    return role;
}

}  // namespace flurvane::wayland
