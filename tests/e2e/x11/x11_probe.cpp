// x11_probe: the end-to-end tests' window-side helper.
//
//   find TITLE MS           wait up to MS for a window titled TITLE; print its id
//   absent TITLE MS         wait up to MS until no window is titled TITLE
//   count TITLE             print how many windows are titled TITLE
//   cursor                  print "empty" or "visible" for the current cursor image
//   window [--title T] [--only wm|net] [--size WxH] [--parent ID]
//          [--override-redirect] [--fight FILE]
//                           make and map a window (titled in WM_NAME and
//                           _NET_WM_NAME, or only in one), print its id, keep it until
//                           SIGTERM or SIGINT, then destroy it; --fight: raise it
//                           whenever it is obscured, as a screen locker does, and
//                           write how many times to FILE at the end
//   top                     print the id of the topmost viewable child of the root
//   close ID                send WM_DELETE_WINDOW to window ID
//   resize ID W H           resize window ID
//   wm-state ID on|off STATE [STATE]
//                           ask the window manager to add (or remove) the
//                           _NET_WM_STATE_<STATE> of window ID, as a title
//                           bar's button does (MAXIMIZED_VERT, FULLSCREEN)
//   damage ID MS            print how many times window ID was drawn into
//                           (damage events, after the first) within MS
//   measure SECONDS [--server-pid PID] -- PROGRAM ARGS...
//                           start PROGRAM, report the milliseconds until its
//                           "Flurvane_Main" window shows a lit pixel, then
//                           frames per second (damage bursts) and CPU per cent
//                           of PROGRAM and of PID over SECONDS; ends PROGRAM
//
// Exit status 0 on success, 1 on a failed wait, 2 on bad arguments.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/window_titles.h"
#include "error_trap.h"
#include "x11_titles.h"

