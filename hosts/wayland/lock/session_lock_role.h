#pragma once
// flurvane --lock as the Wayland saver's role (wayland_role.h): the session
// lock (session_lock.h) asked for before the loop, a lock surface on every
// output, the prompt over each frame. Input and termination signals end
// nothing, and the program waits locked when the last output goes; it ends
// when the session is unlocked, or with status 1 when the compositor
// refuses the lock.

#include <memory>

#include "wayland_role.h"

namespace flurvane::lock {

std::unique_ptr<wayland::WaylandRole> MakeSessionLockRole(const wayland::RoleContext& context);

}  // namespace flurvane::lock
