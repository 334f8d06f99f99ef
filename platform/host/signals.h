// Signals on the host: Ctrl-C, SIGTERM, SIGHUP and SIGQUIT end the program
// at once with the terminal restored (a child program that has the terminal
// gets the signal too, with its process group, and two seconds to end); a
// crash restores it before the crash goes on; Ctrl-Z leaves the terminal as
// the shell had it and takes it back on resume; a window size change is
// noted for the presenter.  Everything a handler does is async-signal-safe:
// the bytes that give the terminal back are worked out at start.
#pragma once

#include <termios.h>

namespace host {

// Installs the handlers.  Called before the terminal library starts, so that
// it installs none of its own.
void signals_install();

// The terminal the handlers restore: its descriptor, the modes the shell had,
// the bytes that leave the program's screen (alternate screen off, cursor
// visible, attributes reset, keypad off) and the bytes that return to it.
void signals_set_terminal(int fd, const termios& shell_modes, const char* leave, const char* enter);

// Whether the program holds the terminal now (not while a child program has
// it, nor once it is given back); standard error is kept while it does.
void signals_terminal_held(bool held);

// Gives the terminal back as the shell had it, if the program holds it, and
// shows what was kept of standard error.  Async-signal-safe; done once.
void restore_terminal_now();

// The terminal is gone: the program ends as a hang-up ends it, whatever
// SIGHUP's disposition (ignored under nohup, blocked): a program that can
// get no more keys must not wait for them for ever.
[[noreturn]] void end_on_hangup();

// True once after each window size change, and after each resume from a stop;
// resize_pending: a size change not taken yet.
bool take_resize();
bool take_repaint();
bool resize_pending();

// Waits, without reading the terminal, until the window's size changes, the
// program is resumed from a stop or another signal comes; a terminal that is
// gone meanwhile ends the program as a hang-up does.
void wait_for_window_change();

}  // namespace host
