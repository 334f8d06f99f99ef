// Running a program: posix_spawn with the program's path and one argument,
// no shell, and a wait for its end.  While it runs, the signals that end the
// finder reach it too (running_child).
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/pc.h"
#include "platform/posix/services.h"

namespace pc {

namespace detail {
volatile int running_child = 0;
}

namespace {

// The signals whose handlers look at running_child.
sigset_t ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

int spawn_error(int err) {
    switch (err) {
    case ENOENT:
        return DOS_FILE_NOT_FOUND;
    case ENOEXEC:
        return DOS_BAD_FORMAT;
    case EACCES:
    case EPERM:
        return DOS_ACCESS_DENIED;  // a file that may not be run
    default:
        return detail::dos_error_from_errno(err);
    }
}

}  // namespace

int run_program(const char* path, const char* argument) {
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return DOS_NO_MEMORY;
    // The program starts with the default actions for the keyboard's signals
    // (which the finder ignores while it waits) and nothing blocked.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    struct sigaction ignore = {}, old_int, old_quit;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);

    detail::terminal_release();
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);

    // SIGTERM and SIGHUP wait until the child is known; then they are passed
    // on to it.  It is reaped only once it no longer stands in running_child.
    sigset_t ending = ending_signals(), before;
    sigprocmask(SIG_BLOCK, &ending, &before);
    char* argv[] = {const_cast<char*>(path), const_cast<char*>(argument), nullptr};
    pid_t pid;
    int err = posix_spawn(&pid, path, nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (err == 0) {
        detail::running_child = pid;
        sigprocmask(SIG_SETMASK, &before, nullptr);
        siginfo_t info;
        while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        sigprocmask(SIG_BLOCK, &ending, nullptr);
        detail::running_child = 0;
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);

    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    detail::terminal_reclaim();
    return err == 0 ? DOS_OK : spawn_error(err);
}

}  // namespace pc
