/*
 * Turns termination signals into a flag to poll and a pipe byte that wakes a sleeping event loop;
 * InstallTerminationHandlers comes first, since TerminationFd gives -1 until it has made the pipe.
 */
#include "termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace flurvane {
namespace {

volatile std::sig_atomic_t g_requested = 0;
int g_pipe[2] = {-1, -1};

extern "C" void OnTermination(int) {
    g_requested = 1;
    if (g_pipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
    }
}

}  // namespace

void InstallTerminationHandlers() {
    if (g_pipe[0] < 0 && pipe(g_pipe) == 0) {
        for (int fd : g_pipe) {
            // With a blocking write end, a full pipe would hang the handler. Non-blocking, the
            // write just fails, and g_requested already carries the request.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    struct sigaction action {};
    action.sa_handler = OnTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a sleep or poll returns at once
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}

bool TerminationRequested() { return g_requested != 0; }

int TerminationFd() { return g_pipe[0]; }

}  // namespace flurvane
