// The roles of the Wayland saver (wayland_role.h) and the table that picks
// one from the command line.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "covered_outputs.h"
#include "error_line.h"
#include "wayland_role.h"
#include "wlr-foreign-toplevel-client.h"
#ifdef FLURVANE_HAVE_LOCK
#include "session_lock_role.h"
#endif

namespace flurvane::wayland {
namespace {

// "/s" and the empty command line: the overlay layer above panels where the
// compositor has the layer shell, a full-screen toplevel elsewhere; the
// exit rules end it.
class SaverRole final : public WaylandRole {
public:
    explicit SaverRole(const RoleContext& context) : globals_(context.Globals) {}

    std::optional<int> Begin() override { return std::nullopt; }
    std::unique_ptr<SurfaceRole> MakeSurfaceRole(wl_surface* surface, wl_output* output,
                                                 RoleEvents& events) override {
        if (globals_.LayerShell != nullptr)
            return MakeLayerRole(globals_.LayerShell, surface, output, Layer::Overlay, events);
        return MakeFullscreenRole(globals_.WmBase, surface, output, events);
    }
    bool InputEnds() const override { return true; }

private:
    const CompositorGlobals& globals_;
};

// --wallpaper: the background layer under every window, which clicks pass
// through and input never ends. A compositor without the layer shell whose
// own shell started this program (GNOME Shell's extension, hosts/gnome)
// gets one window per output instead, titled for the output, which the
// shell makes a desktop window and shows as that output's background.
// Where the compositor lists every client's windows
// (zwlr_foreign_toplevel_manager_v1: sway, labwc), an output that holds a
// maximized or full-screen window draws nothing until it goes.
class WallpaperRole final : public WaylandRole {
public:
    explicit WallpaperRole(const RoleContext& context)
        : globals_(context.Globals), shellClient_(context.Launch.ShellClient) {}
    ~WallpaperRole() override {
        for (zwlr_foreign_toplevel_handle_v1* window : windows_) zwlr_foreign_toplevel_handle_v1_destroy(window);
        if (manager_ != nullptr) {
            // No more windows wanted; the proxy goes with the program, which
            // does not wait for the compositor's finished.
            zwlr_foreign_toplevel_manager_v1_stop(manager_);
            zwlr_foreign_toplevel_manager_v1_destroy(manager_);
        }
    }
    WallpaperRole(const WallpaperRole&) = delete;
    WallpaperRole& operator=(const WallpaperRole&) = delete;

    bool BindGlobal(wl_registry* registry, std::uint32_t name, std::string_view interface,
                    std::uint32_t version) override {
        if (interface != zwlr_foreign_toplevel_manager_v1_interface.name || manager_ != nullptr) return false;
        manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, 3u)));
        zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &kManagerListener, this);
        return true;
    }
    bool Covers(wl_output* output) const override {
        return covered_.Covered(reinterpret_cast<CoveredOutputs::Id>(output));
    }

    std::optional<int> Begin() override {
        if (globals_.LayerShell != nullptr || ShellShows()) return std::nullopt;
        SayError("this Wayland compositor offers no zwlr_layer_shell_v1, so flurvane --wallpaper "
                 "has no background layer to draw on (on GNOME the Flurvane extension shows it: "
                 "gnome-extensions enable flurvane@flurvane.org)");
        return 1;
    }
    std::unique_ptr<SurfaceRole> MakeSurfaceRole(wl_surface* surface, wl_output* output,
                                                 RoleEvents& events) override {
        if (globals_.LayerShell == nullptr && !ShellShows()) return nullptr;
        // Clicks pass through to the desktop: an empty input region.
        wl_region* none = wl_compositor_create_region(globals_.Compositor);
        wl_surface_set_input_region(surface, none);
        wl_region_destroy(none);
        if (globals_.LayerShell != nullptr)
            return MakeLayerRole(globals_.LayerShell, surface, output, Layer::Background, events);
        return MakeDesktopRole(globals_.WmBase, surface, events);
    }
    bool InputEnds() const override { return false; }

private:
    bool ShellShows() const { return shellClient_ && globals_.WmBase != nullptr; }

    static CoveredOutputs::Id IdOf(const void* p) { return reinterpret_cast<CoveredOutputs::Id>(p); }
    static WallpaperRole& Of(void* data) { return *static_cast<WallpaperRole*>(data); }

    static void OnToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* window) {
        Of(data).windows_.push_back(window);
        zwlr_foreign_toplevel_handle_v1_add_listener(window, &kWindowListener, data);
    }
    static void OnFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager) {
        zwlr_foreign_toplevel_manager_v1_destroy(manager);
        Of(data).manager_ = nullptr;
    }
    static void OnTitle(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void OnAppId(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void OnOutputEnter(void* data, zwlr_foreign_toplevel_handle_v1* window, wl_output* output) {
        Of(data).covered_.OutputEnter(IdOf(window), IdOf(output));
    }
    static void OnOutputLeave(void* data, zwlr_foreign_toplevel_handle_v1* window, wl_output* output) {
        Of(data).covered_.OutputLeave(IdOf(window), IdOf(output));
    }
    static void OnState(void* data, zwlr_foreign_toplevel_handle_v1* window, wl_array* state) {
        std::vector<std::uint32_t> states(state->size / sizeof(std::uint32_t));
        if (!states.empty()) std::memcpy(states.data(), state->data, states.size() * sizeof(std::uint32_t));
        Of(data).covered_.State(IdOf(window), states);
    }
    static void OnDone(void* data, zwlr_foreign_toplevel_handle_v1* window) { Of(data).covered_.Done(IdOf(window)); }
    static void OnClosed(void* data, zwlr_foreign_toplevel_handle_v1* window) {
        WallpaperRole& self = Of(data);
        self.covered_.Closed(IdOf(window));
        self.windows_.erase(std::remove(self.windows_.begin(), self.windows_.end(), window), self.windows_.end());
        zwlr_foreign_toplevel_handle_v1_destroy(window);
    }
    static void OnParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

    static constexpr zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {OnToplevel, OnFinished};
    static constexpr zwlr_foreign_toplevel_handle_v1_listener kWindowListener = {
        OnTitle, OnAppId, OnOutputEnter, OnOutputLeave, OnState, OnDone, OnClosed, OnParent};

    const CompositorGlobals& globals_;
    bool shellClient_;
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    std::vector<zwlr_foreign_toplevel_handle_v1*> windows_;
    CoveredOutputs covered_;
};

template <class Role>
std::unique_ptr<WaylandRole> Make(const RoleContext& context) {
    return std::make_unique<Role>(context);
}

struct RoleRow {
    LinuxRole Role;
    std::unique_ptr<WaylandRole> (*Make)(const RoleContext&);
};

// The roles this build has; a build without the lock screen lacks its row.
constexpr RoleRow kRoles[] = {
    {LinuxRole::Saver, &Make<SaverRole>},
    {LinuxRole::Wallpaper, &Make<WallpaperRole>},
#ifdef FLURVANE_HAVE_LOCK
    {LinuxRole::Lock, &lock::MakeSessionLockRole},
#endif
};

}  // namespace

std::unique_ptr<WaylandRole> MakeWaylandRole(const RoleContext& context) {
    for (const RoleRow& row : kRoles)
        if (row.Role == context.Launch.Role) return row.Make(context);
    return nullptr;
}

}  // namespace flurvane::wayland
