// Opening, setting up, handing over and closing the terminal.
#include "terminal.h"

#include <curses.h>
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "keys.h"
#include "platform/posix/services.h"
#include "signals.h"
#include "stderr_keep.h"

namespace host {
namespace {

int tty_fd = -1;
bool held = false;

// Nothing has been shown yet: the program ends without more ado.
[[noreturn]] void give_up(const char* program, const char* why, const char* term = nullptr) {
    if (term)
        fprintf(stderr, "%s: %s \"%s\"\n", program, why, term);
    else
        fprintf(stderr, "%s: %s\n", program, why);
    _exit(1);
}

std::string capability(const char* name) {
    char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return "";
    return s;
}

// Descriptors 0-2 that the program was started without are opened on
// /dev/null, so that no file the program opens later takes one of their
// places: the terminal opened as descriptor 2 would be covered by the kept
// standard error, and a file opened as 1 would receive the screen's text.
void occupy_standard_descriptors() {
    // The lowest free descriptor is taken: each one below fd is open by now.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF && open("/dev/null", O_RDWR) < 0) return;
}

}  // namespace

void use_utf8_characters() {
    setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || strcmp(codeset, "UTF-8") != 0) setlocale(LC_CTYPE, "C.UTF-8");
}

bool terminal_open(const char* program) {
    occupy_standard_descriptors();
    tty_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Without /dev/null a standard descriptor may still be free: the
    // terminal moves above them.
    if (tty_fd >= 0 && tty_fd <= 2) {
        int above = fcntl(tty_fd, F_DUPFD_CLOEXEC, 3);
        close(tty_fd);
        tty_fd = above;
    }
    termios shell_modes;
    if (tty_fd < 0 || tcgetattr(tty_fd, &shell_modes) != 0) give_up(program, "no terminal");

    signals_install();
    FILE* tty = fdopen(tty_fd, "r+");
    if (tty == nullptr) give_up(program, "no terminal");
    const char* term = getenv("TERM");
    if (term == nullptr || term[0] == 0) give_up(program, "TERM is not set");
    SCREEN* screen = newterm(nullptr, tty, tty);
    if (screen == nullptr) give_up(program, "unknown terminal type", term);
    set_term(screen);
    if (capability("cup").empty()) {
        endwin();
        give_up(program, "cannot place the cursor on a terminal of type", term);
    }
    cbreak();  // not raw: Ctrl-C stays the interrupt, Ctrl-Z the stop
    noecho();
    intrflush(stdscr, FALSE);
    keys_attach();

    bool colour = has_colors() && tigetnum("colors") >= 8;
    std::string leave = capability("sgr0") + capability("op") + capability("cnorm") + capability("rmkx") +
                        capability("rmcup");
    std::string enter = capability("smcup") + capability("smkx");
    signals_set_terminal(tty_fd, shell_modes, leave.c_str(), enter.c_str());
    pc::detail::set_child_terminal(tty_fd);

    // The library sends its output in pieces, one after every cursor move,
    // until it has once been suspended and resumed.  Suspended now, before
    // anything is shown, it sends each later update in one write.
    def_prog_mode();
    endwin();
    stderr_keep_attach(tty_fd);
    held = true;
    signals_terminal_held(true);
    return colour;
}

bool terminal_held() { return held; }
int terminal_fd() { return tty_fd; }

void terminal_close() {
    if (!held) return;
    endwin();
    held = false;
    signals_terminal_held(false);
}

void terminal_hand_over() {
    if (!held) return;
    def_prog_mode();
    terminal_close();
}

void terminal_take_back() {
    if (held || tty_fd < 0) return;
    reset_prog_mode();
    held = true;
    signals_terminal_held(true);
    terminal_update_size();
}

void terminal_update_size() {
    winsize ws;
    if (ioctl(tty_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
    if (ws.ws_row != LINES || ws.ws_col != COLS) resize_term(ws.ws_row, ws.ws_col);
}

}  // namespace host
