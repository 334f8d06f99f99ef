// The host machine's start and end, presenting, the command line, and the
// hand-over of the terminal to child programs.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "machine_state.h"
#include "presenter.h"
#include "platform/posix/services.h"
#include "screen_echo.h"
#include "signals.h"
#include "terminal.h"

namespace host {
namespace {

int argc_ = 0;
char** argv_ = nullptr;
// During long work the screen is presented at most 30 times a second.  The
// coarse clock (a few milliseconds fine, and cheap to read) tells when a
// present may be due; the precise one decides.
constexpr long POLL_INTERVAL_NS = 1000000000L / 30 + 1;
constexpr long COARSE_MARGIN_NS = 8000000L;
long last_present_ns = 0;
long last_present_coarse_ns = 0;

long clock_ns(clockid_t clock) {
    timespec t;
    clock_gettime(clock, &t);
    return static_cast<long>(t.tv_sec) * 1000000000L + t.tv_nsec;
}

const char* program_name() {
    const char* name = (argc_ > 0 && argv_[0]) ? argv_[0] : "vornax";
    const char* slash = strrchr(name, '/');
    return slash ? slash + 1 : name;
}

bool poll_due() {
    if (clock_ns(CLOCK_MONOTONIC_COARSE) - last_present_coarse_ns < POLL_INTERVAL_NS - COARSE_MARGIN_NS) return false;
    return clock_ns(CLOCK_MONOTONIC) - last_present_ns >= POLL_INTERVAL_NS;
}

// What the program left on its screen, on the normal screen, then the trailer
// line on standard error (async-signal-safe, and takes no memory).
void echo_screen(const char* trailer) {
    char text[SCREEN_TEXT_MAX];
    pc::detail::write_all(STDOUT_FILENO, text, screen_text(state.video, text));
    if (trailer) {
        pc::detail::write_all(STDERR_FILENO, trailer, strlen(trailer));
        pc::detail::write_all(STDERR_FILENO, "\n", 1);
    }
}

}  // namespace

void stop_now(int status, const char* trailer) {
    restore_terminal_now();
    echo_screen(trailer);
    pc::detail::remove_pending_files();
    _exit(status);
}

void present_now() {
    if (!terminal_held()) return;
    if (take_resize()) {
        terminal_update_size();
        presenter_invalidate();
    }
    if (take_repaint()) presenter_invalidate();
    present(state.video, state.cursor, state.mono);
    last_present_ns = clock_ns(CLOCK_MONOTONIC);
    last_present_coarse_ns = clock_ns(CLOCK_MONOTONIC_COARSE);
}

}  // namespace host

namespace pc {

void machine_start(int argc, char** argv, char** envp) {
    detail::machine_set_args(argc, argv, envp);
    host::use_utf8_characters();
    bool colour = host::terminal_open(host::program_name());
    atexit(host::terminal_close);  // however the program ends, the shell gets its terminal back
    host::catch_uncaught();
    host::reset_state(!colour);
    host::presenter_attach(colour);
    host::present_now();
}

void machine_exit(int status, const char* trailer) {
    host::present_now();  // each does nothing once the terminal is given back
    host::terminal_close();
    fflush(stdout);
    host::echo_screen(trailer);
    exit(status);
}

void machine_flush() { host::present_now(); }

void machine_poll() {
    if (host::poll_due()) host::present_now();
}

// The program's name is not counted: with argc 3 this gives 2, and arg_text takes 1 and 2 for
// them.
int arg_count() { return host::argc_ > 0 ? host::argc_ - 1 : 0; }

const char* arg_text(int i) {
    if (i < 0 || i >= host::argc_ || host::argv_[i] == nullptr) return "";
    return host::argv_[i];
}

namespace detail {

void machine_set_args(int argc, char** argv, char** envp) {
    host::argc_ = argc;
    host::argv_ = argv;
    set_environment_from(envp);
}

void terminal_release() {
    host::present_now();
    host::terminal_hand_over();
}

void terminal_reclaim() {
    host::terminal_take_back();
    // A child may have drawn anything, so comparing with the shadow would leave its output
    // standing in unchanged cells.
    host::presenter_invalidate();
    host::present_now();
}

}  // namespace detail
}  // namespace pc
