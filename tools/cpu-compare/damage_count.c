/* damage-count: runs a drawing program in a window of its own and measures,
 * from outside, how many frames it shows and what CPU it and the X server
 * use meanwhile.
 *
 *   damage-count --size WxH --warmup S --seconds S [--gap MS] [--server-pid PID]
 *                -- PROGRAM ARGS...
 *
 * The window is created here (override-redirect, mapped at 0,0); every
 * argument "{window}" of the program is replaced by its id in hexadecimal.
 * Frames are counted with the X Damage extension: damage reports that come
 * closer together than --gap milliseconds (default 4) belong to one frame,
 * since a program may send a frame in several requests. After the warm-up,
 * the CPU time of the program and of the server (from /proc) and the frames
 * are counted for the given seconds, and one line is printed:
 *
 *   frames=N seconds=S fps=F program_cpu_pct=P server_cpu_pct=Q
 *
 * The program is ended (SIGTERM, then SIGKILL) before exit. */

#define _POSIX_C_SOURCE 200809L

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* User plus system CPU seconds of a process, or -1. */
static double CpuSeconds(pid_t pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE* f = fopen(path, "r");
    if (f == NULL) return -1;
    char buffer[2048];
    size_t n = fread(buffer, 1, sizeof buffer - 1, f);
    fclose(f);
    buffer[n] = '\0';
    const char* p = strrchr(buffer, ')');
    if (p == NULL) return -1;
    unsigned long utime = 0, stime = 0;
    if (sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return -1;
    return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

static void Usage(FILE* to) {
    fputs("usage: damage-count --size WxH --warmup S --seconds S [--gap MS] [--server-pid PID]\n"
          "                    -- PROGRAM ARGS...   ({window} in ARGS becomes the window id)\n",
          to);
}

static pid_t child = -1;

static void EndChild(void) {
    if (child <= 0) return;
    kill(child, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(child, NULL, WNOHANG) == child) {
            child = -1;
            return;
        }
        const struct timespec pause = {0, 20000000};
        nanosleep(&pause, NULL);
    }
    kill(child, SIGKILL);
    waitpid(child, NULL, 0);
    child = -1;
}

int main(int argc, char** argv) {
    int width = 0, height = 0;
    double warmup = 3, seconds = 20, gapMs = 4;
    long serverPid = 0;
    int programAt = -1;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--") == 0) {
            programAt = i + 1;
            break;
        }
        if (strcmp(argv[i], "--help") == 0) {
            Usage(stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            Usage(stderr);
            return 2;
        }
        const char* value = argv[++i];
        char* end = NULL;
        if (strcmp(argv[i - 1], "--size") == 0) {
            if (sscanf(value, "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
                fprintf(stderr, "damage-count: bad size '%s'\n", value);
                return 2;
            }
        } else if (strcmp(argv[i - 1], "--warmup") == 0) {
            warmup = strtod(value, &end);
        } else if (strcmp(argv[i - 1], "--seconds") == 0) {
            seconds = strtod(value, &end);
        } else if (strcmp(argv[i - 1], "--gap") == 0) {
            gapMs = strtod(value, &end);
        } else if (strcmp(argv[i - 1], "--server-pid") == 0) {
            serverPid = strtol(value, &end, 10);
        } else {
            fprintf(stderr, "damage-count: unknown option %s\n", argv[i - 1]);
            return 2;
        }
        if (end != NULL && *end != '\0') {
            fprintf(stderr, "damage-count: bad value '%s' for %s\n", value, argv[i - 1]);
            return 2;
        }
    }
    if (programAt < 0 || programAt >= argc || width == 0 || !(seconds > 0) || !(warmup >= 0)) {
        Usage(stderr);
        return 2;
    }

    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "damage-count: cannot open the display\n");
        return 1;
    }
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        fprintf(stderr, "damage-count: the server has no DAMAGE extension\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes;
    memset(&attributes, 0, sizeof attributes);
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.override_redirect = True;
    const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, (unsigned)width,
                                        (unsigned)height, 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWBackPixel | CWOverrideRedirect, &attributes);
    XStoreName(display, window, "damage-count");
    XMapWindow(display, window);
    const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
    XSync(display, False);

    char windowId[32];
    snprintf(windowId, sizeof windowId, "0x%lx", (unsigned long)window);
    char** programArgs = calloc((size_t)(argc - programAt + 1), sizeof(char*));
    if (programArgs == NULL) return 1;
    for (int i = programAt; i < argc; ++i)
        programArgs[i - programAt] = strcmp(argv[i], "{window}") == 0 ? windowId : argv[i];

    child = fork();
    if (child == 0) {
        execvp(programArgs[0], programArgs);
        fprintf(stderr, "damage-count: cannot run %s: %s\n", programArgs[0], strerror(errno));
        _exit(127);
    }
    if (child < 0) {
        fprintf(stderr, "damage-count: fork failed\n");
        return 1;
    }

    const double start = Now();
    const double measureFrom = start + warmup;
    const double measureTo = measureFrom + seconds;
    double lastDamage = -1;
    long frames = 0;
    int measuring = 0;
    double programCpu0 = 0, serverCpu0 = 0, measuredFrom = 0;
    const int fd = ConnectionNumber(display);
    for (;;) {
        const double now = Now();
        if (!measuring && now >= measureFrom) {
            measuring = 1;
            frames = 0;
            measuredFrom = now;
            programCpu0 = CpuSeconds(child);
            serverCpu0 = serverPid > 0 ? CpuSeconds((pid_t)serverPid) : 0;
        }
        if (now >= measureTo) break;
        if (waitpid(child, NULL, WNOHANG) == child) {
            child = -1;
            fprintf(stderr, "damage-count: %s ended early\n", programArgs[0]);
            return 1;
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == damageEvent + XDamageNotify) {
                const double t = Now();
                if (lastDamage < 0 || (t - lastDamage) * 1000.0 > gapMs) {
                    if (measuring) ++frames;
                }
                lastDamage = t;
                XDamageSubtract(display, damage, None, None);
            }
        }
        XFlush(display);
        struct pollfd p = {fd, POLLIN, 0};
        poll(&p, 1, 1);
    }
    const double wall = Now() - measuredFrom;
    const double programCpu = CpuSeconds(child) - programCpu0;
    const double serverCpu = serverPid > 0 ? CpuSeconds((pid_t)serverPid) - serverCpu0 : 0;
    EndChild();
    printf("frames=%ld seconds=%.2f fps=%.2f program_cpu_pct=%.2f server_cpu_pct=%.2f\n", frames, wall,
           (double)frames / wall, 100.0 * programCpu / wall, 100.0 * serverCpu / wall);
    XDamageDestroy(display, damage);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    free(programArgs);
    return 0;
}
