// The host's signal handlers and the async-signal-safe terminal restore.
#include "signals.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/posix/services.h"
#include "stderr_keep.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace host {
namespace {

using pc::detail::set_action;

constexpr std::initializer_list<int> END_SIGNALS = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
constexpr long CHILD_GRACE_MS = 2000;

struct Terminal {
    int fd = -1;
    termios shell_modes;
    char leave[512];
    size_t leave_len = 0;
    char enter[256];
    size_t enter_len = 0;
};

Terminal tty;
volatile sig_atomic_t held = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t resumed = 0;
struct sigaction before_crash[NSIG];  // the handlers a crash is given back to

// Copies a terminfo string without its padding marks ("$<5>").
size_t copy_without_padding(char* out, size_t cap, const char* in) {
    size_t n = 0;
    for (const char* s = in; *s && n + 1 < cap; ++s) {
        const char* end = s[0] == '$' && s[1] == '<' ? strchr(s, '>') : nullptr;
        if (end != nullptr)
            s = end;
        else
            out[n++] = *s;
    }
    return n;
}

// Leaves the program's screen and puts back the given modes.  The shell may
// have taken the terminal back already (it does so as soon as the rest of the
// job has stopped): SIGTTOU is ignored meanwhile, so that changing the modes
// from the background does not stop the program on the way out.
void give_back(const termios& modes) {
    struct sigaction before;
    set_action(SIGTTOU, SIG_IGN, &before);
    pc::detail::write_all(tty.fd, tty.leave, tty.leave_len);
    tcsetattr(tty.fd, TCSANOW, &modes);
    sigaction(SIGTTOU, &before, nullptr);
}

// Raises sig with its default action, let through though its handler blocks it.
void raise_default(int sig) {
    set_action(sig, SIG_DFL);
    const sigset_t set = pc::detail::signal_set({sig});
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

long monotonic_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// A child program that has the terminal (the viewer) gets the signal too,
// with its whole process group, and CHILD_GRACE_MS to end; then what is left
// of the group is killed, and only then the child reaped (so the group's id
// names its group alone).  The terminal's foreground is then the program's
// again and the terminal as the shell had it, whatever the child left.
void end_child(int sig) {
    pid_t child = pc::detail::running_child;
    if (child <= 0) return;
    kill(-child, sig);
    kill(-child, SIGCONT);  // a stopped program gets the signal too
    long until = monotonic_ms() + CHILD_GRACE_MS;
    for (;;) {
        siginfo_t info = {};
        int got = waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT);
        if ((got == 0 && info.si_pid == child) || (got < 0 && errno != EINTR)) break;
        if (monotonic_ms() >= until) break;
        timespec pause = {0, 10 * 1000000L};
        nanosleep(&pause, nullptr);
    }
    kill(-child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    pc::detail::running_child = 0;
    pc::detail::take_foreground_back();
    if (tty.fd >= 0 && !held) give_back(tty.shell_modes);
}

// Ctrl-C, SIGTERM, SIGHUP, SIGQUIT: the program ends now.  No new file is
// left half-written; the default action then gives the status 128 + signal.
[[noreturn]] void on_end_signal(int sig) {
    end_child(sig);
    restore_terminal_now();
    pc::detail::remove_pending_files();
    raise_default(sig);
    _exit(128 + sig);
}

// A crash: the terminal is given back, then the crash goes on to the handler
// that was there before (a sanitizer's report, or the default action).
void on_crash(int sig, siginfo_t* info, void*) {
    restore_terminal_now();
    pc::detail::remove_pending_files();
    sigaction(sig, &before_crash[sig], nullptr);
    // A fault raised by the processor happens again when the handler returns;
    // a signal that was sent is sent again (it stays pending until then).
    if (info != nullptr && info->si_code > 0 && sig != SIGABRT) return;
    raise(sig);
}

// Ctrl-Z: the shell gets the terminal as it had it; on resume the program
// takes it back and the next present repaints the whole screen.
void on_stop(int) {
    int saved_errno = errno;
    bool was_held = held != 0;
    termios program_modes;
    if (was_held) {
        tcgetattr(tty.fd, &program_modes);
        give_back(tty.shell_modes);
        stderr_keep_give_back();
    }
    raise_default(SIGTSTP);
    // Resumed.
    set_action(SIGTSTP, on_stop);
    if (was_held) {
        tcsetattr(tty.fd, TCSANOW, &program_modes);
        pc::detail::write_all(tty.fd, tty.enter, tty.enter_len);
        stderr_keep_start();
        resumed = 1;
    }
    errno = saved_errno;
}

void on_window_change(int) { resized = 1; }

// True once after flag was set.
bool take(volatile sig_atomic_t& flag) {
    if (!flag) return false;
    flag = 0;
    return true;
}

}  // namespace

void signals_install() {
    // No SA_RESTART: a wait for a key or a sleep is cut short, so that the
    // screen is repainted at once after a resize or a resume.  A signal the
    // program was started with ignored (nohup, a background job) stays so.
    // While one of them is handled, the others wait: the program ends once.
    struct sigaction end = {};
    end.sa_handler = on_end_signal;
    end.sa_mask = pc::detail::signal_set(END_SIGNALS);
    for (int sig : END_SIGNALS)
        if (!pc::detail::signal_ignored(sig)) sigaction(sig, &end, nullptr);
    if (!pc::detail::signal_ignored(SIGTSTP)) set_action(SIGTSTP, on_stop);
    set_action(SIGWINCH, on_window_change);
    for (int sig : CRASH_SIGNALS) {
        struct sigaction sa = {};
        sa.sa_sigaction = on_crash;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, &before_crash[sig]);
    }
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(restore_terminal_now);
#endif
}

void signals_set_terminal(int fd, const termios& shell_modes, const char* leave, const char* enter) {
    tty.fd = fd;
    tty.shell_modes = shell_modes;
    tty.leave_len = copy_without_padding(tty.leave, sizeof tty.leave, leave);
    tty.enter_len = copy_without_padding(tty.enter, sizeof tty.enter, enter);
}

void signals_terminal_held(bool h) {
    held = h ? 1 : 0;
    if (h)
        stderr_keep_start();
    else
        stderr_keep_give_back();
}

void restore_terminal_now() {
    if (!held || tty.fd < 0) return;
    held = 0;
    give_back(tty.shell_modes);
    stderr_keep_give_back();
}

void end_on_hangup() {
    const sigset_t ending = pc::detail::signal_set(END_SIGNALS);
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    on_end_signal(SIGHUP);
}

bool take_resize() { return take(resized); }

bool resize_pending() { return resized != 0; }

void wait_for_window_change() {
    // The change is looked for with SIGWINCH blocked, and waited for with it
    // let in, in one step: a change that comes in between is not missed.
    const sigset_t winch = pc::detail::signal_set({SIGWINCH});
    sigset_t before;
    sigprocmask(SIG_BLOCK, &winch, &before);
    if (!resized && !resumed) {
        sigset_t during = before;
        sigdelset(&during, SIGWINCH);
        pollfd p = {tty.fd, 0, 0};  // no input asked for: only a hang-up or an error
        if (ppoll(&p, 1, nullptr, &during) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) end_on_hangup();
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool take_repaint() { return take(resumed); }

}  // namespace host

#if defined(__SANITIZE_ADDRESS__)
// Called by the address sanitizer when it finds an error, before its report:
// the report then lands on the normal screen.
extern "C" void __asan_on_error() { host::restore_terminal_now(); }
#endif