namespace {

using flurvane::x11::FindTitledWindow;
using flurvane::x11::WindowTitles;

// Milliseconds on the monotonic clock, so a change of the wall clock can't disturb a wait or a
// measurement. Only differences between two calls mean anything.
double NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// nanosleep refuses a nanosecond part of a second or more, hence the split: 1500 ms becomes 1 s
// and 500000000 ns. A signal can end the sleep early, so callers check the clock or the window
// again rather than count sleeps.
void SleepMs(int ms) {
    timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

int Usage() {
    std::fputs("usage: x11_probe find|absent|count|cursor|window|top|close|resize|configure|measure|preview-time ... (see source)\n",
               stderr);
    return 2;
}

// Walks the whole tree below w, w included, and adds to n, which the caller must set to zero
// first.
void CountTitled(Display* d, Window w, const std::string& title, int& n) {
    for (const std::string& t : WindowTitles(d, w))
        if (t == title) {
            ++n;
            // A window may carry the same title in more than one property; stopping at the first
            // match counts it once.
            break;
        }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    // A window can be destroyed between being listed and being queried. Its subtree then adds
    // nothing, and the count goes on with its siblings.
    if (XQueryTree(d, w, &root, &parent, &children, &count) == 0) return;
    for (unsigned int i = 0; i < count; ++i) CountTitled(d, children[i], title, n);
    if (children != nullptr) XFree(children);
}

// The handler does nothing but set this flag, which is all that is sure to be allowed in a signal
// handler; the event loop in MakeWindow reads it.
volatile sig_atomic_t g_stop = 0;
extern "C" void OnStop(int) { g_stop = 1; }

// argv starts after the command word, so argv[0] is the first option. The window lives until a
// signal sets g_stop.
int MakeWindow(Display* d, int argc, char** argv) {
    std::string title, only, fightFile;
    unsigned int w = 320, h = 240;
    bool overrideRedirect = false;
    Window parent = DefaultRootWindow(d);
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but stands last fails its i + 1 < argc test, falls through
        // the chain and ends in Usage.
        if (a == "--title" && i + 1 < argc) title = argv[++i];
        else if (a == "--only" && i + 1 < argc) only = argv[++i];
        else if (a == "--size" && i + 1 < argc) {
            // Both numbers must be read: "640x480" gives w = 640 and h = 480, while "640" converts
            // only one and is refused.
            if (std::sscanf(argv[++i], "%ux%u", &w, &h) != 2) return Usage();
        } else if (a == "--parent" && i + 1 < argc) parent = std::strtoul(argv[++i], nullptr, 0);
        else if (a == "--override-redirect") overrideRedirect = true;
        else if (a == "--fight" && i + 1 < argc) fightFile = argv[++i];
        else return Usage();
    }
    const int screen = DefaultScreen(d);
    const Window win = XCreateSimpleWindow(d, parent, 0, 0, w, h, 0, BlackPixel(d, screen),
                                           BlackPixel(d, screen));
    // This has to be set before the window is mapped, because the server looks at it then to
    // decide whether a window manager gets to handle the request.
    if (overrideRedirect) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        XChangeWindowAttributes(d, win, CWOverrideRedirect, &attributes);
    }
    // Selected before mapping, so that the very first visibility report is not missed.
    if (!fightFile.empty()) XSelectInput(d, win, VisibilityChangeMask);
    long raises = 0;
    if (only == "wm") {
        XStoreName(d, win, title.c_str());  // WM_NAME alone, as STRING
    } else if (only == "net") {
        // Format 8 makes the length a count of bytes, so the title's UTF-8 goes in as it was
        // given.
        XChangeProperty(d, win, XInternAtom(d, "_NET_WM_NAME", False),
                        XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()),
                        static_cast<int>(title.size()));
    } else if (!title.empty()) {
        flurvane::x11::SetWindowTitle(d, win, title);
    }
    XMapWindow(d, win);
    // The server has handled the creation and the mapping request before the id is printed, so a
    // reader can use the id at once. The flush is needed because output to a pipe is buffered and
    // the process stays alive.
    XSync(d, False);
    std::printf("%lu\n", win);
    std::fflush(stdout);
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    while (g_stop == 0) {
        // The 200 ms limit bounds how late a stop is noticed when the signal lands between the
        // test of g_stop and the poll. A signal during the poll makes it return -1, and the loop
        // tests the flag again.
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        if (poll(&fd, 1, 200) > 0) {
            // Takes everything queued, since events Xlib has already read from the socket would no
            // longer wake the poll.
            while (XPending(d) > 0) {
                XEvent e;
                XNextEvent(d, &e);
                // Partly and fully obscured both count. The report that follows a successful raise
                // says unobscured and is ignored, so the window does not answer its own raises.
                if (!fightFile.empty() && e.type == VisibilityNotify && e.xvisibility.state != VisibilityUnobscured) {
                    XRaiseWindow(d, win);
                    XFlush(d);
                    ++raises;
                }
            }
        }
    }
    XDestroyWindow(d, win);
    XSync(d, False);
    // The count is written only after the loop has ended, so a reader must wait for this process
    // to exit.
    if (!fightFile.empty()) {
        std::FILE* out = std::fopen(fightFile.c_str(), "w");
        if (out == nullptr) return 1;
        std::fprintf(out, "%ld\n", raises);
        std::fclose(out);
    }
    return 0;
}

// utime + stime of a process, in clock ticks.
long long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field is the program's name in parentheses, which may itself hold spaces or
    // parentheses, so the last ')' is the one that ends it. No such process gives an empty text
    // and -1.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    long long utime = 0, stime = 0;
    // The text now begins at field 3, the state, so i is the field's number in the stat line:
    // utime is 14 and stime 15.
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::atoll(f.c_str());
        if (i == 15) stime = std::atoll(f.c_str());
    }
    return utime + stime;
}

