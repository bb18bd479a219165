// wl-bare-compositor: a Wayland server that offers only the core globals it
// is told to, and does nothing with them, for the tests of what the saver
// says about a compositor that lacks one.
//
//   wl-bare-compositor SOCKET [wl_compositor] [wl_shm]
//
// Listens on SOCKET in $XDG_RUNTIME_DIR until killed.

#include <wayland-server-core.h>
#include <wayland-server-protocol.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// A client may bind the global; its requests are never answered.
void BindCompositor(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    wl_resource* resource = wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
    if (resource == nullptr) wl_client_post_no_memory(client);
}

void BindShm(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    wl_resource* resource = wl_resource_create(client, &wl_shm_interface, static_cast<int>(version), id);
    if (resource == nullptr) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_shm_send_format(resource, WL_SHM_FORMAT_XRGB8888);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: wl-bare-compositor SOCKET [wl_compositor] [wl_shm]\n");
        return 2;
    }
    wl_display* display = wl_display_create();
    if (display == nullptr || wl_display_add_socket(display, argv[1]) != 0) {
        std::fprintf(stderr, "wl-bare-compositor: cannot listen on %s\n", argv[1]);
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "wl_compositor") == 0) {
            wl_global_create(display, &wl_compositor_interface, 4, nullptr, BindCompositor);
        } else if (std::strcmp(argv[i], "wl_shm") == 0) {
            wl_global_create(display, &wl_shm_interface, 1, nullptr, BindShm);
        } else {
            std::fprintf(stderr, "wl-bare-compositor: unknown global %s\n", argv[i]);
            return 2;
        }
    }
    wl_display_run(display);
    wl_display_destroy(display);
    return 0;
}
