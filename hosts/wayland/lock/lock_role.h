#pragma once
// An output's surface as a lock surface of ext-session-lock-v1: shown only
// while the session is locked, above everything, in the exact size each
// configure gives (a buffer of another size is a protocol error).

#include <wayland-client.h>

#include <memory>

#include "surface_role.h"

struct ext_session_lock_v1;

namespace flurvane::lock {

std::unique_ptr<wayland::SurfaceRole> MakeLockRole(ext_session_lock_v1* lock, wl_surface* surface, wl_output* output,
                                                   wayland::RoleEvents& events);

}  // namespace flurvane::lock
