// Standard error while the program holds the terminal.  Text that the
// program or a library writes there would land on the program's screen and
// be gone with it; instead, while the terminal is held, standard error goes
// to an unlinked file of its own, and each time the terminal is given back
// (the end, an error stop, a signal, a crash, a child program, a stop) what
// was written is copied to the real standard error, in order, on the normal
// screen.  Only when standard error is the program's own terminal: anywhere
// else (a file, a pipe, another terminal) it is never in the way.
#pragma once

namespace host {

// Sets up the keeping, when standard error is the program's terminal, open
// on tty_fd.  Takes no descriptor.
void stderr_keep_attach(int tty_fd);

// Standard error into a new kept file once the terminal is taken (without
// room for one it stays as it is), and back to the terminal with what was kept
// copied there once the terminal is given back.  Both async-signal-safe; each
// does nothing unless the other was done last.
void stderr_keep_start();
void stderr_keep_give_back();

}  // namespace host
