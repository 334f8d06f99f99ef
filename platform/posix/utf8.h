// What the first byte of a UTF-8 sequence says: how many continuation bytes
// follow, the code point's bits it carries, and the least code point a
// sequence of that length may hold (a smaller one is an overlong form).
#pragma once

#include <stdint.h>

namespace pc::detail {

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

}  // namespace pc::detail