// Looks at no more than the top left 96 by 96 pixels and takes any nonzero pixel value as lit.
// Whatever is drawn only outside that corner goes unseen.
bool LitPixel(Display* d, Window w) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, w, &a) == 0) return false;
    const int size = 96;
    // The size is cut to the window's, because asking for pixels outside it is an error. A failed
    // grab counts as not lit, so callers simply try again.
    XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned int>(std::min(size, a.width)),
                              static_cast<unsigned int>(std::min(size, a.height)), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    bool lit = false;
    for (int y = 0; y < image->height && !lit; ++y)
        for (int x = 0; x < image->width && !lit; ++x) lit = XGetPixel(image, x, y) != 0;
    XDestroyImage(image);
    return lit;
}

int Measure(Display* d, int argc, char** argv) {
    if (argc < 3) return Usage();
    const double seconds = std::atof(argv[0]);
    pid_t server = 0;
    int i = 1;
    // With "5 --server-pid 812 -- prog", i moves from 1 to 3, where "--" must stand, and the
    // program starts at argv[4].
    if (std::strcmp(argv[i], "--server-pid") == 0 && i + 1 < argc) {
        server = static_cast<pid_t>(std::atoi(argv[i + 1]));
        i += 2;
    }
    if (i >= argc || std::strcmp(argv[i], "--") != 0 || i + 1 >= argc) return Usage();
    // This is the tail of main's argv, so it ends with the null pointer that execv needs.
    char** program = argv + i + 1;

    // Taken before the fork, so the time to the first frame includes starting the process.
    const double t0 = NowMs();
    const pid_t child = fork();
    if (child == 0) {
        // execv does not search PATH, so PROGRAM must be given as a path. If it fails, _exit
        // leaves without flushing the parent's copied output buffers.
        execv(program[0], program);
        _exit(127);
    }
    Window w = None;
    double firstFrame = -1;
    while (NowMs() - t0 < 10000) {
        if (w == None) w = FindTitledWindow(d, {flurvane::x11::kSaverTitle});
        if (w != None && LitPixel(d, w)) {
            firstFrame = NowMs() - t0;
            break;
        }
        flurvane::x11::TrapErrors(d);
        SleepMs(2);
    }
    if (firstFrame < 0) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        std::fprintf(stderr, "x11_probe: no lit frame within 10 s\n");
        return 1;
    }

    // The server assigns extension event numbers at run time, so damage events are recognised by
    // their offset from eventBase.
    int eventBase = 0, errorBase = 0;
    XDamageQueryExtension(d, &eventBase, &errorBase);
    // This level reports only the change from no damage to some. Each event must be followed by
    // XDamageSubtract, or no further one arrives.
    const Damage damage = XDamageCreate(d, w, XDamageReportNonEmpty);
    XSync(d, False);
    // The baselines are read after the first lit frame, which keeps start-up work out of the CPU
    // figures.
    const long long childStart = CpuTicks(child), serverStart = server > 0 ? CpuTicks(server) : 0;
    const double start = NowMs();
    // Far enough in the past that the first damage event opens a frame.
    double lastEvent = -1000;
    long frames = 0;
    while (NowMs() - start < seconds * 1000) {
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        poll(&fd, 1, 20);
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == eventBase + XDamageNotify) {
                const double now = NowMs();
                // One frame's puts arrive together; frames are ~16 ms apart.
                if (now - lastEvent > 6) ++frames;
                // Moves with each event, so the gap is measured from the previous event and not
                // from the frame's start. Events at 100, 102, 104 and 116 ms make two frames.
                lastEvent = now;
                XDamageSubtract(d, damage, None, None);
            }
        }
    }
    // The loop can overrun by a poll timeout, so the rates use the time that really passed.
    const double elapsed = (NowMs() - start) / 1000.0;
    const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
    // Ticks over hz are CPU seconds: 250 ticks at 100 per second over 5 s give 50 per cent. The
    // program must still be running here, as its stat file goes away with it.
    const double childCpu = static_cast<double>(CpuTicks(child) - childStart) / hz / elapsed * 100;
    std::printf("first frame after %.0f ms\n", firstFrame);
    std::printf("frames per second %.1f\n", static_cast<double>(frames) / elapsed);
    std::printf("saver CPU %.1f%% of one core\n", childCpu);
    if (server > 0)
        std::printf("X server CPU %.1f%% of one core\n",
                    static_cast<double>(CpuTicks(server) - serverStart) / hz / elapsed * 100);
    XDamageDestroy(d, damage);
    XSync(d, False);
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    // PROGRAM has to catch SIGTERM and exit with 0; being killed by the signal gives status 1.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

