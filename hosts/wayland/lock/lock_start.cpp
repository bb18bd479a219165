#include "lock_start.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "error_line.h"

namespace flurvane::lock {
namespace {

std::unique_ptr<PreparedLock>& Prepared() {
    static std::unique_ptr<PreparedLock> prepared;
    return prepared;
}

// --daemonize: the child's end of the pipe the parent waits on.
int g_lockedFd = -1;

// --daemonize: forks. The parent waits for one byte (the session is locked)
// and exits 0, or, when the pipe ends without it, exits as the child did
// (1 when that cannot be known); it never returns. The child returns, in a
// session of its own.
void Daemonize() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;  // no pipe: the lock stays in the foreground
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (child == 0) {
        close(fds[0]);
        setsid();
        g_lockedFd = fds[1];
        return;
    }
    close(fds[1]);
    char word = 0;
    ssize_t got;
    do {
        got = read(fds[0], &word, 1);
    } while (got < 0 && errno == EINTR);
    if (got == 1) _exit(0);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    _exit(WIFEXITED(status) && WEXITSTATUS(status) != 0 ? WEXITSTATUS(status) : 1);
}

void* Nothing(void*) { return nullptr; }

// Fonts are found by a thread Pango starts when the prompt is first drawn;
// a process that cannot start one would end there, with the session
// locked. A thread started and joined here says whether one can be had.
int ThreadProbe() {
    pthread_t thread;
    const int error = pthread_create(&thread, nullptr, &Nothing, nullptr);
    if (error == 0) pthread_join(thread, nullptr);
    return error;
}

}  // namespace

int PrepareLock(const LockOptions& options, const char* configDir) {
    if (options.Daemonize) Daemonize();
    HardenProcess();
    // The descriptors: the soft limit goes up to what the hard one allows.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        const rlim_t wanted = files.rlim_max == RLIM_INFINITY ? 4096 : std::min<rlim_t>(files.rlim_max, 4096);
        if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < wanted) {
            files.rlim_cur = wanted;
            setrlimit(RLIMIT_NOFILE, &files);
            getrlimit(RLIMIT_NOFILE, &files);
        }
        if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < static_cast<rlim_t>(kMinimumFiles)) {
            SayError("not locking: only " + std::to_string(files.rlim_cur) +
                     " descriptors may be open (ulimit -n), and the lock needs " + std::to_string(kMinimumFiles));
            return 1;
        }
    }
    auto prepared = std::make_unique<PreparedLock>();
    prepared->Options = options;
    prepared->Password = std::make_unique<PamCheck>(kPasswordService, "", configDir);
    if (options.Fingerprint)
        prepared->Fingerprint =
            std::make_unique<PamCheck>(kFingerprintService, "", configDir, Conversation::Fingerprint);
    const bool made = prepared->Password->Spawn() && (!prepared->Fingerprint || prepared->Fingerprint->Spawn());
    const int error = errno;
    if (!made) {
        SayError(std::string("not locking: the password check's process could not be made: ") +
                 (CurrentUserName().empty() ? "this user has no entry in the password database"
                                            : std::strerror(error)));
        return 1;
    }
    if (const int thread = ThreadProbe(); thread != 0) {
        SayError(std::string("not locking: no thread can be started (ulimit -u?): ") + std::strerror(thread));
        return 1;
    }
    Prepared() = std::move(prepared);
    return -1;
}

void ReportLocked() {
    if (g_lockedFd < 0) return;
    const char word = 'y';
    while (write(g_lockedFd, &word, 1) < 0 && errno == EINTR) {
    }
    close(g_lockedFd);
    g_lockedFd = -1;
}

std::unique_ptr<PreparedLock> TakePreparedLock() {
    if (!Prepared() && PrepareLock(LockOptions{}) >= 0) return nullptr;
    return std::move(Prepared());
}

}  // namespace flurvane::lock
