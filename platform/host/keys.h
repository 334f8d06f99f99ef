// The key decoder: terminal input, through the terminal library's keypad
// decoding and the terminal's key names, becomes BIOS keyboard pairs
// (bioskeys.h).  One table maps the keys; tests feed it byte strings.  Works
// on the current curses screen (newterm / set_term).
#pragma once

#include <stdint.h>

namespace host {

// Binds the key table to the current screen: keypad decoding on, the short
// Esc wait, and the usual sequences that the terminal's description lacks.
void keys_attach();

// Reads terminal input until it makes one key, dropping what the table does
// not know.  With wait, blocks for it; without, takes only what is waiting.
// False when no key came: nothing waiting, or a signal cut the wait short.
bool keys_read(bool wait, uint16_t& key);

// The pair of a typed character (Unicode): its US-layout scan code and its
// code page 437 code; 0 for a character that code page 437 lacks.
uint16_t key_for_char(uint32_t c);

}  // namespace host
