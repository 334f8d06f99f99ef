// The host's own code page work: its terminal shows Unicode and its names
// are UTF-8, so the screen's code page 437 bytes are turned into both, and
// UTF-8 is read back.  The programs do not call these; a machine whose screen
// is code page 437 needs none.  Internal to platform/.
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

namespace detail {

// What the first byte of a UTF-8 sequence says: how many continuation bytes
// follow, the code point's bits it carries, and the least code point a
// sequence of that length may hold (a smaller one is an overlong form).
// False for a byte that starts no sequence (a continuation byte, C0, C1 or
// F5 to FF); ASCII is not asked about.
inline bool utf8_lead(unsigned char c, unsigned& need, uint32_t& bits, uint32_t& least) {
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1, bits = c & 0x1F, least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2, bits = c & 0x0F, least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3, bits = c & 0x07, least = 0x10000;
    } else {
        return false;
    }
    return true;
}

}  // namespace detail
}  // namespace pc
