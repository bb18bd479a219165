// The X11 host's present under an Xvfb the benchmark starts and ends itself:
// the whole frame sent every frame against only the changed rectangles, at
// 1920x1080 and 3840x2160, with the frames of the default and heavy
// scenarios.

#include "present.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame_image.h"
#include "saver/saver_state.h"
#include "saver/time_step.h"
#include "scenarios.h"

namespace flurvane::bench {
namespace {

// An Xvfb of our own, ended with the object.
class Xvfb {
public:
    // Starts the server and waits until it has reported its display number through a pipe. On
    // failure no exception is thrown: Connection() stays null, which the caller has to check.
    Xvfb(int width, int height) {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
        // The server is told the number of the pipe's write end. The descriptor stays open across
        // exec, so the same number is valid in the new program.
        const std::string fd = std::to_string(fds[1]);
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            // Sends the server's output and error text away, so it can't mix with the benchmark's
            // report.
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size.c_str(), "-dpi", "96",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            // Reached only if exec failed. Ending this way skips the exit handlers and buffered
            // output copied from the parent, and it closes the child's write end, so the parent's
            // read ends.
            _exit(127);
        }
        // The parent must give up its own write end before reading. Otherwise a server that dies
        // early would never cause an end of file, and the read loop would wait forever.
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            return;
        }
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        // The server picks a free display itself; if it writes "42", the connection goes to ":42".
        // An empty number means it ended without reporting one.
        if (!number.empty()) display_ = XOpenDisplay((":" + number).c_str());
    }
    // Closes the connection while the server still lives, then ends the server and waits for it,
    // so no zombie process is left between benchmarks.
    ~Xvfb() {
        if (display_ != nullptr) XCloseDisplay(display_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    // A copy would close the same connection and signal the same process a second time.
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    Display* Connection() const { return display_; }
    pid_t Pid() const { return pid_; }

private:
    // Stays -1 if the pipe or the fork failed. The destructor signals only positive values, as
    // kill() with -1 would reach every process the user may signal.
    pid_t pid_ = -1;
    Display* display_ = nullptr;
};

// CPU time of a process so far (user + system), from /proc.
double ProcessCpuSeconds(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return 0;
    char buffer[1024] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = '\0';
    // The command name stands in parentheses and may itself hold spaces or a closing parenthesis,
    // so the fields are counted from the last one.
    const char* p = std::strrchr(buffer, ')');
    if (p == nullptr) return 0;
    unsigned long utime = 0, stime = 0;
    // Fields after the command: state, then 10 numbers, then utime and stime.
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return 0;
    // The kernel reports clock ticks. At 100 ticks per second, 250 ticks give 2.5 seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Counts only the calling thread while it runs, so time spent waiting for the server shows up in
// the wall figure but not here.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct PresentFigures {
    std::string Name;
    double WallUs = 0;
    double ClientCpuUs = 0;
    double ServerCpuUs = 0;
    double CopiedKiB = 0;  // from the surface into the image, per frame
    double SentKiB = 0;    // of the image to the server, per frame
    bool SharedMemory = false;
};

// Gets one entry per finished run, in the order of running, so repetitions show up as rows of
// their own.
std::vector<PresentFigures>& PresentResults() {
    static std::vector<PresentFigures> results;
    return results;
}

// Gives each run its own server, window, image and saver. Drawing and erasing stay outside the
// timed part; only the present between them is measured.
void BenchPresent(benchmark::State& state, const Scenario* scenario, int width, int height, bool whole,
                  std::string name) {
    Xvfb server(width, height);
    Display* display = server.Connection();
    if (display == nullptr) {
        state.SkipWithError("Xvfb could not be started");
        return;
    }
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.override_redirect = True;
    const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0,
                                        static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                        DefaultDepth(display, screen), InputOutput, DefaultVisual(display, screen),
                                        CWBackPixel | CWOverrideRedirect, &attributes);
    XMapWindow(display, window);
    // Waits until the server has handled the creation and mapping of the window, so that work
    // doesn't fall into the image's set-up or the measured frames.
    XSync(display, False);
    {
        // Lives in an inner block so that it is destroyed before its window is, and before the
        // connection closes.
        x11::FrameImage image(display, window, DefaultVisual(display, screen), DefaultDepth(display, screen));
        if (!image.Resize(width, height)) {
            state.SkipWithError("no image");
            return;
        }
        Random random;
        auto saver = std::make_unique<SaverState>(random);
        SaverState& s = *saver;
        // The saver draws straight into the image's surface memory, so the row length must be the
        // image's own and the image must outlive the drawing.
        s.Resize(image.SurfacePixels(), width, height, image.RowBytes());
        s.Load(scenario->Config, DeriveLags(scenario->TimeStep));
        s.Activate();
        // The driver's record of what each present sends.
        FrameDamage damage;
        // Has to run between Frame() and EraseFrame(), while the frame's pixels still stand on the
        // surface. Presented() comes last because it closes the record that Collect() and
        // FrameChanges() worked on.
        const auto present = [&](bool sendWhole) {
            damage.Collect(s.Screen);
            image.MarkChanges(FrameChanges(s.Screen, damage));
            if (sendWhole) image.MarkWhole();
            image.Present();
            damage.Presented();
        };
        // Warms up as ScenarioRun does: at least 1500 frames, then on until the pool is full, at
        // most 20000. These frames send only the changes, in the whole-frame benchmark too.
        for (int n = 0; n < 20000 && (n < 1500 || s.Pool.LiveLast + 1 < s.Pool.PoolSize); ++n) {
            s.Frame();
            present(false);
            s.EraseFrame();
        }
        // The baselines are taken after the warm-up, as these counters have been running since the
        // start and only their growth counts.
        const double server0 = ProcessCpuSeconds(server.Pid());
        const std::uint64_t copied0 = image.BytesCopied(), sent0 = image.BytesSent();
        double client = 0;
        double wall = 0;
        std::int64_t frames = 0;
        for (auto _ : state) {
            s.Frame();
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = ThreadCpuSeconds();
            present(whole);
            client += ThreadCpuSeconds() - c0;
            const auto t1 = std::chrono::steady_clock::now();
            const double seconds = std::chrono::duration<double>(t1 - t0).count();
            state.SetIterationTime(seconds);
            wall += seconds;
            s.EraseFrame();
            ++frames;
        }
        // Read once around the whole loop, since a single frame is far shorter than a tick. At 100
        // ticks per second, one tick over 300 frames already makes about 33 us per frame.
        const double serverCpu = ProcessCpuSeconds(server.Pid()) - server0;
        const double n = frames > 0 ? static_cast<double>(frames) : 1.0;
        PresentFigures f;
        f.Name = name;
        f.WallUs = wall / n * 1e6;
        f.ClientCpuUs = client / n * 1e6;
        f.ServerCpuUs = serverCpu / n * 1e6;
        // A full 1920x1080 frame at 4 bytes per pixel is 8294400 bytes, or 8100 KiB.
        f.CopiedKiB = static_cast<double>(image.BytesCopied() - copied0) / n / 1024.0;
        f.SentKiB = static_cast<double>(image.BytesSent() - sent0) / n / 1024.0;
        f.SharedMemory = image.UsesSharedMemory();
        state.counters["client_cpu_us"] = f.ClientCpuUs;
        state.counters["server_cpu_us"] = f.ServerCpuUs;
        state.counters["copied_kib"] = f.CopiedKiB;
        state.counters["sent_kib"] = f.SentKiB;
        state.counters["shm"] = f.SharedMemory ? 1 : 0;
        PresentResults().push_back(f);
        s.End();
    }
    XDestroyWindow(display, window);
    XSync(display, False);
}

}  // namespace

