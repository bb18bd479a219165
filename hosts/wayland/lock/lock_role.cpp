/*
 * Gives a surface the lock-surface role of the session lock protocol and passes the sizes the
 * compositor sends to the RoleEvents object. MakeLockRole builds the role, whose constructor
 * creates the protocol object and registers the listener; a configure is then acknowledged and
 * forwarded. The events object is held by reference and so must outlive the role.
 */
#include "lock_role.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "ext-session-lock-client.h"

namespace flurvane::lock {
namespace {

// The protocol sends unsigned sizes; 4294967295 becomes 2147483647 here instead of a negative int.
int ToInt(std::uint32_t value) { return static_cast<int>(std::min<std::uint32_t>(value, INT_MAX)); }

class LockRole final : public wayland::SurfaceRole {
public:
    LockRole(ext_session_lock_v1* lock, wl_surface* surface, wl_output* output, wayland::RoleEvents& events)
        : events_(events), surface_(ext_session_lock_v1_get_lock_surface(lock, surface, output)) {
        ext_session_lock_surface_v1_add_listener(surface_, &kListener, this);
    }
    ~LockRole() override { ext_session_lock_surface_v1_destroy(surface_); }
    LockRole(const LockRole&) = delete;
    LockRole& operator=(const LockRole&) = delete;

    // The compositor configures a lock surface on its own; a commit before
    // the first acknowledged configure is a protocol error.
    bool CommitsFirst() const override { return false; }

private:
    static void Configure(void* data, ext_session_lock_surface_v1* surface, std::uint32_t serial,
                          std::uint32_t width, std::uint32_t height) {
        // Acknowledged first, because the handler may lead to a commit, and that commit must
        // follow the acknowledgement.
        ext_session_lock_surface_v1_ack_configure(surface, serial);
        static_cast<LockRole*>(data)->events_.OnRoleConfigure(ToInt(width), ToInt(height));
    }
    static constexpr ext_session_lock_surface_v1_listener kListener = {Configure};

    wayland::RoleEvents& events_;
    ext_session_lock_surface_v1* surface_;
};

}  // namespace

std::unique_ptr<wayland::SurfaceRole> MakeLockRole(ext_session_lock_v1* lock, wl_surface* surface, wl_output* output,
                                                   wayland::RoleEvents& events) {
    return std::make_unique<LockRole>(lock, surface, output, events);
}

}  // namespace flurvane::lock
