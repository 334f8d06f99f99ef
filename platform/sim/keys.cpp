// US-layout keys for typed text in test scripts.
#include <string.h>

#include "platform/bioskeys.h"
#include "platform/sim/sim.h"

namespace sim {

// The BIOS pair of the key that types c on a US keyboard.
uint16_t key_for_char(char c) {
    // Each scan code byte stands just before its letter. The literals are split after each escape
    // because a hex escape takes in all hex digits that follow: "\x1ea" would be one escape, not
    // 1Eh and 'a'.
    static const char row_keys[] =
        "\x1e" "a\x30" "b\x2e" "c\x20" "d\x12" "e\x21" "f\x22" "g\x23" "h\x17" "i\x24" "j\x25" "k\x26" "l"
        "\x32" "m\x31" "n\x18" "o\x19" "p\x10" "q\x13" "r\x1f" "s\x14" "t\x16" "u\x2f" "v\x11" "w\x2d" "x"
        "\x15" "y\x2c" "z";
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\r' || c == '\n') return bios_key::ENTER;
    if (c == ' ') return bios_key::SPACE;
    if (c == 27) return bios_key::ESC;
    if (c == 8) return bios_key::BACKSPACE;
    if (c == '\t') return bios_key::TAB;
    char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    // 'Q' is looked up as 'q' and finds 10h, but the pair carries 'Q': case survives only in the
    // character byte.
    for (size_t i = 0; i + 1 < sizeof row_keys; i += 2)
        if (row_keys[i + 1] == lower) return bios_key::pair(static_cast<uint8_t>(row_keys[i]), u);
    static const char digits[] = "1234567890";
    const char* d = strchr(digits, c);
    // strchr also finds the terminating NUL, so without the test of c a zero byte would get scan
    // code 0Ch. '1' gives 02h; '0', at index 9, gives 0Bh.
    if (c != 0 && d != nullptr) return bios_key::pair(static_cast<uint8_t>(0x02 + (d - digits)), u);
    static const struct {
        char c;
        uint8_t scan;
    } punct[] = {{'-', 0x0C}, {'=', 0x0D}, {'[', 0x1A}, {']', 0x1B}, {';', 0x27}, {'\'', 0x28},
                 {'`', 0x29}, {'\\', 0x2B}, {',', 0x33}, {'.', 0x34}, {'/', 0x35}, {'<', 0x33},
                 {'>', 0x34}, {'?', 0x35}, {':', 0x27}, {'"', 0x28}, {'+', 0x0D}, {'_', 0x0C},
                 {'!', 0x02}, {'@', 0x03}, {'#', 0x04}, {'$', 0x05}, {'%', 0x06}, {'^', 0x07},
                 {'&', 0x08}, {'*', 0x09}, {'(', 0x0A}, {')', 0x0B}};
    for (const auto& p : punct)
        if (p.c == c) return bios_key::pair(p.scan, u);
    // A byte in none of the tables, such as one above 7Fh, still becomes a key, with scan code 0.
    return bios_key::pair(0, u);
}

}  // namespace sim