// preview-time RUNS -- PROGRAM ARGS...: starts the program RUNS times and
// prints, for each start and as the median, the milliseconds until a
// window titled "Preview Window" is viewable and until it shows a lit pixel.
int PreviewTime(Display* d, int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], "--") != 0) return Usage();
    // Text that is no number reads as 0 and is raised to 1, so the lists are never empty when the
    // medians are taken.
    const int runs = std::max(1, std::atoi(argv[0]));
    char** program = argv + 2;
    std::vector<double> mapped, shown;
    for (int run = 0; run < runs; ++run) {
        const double t0 = NowMs();
        const pid_t child = fork();
        if (child == 0) {
            execv(program[0], program);
            _exit(127);
        }
        // -1 means not seen yet. tShown is set only in a pass where tMapped is already set, so a
        // finished run has both.
        double tMapped = -1, tShown = -1;
        while (NowMs() - t0 < 10000 && tShown < 0) {
            // Looked up anew in each pass, so a window that is replaced during start-up is
            // followed.
            const Window w = FindTitledWindow(d, {flurvane::kPreviewTitle});
            XWindowAttributes a{};
            if (w != None && XGetWindowAttributes(d, w, &a) != 0 && a.map_state == IsViewable) {
                if (tMapped < 0) tMapped = NowMs() - t0;
                if (LitPixel(d, w)) tShown = NowMs() - t0;
            }
            flurvane::x11::TrapErrors(d);
            SleepMs(1);
        }
        // The program is ended and reaped before the next run, and the wait for its window to
        // vanish further down keeps that run from timing the old window.
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        if (tShown < 0) {
            std::fprintf(stderr, "x11_probe: no lit preview within 10 s\n");
            return 1;
        }
        std::printf("start %d: window viewable after %.0f ms, still shown after %.0f ms\n", run + 1, tMapped, tShown);
        mapped.push_back(tMapped);
        shown.push_back(tShown);
        while (FindTitledWindow(d, {flurvane::kPreviewTitle}) != None) SleepMs(5);
    }
    // Sorted separately, so the two medians may come from different runs. With an even number the
    // upper middle one is taken: index 2 of 4.
    std::sort(mapped.begin(), mapped.end());
    std::sort(shown.begin(), shown.end());
    std::printf("median of %d: window viewable after %.0f ms, still shown after %.0f ms\n", runs,
                mapped[mapped.size() / 2], shown[shown.size() / 2]);
    return 0;
}

}  // namespace

