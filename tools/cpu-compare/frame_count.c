/* frame-count.so: counts the frames a Wayland client asks to be shown, for
 * tools/cpu-compare. Loaded with LD_PRELOAD into the saver, it counts the
 * listeners added to wl_callback objects (each frame the saver commits asks
 * for one frame callback) into the 8-byte file FLURVANE_FRAME_COUNT_FILE
 * names, which the measuring script reads from outside. A measurement aid,
 * not part of any program. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client-core.h>

static volatile uint64_t* counter;

__attribute__((constructor)) static void OpenCounter(void) {
    const char* path = getenv("FLURVANE_FRAME_COUNT_FILE");
    if (path == NULL) return;
    int fd = open(path, O_RDWR);
    if (fd < 0) return;
    void* memory = mmap(NULL, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (memory != MAP_FAILED) counter = memory;
}

int wl_proxy_add_listener(struct wl_proxy* proxy, void (**implementation)(void), void* data) {
    static int (*next)(struct wl_proxy*, void (**)(void), void*);
    if (next == NULL) next = (int (*)(struct wl_proxy*, void (**)(void), void*))dlsym(RTLD_NEXT, "wl_proxy_add_listener");
    if (counter != NULL && strcmp(wl_proxy_get_class(proxy), "wl_callback") == 0)
        __atomic_add_fetch(counter, 1, __ATOMIC_RELAXED);
    return next(proxy, implementation, data);
}
