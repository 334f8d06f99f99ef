// The terminal: opened through /dev/tty, so that redirected standard streams
// do not matter, set up for the program (keys one at a time, no echo, the
// alternate screen), handed to child programs and back, and given back to
// the shell as it was.
#pragma once

namespace host {

// Character handling in UTF-8 (the terminal's glyphs and typed characters),
// from the user's locale or, when that is not UTF-8, from C.UTF-8.
void use_utf8_characters();

// Opens and sets up the terminal.  Without one, says so in one line on
// standard error (naming the program) and ends with status 1.  Returns
// whether the terminal shows colours (at least 8).
bool terminal_open(const char* program);

// True while the program holds the terminal.
bool terminal_held();
int terminal_fd();

// Gives the terminal back as the shell had it (normal screen, modes, cursor).
void terminal_close();

// Hands the terminal to a child program, and takes it back.  After the
// reclaim, the next present repaints the whole screen.
void terminal_hand_over();
void terminal_take_back();

// Takes the terminal's size after a change.
void terminal_update_size();

}  // namespace host
