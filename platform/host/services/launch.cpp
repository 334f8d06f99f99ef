// Running a program: posix_spawn with the program's path and one argument,
// no shell, and a wait for its end.
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/pc.h"
#include "platform/services.h"

namespace pc {
namespace {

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

    char* argv[] = {const_cast<char*>(path), const_cast<char*>(argument), nullptr};
    pid_t pid;
    int err = posix_spawn(&pid, path, nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (err == 0) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }

    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    detail::terminal_reclaim();
    return err == 0 ? DOS_OK : spawn_error(err);
}

}  // namespace pc
