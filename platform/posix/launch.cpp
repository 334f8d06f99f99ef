// Running a program: posix_spawn with the program's path and one argument,
// no shell, and a wait for its end.  The program runs in a process group of
// its own, and has the terminal's foreground while it runs, as a shell's job
// has: the keyboard's signals reach it alone, and when it is stopped
// (Ctrl-Z) the finder stops too and continues it on resume.  While it runs,
// the signals that end the finder reach its whole group too (running_child).
// The signal helpers of services.h, which the host's handlers share, live here.
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/pc.h"
#include "platform/posix/services.h"

namespace pc {
namespace {

int child_terminal = -1;
volatile sig_atomic_t child_has_foreground = 0;

// Makes group the terminal's foreground group.  The finder may be in the
// background when it does (the child had the terminal): SIGTTOU is held off.
void set_foreground(pid_t group) {
    const sigset_t ttou = detail::signal_set({SIGTTOU});
    sigset_t before;
    sigprocmask(SIG_BLOCK, &ttou, &before);
    tcsetpgrp(child_terminal, group);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The finder's group has the terminal's foreground: the child can have it.
bool holds_foreground() { return child_terminal >= 0 && tcgetpgrp(child_terminal) == getpgrp(); }

// The child has stopped (Ctrl-Z, or a signal that stops it): the finder takes
// the foreground back and stops its own process group, as Ctrl-Z would have,
// so that the shell sees its job stop; once resumed, it gives the child the
// foreground again and continues it.  Where the finder does not stop (SIGTSTP
// ignored, or no shell to resume it), the child goes on at once.
void follow_stop(pid_t child) {
    detail::take_foreground_back();
    if (!detail::signal_ignored(SIGTSTP)) kill(0, SIGTSTP);
    if (holds_foreground()) {
        set_foreground(child);
        child_has_foreground = 1;
    }
    kill(-child, SIGCONT);
}

// Waits until the child has ended, following its stops; it is not reaped.
void wait_for_end(pid_t child, bool job_control) {
    const int flags = WEXITED | WNOWAIT | (job_control ? WSTOPPED : 0);
    for (;;) {
        siginfo_t info = {};
        if (waitid(P_PID, static_cast<id_t>(child), &info, flags) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (info.si_code != CLD_STOPPED) return;  // ended (or no longer ours to follow)
        // The stop is taken (an exit is never reaped here) and followed.
        siginfo_t stop = {};
        if (waitid(P_PID, static_cast<id_t>(child), &stop, WSTOPPED | WNOHANG) == 0 && stop.si_pid == child)
            follow_stop(child);
    }
}

}  // namespace

namespace detail {

volatile int running_child = 0;

void set_child_terminal(int fd) { child_terminal = fd; }

sigset_t signal_set(std::initializer_list<int> sigs) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : sigs) sigaddset(&set, sig);
    return set;
}

void set_action(int sig, void (*handler)(int), struct sigaction* before) {
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, before);
}

bool signal_ignored(int sig) {
    struct sigaction now;
    return sigaction(sig, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN;
}

void take_foreground_back() {
    if (!child_has_foreground) return;
    set_foreground(getpgrp());
    child_has_foreground = 0;
}

}  // namespace detail

int run_program(const char* path, const char* argument) {
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return DOS_NO_MEMORY;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attr);
        return DOS_NO_MEMORY;
    }
    // The program starts in a process group of its own, nothing blocked, with
    // the default actions for the keyboard's signals (the finder ignores them).
    const sigset_t defaults = detail::signal_set({SIGINT, SIGQUIT}), none = detail::signal_set({});
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    detail::terminal_release();
    struct sigaction old_int, old_quit;
    detail::set_action(SIGINT, SIG_IGN, &old_int);
    detail::set_action(SIGQUIT, SIG_IGN, &old_quit);

    // The child takes the foreground itself, before it runs anything, so it
    // never reads the terminal from the background.
    const bool job_control = holds_foreground();
    if (job_control) posix_spawn_file_actions_addtcsetpgrp_np(&actions, child_terminal);

    // SIGTERM and SIGHUP (whose handlers look at running_child) wait until the
    // child is known, and it is reaped only once it no longer stands there.
    const sigset_t ending = detail::signal_set({SIGTERM, SIGHUP});
    sigset_t before;
    sigprocmask(SIG_BLOCK, &ending, &before);
    char* argv[] = {const_cast<char*>(path), const_cast<char*>(argument), nullptr};
    pid_t pid;
    int err = posix_spawn(&pid, path, &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err == 0) {
        detail::running_child = pid;
        child_has_foreground = job_control ? 1 : 0;
        sigprocmask(SIG_SETMASK, &before, nullptr);
        wait_for_end(pid, job_control);
        sigprocmask(SIG_BLOCK, &ending, nullptr);
        detail::take_foreground_back();
        detail::running_child = 0;
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);

    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    detail::terminal_reclaim();
    return detail::dos_error_from_errno(err);  // 5 for a file that may not be run
}

}  // namespace pc