int Run(Display* d, int argc, char** argv) {
    const std::string command = argv[1];
    if ((command == "find" || command == "absent") && argc == 4) {
        const double until = NowMs() + std::atof(argv[3]);
        do {
            const Window w = FindTitledWindow(d, {argv[2]});
            if (command == "find" && w != None) {
                std::printf("%lu\n", w);
                return 0;
            }
            if (command == "absent" && w == None) return 0;
            SleepMs(20);
        } while (NowMs() < until);
        return 1;
    }
    if (command == "count" && argc == 3) {
        int n = 0;
        for (int s = 0; s < ScreenCount(d); ++s) CountTitled(d, RootWindow(d, s), argv[2], n);
        std::printf("%d\n", n);
        return 0;
    }
    if (command == "cursor" && argc == 2) {
        XFixesCursorImage* image = XFixesGetCursorImage(d);
        if (image == nullptr) return 1;
        bool visible = false;
        for (int i = 0; i < image->width * image->height; ++i)
            visible = visible || (image->pixels[i] & 0xff000000ul) != 0;
        std::puts(visible ? "visible" : "empty");
        XFree(image);
        return 0;
    }
    if (command == "window") return MakeWindow(d, argc - 2, argv + 2);
    if (command == "top" && argc == 2) {
        Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) == 0) return 1;
        Window top = None;
        for (unsigned int i = count; i-- > 0 && top == None;) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(d, children[i], &a) != 0 && a.map_state == IsViewable) top = children[i];
        }
        if (children != nullptr) XFree(children);
        std::printf("%lu\n", top);
        return top != None ? 0 : 1;
    }
    if (command == "close" && argc == 3) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = std::strtoul(argv[2], nullptr, 0);
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
        return flurvane::x11::TrapErrors(d) ? 1 : 0;
    }
    if (command == "resize" && argc == 5) {
        XResizeWindow(d, std::strtoul(argv[2], nullptr, 0),
                      static_cast<unsigned int>(std::atoi(argv[3])),
                      static_cast<unsigned int>(std::atoi(argv[4])));
        return flurvane::x11::TrapErrors(d) ? 1 : 0;
    }
    if (command == "configure" && argc == 5) {
        // A made-up ConfigureNotify, as any client can send one.
        const Window w = std::strtoul(argv[2], nullptr, 0);
        XEvent e{};
        e.xconfigure.type = ConfigureNotify;
        e.xconfigure.event = w;
        e.xconfigure.window = w;
        e.xconfigure.width = std::atoi(argv[3]);
        e.xconfigure.height = std::atoi(argv[4]);
        XSendEvent(d, w, False, StructureNotifyMask, &e);
        return flurvane::x11::TrapErrors(d) ? 1 : 0;
    }
    if (command == "wm-state" && (argc == 5 || argc == 6)) {
        // The EWMH request: a client message to the root window.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = std::strtoul(argv[2], nullptr, 0);
        e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = std::strcmp(argv[3], "on") == 0 ? 1 : 0;  // add, remove
        for (int i = 4; i < argc; ++i)
            e.xclient.data.l[i - 3] = static_cast<long>(
                XInternAtom(d, (std::string("_NET_WM_STATE_") + argv[i]).c_str(), False));
        e.xclient.data.l[3] = 1;  // a normal application
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        return flurvane::x11::TrapErrors(d) ? 1 : 0;
    }
    if (command == "damage" && argc == 4) {
        const Window w = std::strtoul(argv[2], nullptr, 0);
        int eventBase = 0, errorBase = 0;
        if (!XDamageQueryExtension(d, &eventBase, &errorBase)) return 1;
        const Damage damage = XDamageCreate(d, w, XDamageReportNonEmpty);
        if (flurvane::x11::TrapErrors(d)) return 1;
        const double start = NowMs();
        long count = -1;  // the first report is the window's state when asked
        while (NowMs() - start < std::atof(argv[3])) {
            pollfd fd{ConnectionNumber(d), POLLIN, 0};
            poll(&fd, 1, 20);
            while (XPending(d) > 0) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type != eventBase + XDamageNotify) continue;
                ++count;
                XDamageSubtract(d, damage, None, None);
            }
        }
        std::printf("%ld\n", count < 0 ? 0 : count);
        XDamageDestroy(d, damage);
        return 0;
    }
    if (command == "measure") return Measure(d, argc - 2, argv + 2);
    if (command == "preview-time") return PreviewTime(d, argc - 2, argv + 2);
    return Usage();
}

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fputs("x11_probe: cannot open the display\n", stderr);
        return 2;
    }
    // Must come before Run: Xlib's default handler ends the process on an X error, and the
    // commands query windows that may vanish at any moment.
    flurvane::x11::InstallErrorTrap();
    const int status = Run(d, argc, argv);
    XCloseDisplay(d);
    return status;
}