void RegisterPresentBenchmarks(int frames) {
    // Caps the frames per benchmark: --frames 1000 measures 300 here, --frames 100 measures 100.
    const int count = frames < 300 ? frames : 300;
    struct Size {
        int W, H;
    } sizes[] = {{1920, 1080}, {3840, 2160}};
    for (const Size& size : sizes) {
        for (const Scenario& scenario : Scenarios()) {
            // The sizes come from the list above and not from the scenario, so heavy-4k would only
            // repeat heavy at 3840x2160.
            if (std::strcmp(scenario.Name, "heavy-4k") == 0) continue;  // heavy at both sizes
            for (bool whole : {true, false}) {
                const std::string name = "Present/" + std::to_string(size.W) + "x" + std::to_string(size.H) +
                                         "/" + scenario.Name + "/" + (whole ? "whole" : "changed");
                benchmark::RegisterBenchmark(name.c_str(), BenchPresent, &scenario, size.W, size.H, whole, name)
                    ->Iterations(count)
                    ->UseManualTime()
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
}

void PrintPresentSummary() {
    if (PresentResults().empty()) return;
    std::printf("\nX11 present under Xvfb, per frame (the host's FrameImage::Present, MIT-SHM when offered)\n");
    std::printf("%-40s %10s %14s %14s %11s %9s %5s\n", "benchmark", "wall us", "saver cpu us", "server cpu us",
                "copied KiB", "sent KiB", "shm");
    for (const PresentFigures& f : PresentResults())
        std::printf("%-40s %10.1f %14.1f %14.1f %11.1f %9.1f %5s\n", f.Name.c_str(), f.WallUs, f.ClientCpuUs,
                    f.ServerCpuUs, f.CopiedKiB, f.SentKiB, f.SharedMemory ? "yes" : "no");
    std::printf("whole: the full frame sent every frame; changed: the pixels drawn or erased since the last\n"
                "present copied into the image, their tiles sent (the host's way). Server CPU comes from /proc\n"
                "in clock ticks, so it is coarse. Copied and sent: bytes per frame.\n");
}

}  // namespace flurvane::bench
