// The host's own code page work: its terminal shows Unicode and its names
// are UTF-8, so the screen's code page 437 bytes are turned into both.  The
// programs do not call these; a machine whose screen is code page 437 needs
// none.  Internal to platform/.
#pragma once

#include <stdint.h>

namespace pc {

// The UTF-8 form of one code page 437 byte (1 to 3 bytes, no terminator).
unsigned cp437_to_utf8(uint8_t c, char out[4]);
// The Unicode character a code page 437 byte shows as (00h shows as a blank).
uint32_t cp437_glyph(uint8_t c);
// The byte that shows a character beyond ASCII, never one the console acts on
// (bell, backspace, line feed, carriage return); 0 for none.
uint8_t cp437_byte(uint32_t u);

}  // namespace pc
