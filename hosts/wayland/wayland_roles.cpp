// The roles of the Wayland saver (wayland_role.h) and the table that picks
// one from the command line.

#include <cstdio>

#include "error_line.h"
#include "wayland_role.h"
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
class WallpaperRole final : public WaylandRole {
public:
    explicit WallpaperRole(const RoleContext& context)
        : globals_(context.Globals), shellClient_(context.Launch.ShellClient) {}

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

    const CompositorGlobals& globals_;
    bool shellClient_;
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
