// Code page 437: the PC's character set, and the host's UTF-8 names shown
// through it.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <array>

#include "platform/posix/codepage.h"
#include "platform/pc.h"

namespace pc {
namespace {

// The Unicode character each code page 437 byte shows as.  00h is a blank.
constexpr uint16_t GLYPHS[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00h
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10h
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20h
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30h
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40h
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50h
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60h
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70h
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The console acts on these bytes instead of showing them (blank, bell,
// backspace, line feed, carriage return), so a name never becomes one.
constexpr bool is_console_control(unsigned b) {
    return b == 0x00 || b == 0x07 || b == 0x08 || b == 0x0A || b == 0x0D;
}

// The bytes that show a character beyond ASCII, sorted by that character.
struct Reverse {
    uint16_t code;
    uint8_t byte;
};
constexpr bool shows_beyond_ascii(unsigned b) { return GLYPHS[b] >= 0x80 && !is_console_control(b); }
constexpr unsigned count_beyond_ascii() {
    unsigned n = 0;
    for (unsigned b = 0; b < 256; ++b)
        if (shows_beyond_ascii(b)) ++n;
    return n;
}
constexpr std::array<Reverse, count_beyond_ascii()> make_reverse() {
    std::array<Reverse, count_beyond_ascii()> t{};
    unsigned n = 0;
    for (unsigned b = 0; b < 256; ++b)
        if (shows_beyond_ascii(b)) t[n++] = {GLYPHS[b], static_cast<uint8_t>(b)};
    std::sort(t.begin(), t.end(), [](const Reverse& a, const Reverse& b) { return a.code < b.code; });
    return t;
}
constexpr auto REVERSE = make_reverse();

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// True when each of the eight bytes of x lies in 20h-7Eh: none has its top
// bit, none is below 20h, none is 7Fh (a byte's top bit after the
// subtraction marks a byte that was below the constant's).
bool printable_ascii(uint64_t x) {
    constexpr uint64_t ONES = 0x0101010101010101ull, TOPS = 0x8080808080808080ull;
    const uint64_t del = x ^ (0x7F * ONES);
    return ((x | ((x - 0x20 * ONES) & ~x) | ((del - ONES) & ~del)) & TOPS) == 0;
}

}  // namespace

uint32_t cp437_glyph(uint8_t c) { return GLYPHS[c]; }

uint8_t cp437_byte(uint32_t u) {
    const Reverse* it = std::lower_bound(REVERSE.begin(), REVERSE.end(), u,
                                         [](const Reverse& r, uint32_t v) { return r.code < v; });
    return (it != REVERSE.end() && it->code == u) ? it->byte : 0;
}

unsigned cp437_to_utf8(uint8_t c, char out[4]) {
    uint32_t u = GLYPHS[c];
    if (u < 0x80) {
        out[0] = static_cast<char>(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = static_cast<char>(0xC0 | (u >> 6));
        out[1] = static_cast<char>(0x80 | (u & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (u >> 12));
    out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (u & 0x3F));
    return 3;
}

unsigned text_file_char(uint8_t c, char out[4]) { return cp437_to_utf8(c, out); }

// Decodes UTF-8 strictly: overlong forms, surrogates and code points past
// U+10FFFF are not UTF-8.  A broken sequence gives one "?" and decoding goes
// on at the first byte that does not belong to it.
unsigned to_display(const char* text, unsigned len, char* out, unsigned cap) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    unsigned i = 0, w = 0;
    while (i < len && w < cap) {
        // Eight printable ASCII bytes, most names' whole text, are copied
        // as they are.
        if (len - i >= 8 && cap - w >= 8) {
            uint64_t x;
            memcpy(&x, s + i, 8);
            if (printable_ascii(x)) {
                memcpy(out + w, s + i, 8);
                i += 8;
                w += 8;
                continue;
            }
        }
        unsigned char c = s[i];
        if (c < 0x80) {
            out[w++] = (c >= 0x20 && c != 0x7F) ? static_cast<char>(c) : '?';
            ++i;
            continue;
        }
        unsigned need;
        uint32_t u, min;
        if (!detail::utf8_lead(c, need, u, min)) {
            out[w++] = '?';
            ++i;
            continue;
        }
        // bytes: how many bytes belong to the sequence so far.
        unsigned bytes = 1;
        while (bytes <= need && i + bytes < len && is_continuation(s[i + bytes])) {
            u = (u << 6) | (s[i + bytes] & 0x3F);
            ++bytes;
            // An overlong form, a surrogate or a code point past U+10FFFF
            // shows at the second byte, which then starts afresh.
            if (bytes == 2 && need >= 2) {
                uint32_t least = need == 2 ? min >> 6 : min >> 12;  // u: the top bits so far
                bool bad = u < least || (need == 2 && u >= 0x360 && u <= 0x37F) || (need == 3 && u > 0x10F);
                if (bad) {
                    bytes = 1;
                    break;
                }
            }
        }
        const uint8_t b = bytes == need + 1 ? cp437_byte(u) : 0;  // a sequence cut short: "?"
        out[w++] = b != 0 ? static_cast<char>(b) : '?';
        i += bytes;
    }
    return w;
}

}  // namespace pc
