// The Wayland program's roles, without a compositor: the table gives each
// command-line role the object that decides as that role must (what ends
// it, what it needs of the compositor before the loop).

#include <gtest/gtest.h>

#include <optional>

#include "posix_clocks.h"
#include "wayland_role.h"

namespace flurvane::wayland {
namespace {

struct RoleRig {
    CompositorGlobals globals;  // none: the compositor offers nothing
    SaverLaunch launch;
    PosixPacerClock clock;
    std::unique_ptr<WaylandRole> Make(LinuxRole role) {
        launch.Role = role;
        return MakeWaylandRole(RoleContext{nullptr, globals, launch, clock});
    }
};

TEST(WaylandRoles, EachRoleEndsOnlyAsItMust) {
    struct Case {
        LinuxRole Role;
        bool InputEnds, EndsWithoutOutputs, EndsOnSignal;
        std::optional<int> BeginWithoutItsProtocol;
    };
    const Case cases[] = {
        {LinuxRole::Saver, true, true, true, std::nullopt},
        // No layer shell: no background layer to draw on.
        {LinuxRole::Wallpaper, false, true, true, 1},
#ifdef FLURVANE_HAVE_LOCK
        // Only the password unlocks: no input, no signal, no lost output;
        // without the lock manager it ends at once, never unlocked.
        {LinuxRole::Lock, false, false, false, 1},
#endif
    };
    for (const Case& c : cases) {
        RoleRig rig;
        const std::unique_ptr<WaylandRole> role = rig.Make(c.Role);
        ASSERT_NE(role, nullptr) << int(c.Role);
        EXPECT_EQ(role->InputEnds(), c.InputEnds) << int(c.Role);
        EXPECT_EQ(role->EndsWithoutOutputs(), c.EndsWithoutOutputs) << int(c.Role);
        EXPECT_EQ(role->EndsOnSignal(), c.EndsOnSignal) << int(c.Role);
        EXPECT_EQ(role->Begin(), c.BeginWithoutItsProtocol) << int(c.Role);
        EXPECT_EQ(role->AfterWait(0), std::nullopt) << int(c.Role);
    }
#ifndef FLURVANE_HAVE_LOCK
    RoleRig rig;
    EXPECT_EQ(rig.Make(LinuxRole::Lock), nullptr) << "a build without the lock screen has no lock role";
#endif
}

}  // namespace
}  // namespace flurvane::wayland
