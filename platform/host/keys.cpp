// The key decoder: the key table, its binding to the terminal, and the
// decoding of characters, Ctrl and Alt keys.
#include "keys.h"

#include <curses.h>
#include <langinfo.h>
#include <stdio.h>
#include <string.h>
#include <term.h>

#include <map>

#include "platform/bioskeys.h"
#include "platform/posix/codepage.h"
#include "platform/pc.h"

namespace host {
namespace {

using bios_key::pair;

constexpr int ESC_WAIT_MS = 25;  // the wait for the rest of a key's sequence after Esc

// The terminal keys.  Each key lists where it comes from: terminfo key names
// (standard and extended) and literal sequences that terminals commonly send
// whether or not their description says so (the two cursor-key modes, the
// vt220 and rxvt forms of Home and End, the console's F1-F5).
struct KeyRow {
    uint16_t bios;
    const char* sources[8];
};

const KeyRow KEY_TABLE[] = {
    {bios_key::F1, {"kf1", "\033OP", "\033[11~", "\033[[A"}},
    {bios_key::F2, {"kf2", "\033OQ", "\033[12~", "\033[[B"}},
    {bios_key::F3, {"kf3", "\033OR", "\033[13~", "\033[[C"}},
    {bios_key::F4, {"kf4", "\033OS", "\033[14~", "\033[[D"}},
    {bios_key::F5, {"kf5", "\033[15~", "\033[[E"}},
    {bios_key::F6, {"kf6", "\033[17~"}},
    {bios_key::F7, {"kf7", "\033[18~"}},
    {bios_key::F8, {"kf8", "\033[19~"}},
    {bios_key::F9, {"kf9", "\033[20~"}},
    {bios_key::F10, {"kf10", "\033[21~"}},
    {bios_key::UP, {"kcuu1", "\033[A", "\033OA"}},
    {bios_key::DOWN, {"kcud1", "\033[B", "\033OB"}},
    {bios_key::RIGHT, {"kcuf1", "\033[C", "\033OC"}},
    {bios_key::LEFT, {"kcub1", "\033[D", "\033OD"}},
    {bios_key::HOME, {"khome", "ka1", "kfnd", "\033[H", "\033OH", "\033[1~", "\033[7~"}},
    {bios_key::END, {"kend", "kc1", "kslt", "\033[F", "\033OF", "\033[4~", "\033[8~"}},
    {bios_key::PGUP, {"kpp", "ka3", "\033[5~"}},
    {bios_key::PGDN, {"knp", "kc3", "\033[6~"}},
    {bios_key::INS, {"kich1", "\033[2~"}},
    {bios_key::DEL, {"kdch1", "\033[3~"}},
    {bios_key::SHIFT_TAB, {"kcbt", "kcbt2", "\033[Z"}},
    {bios_key::CTRL_HOME, {"kHOM5", "\033[1;5H", "\033[7^"}},
    {bios_key::CTRL_END, {"kEND5", "\033[1;5F", "\033[8^"}},
    {bios_key::CTRL_PGUP, {"kPRV5", "\033[5;5~", "\033[5^"}},
    {bios_key::CTRL_PGDN, {"kNXT5", "\033[6;5~", "\033[6^"}},
    {pair(0x73, 0), {"kLFT5", "\033[1;5D", "\033Od"}},  // Ctrl-Left
    {pair(0x74, 0), {"kRIT5", "\033[1;5C", "\033Oc"}},  // Ctrl-Right
    {bios_key::ENTER, {"kent"}},
    {bios_key::BACKSPACE, {"kbs"}},
    {pair(0x2C, 0x1A), {"kspd"}},  // Ctrl-Z, which the Linux console names the suspend key
};

// F1-F10 with Shift, Ctrl or Alt: scan codes 54h-5Dh, 5Eh-67h and 68h-71h.
// Terminfo numbers them after the plain function keys: xterm and its kind
// (tmux, screen's descendants) Shift as F13-F22, Ctrl as F25-F34 and Alt as
// F49-F58; the Linux console and rxvt Shift as F11-F20 (their F11 is
// Shift-F1) and no Ctrl or Alt forms.  The xterm sequences are bound as
// well for descriptions that lack them (their modifier parameter: 2 Shift,
// 5 Ctrl, 3 Alt), and rxvt's Ctrl forms ("\033[11^").  Alt with a function
// key may also come as Esc before the key (after_escape).
struct ModifiedF {
    uint8_t first_scan;
    int first_kf;       // terminfo's number for the modified F1
    int xterm_param;
};
constexpr ModifiedF SHIFT_F = {0x54, 13, 2};
constexpr ModifiedF SHIFT_F_CONSOLE = {0x54, 11, 2};
constexpr ModifiedF CTRL_F = {0x5E, 25, 5};
constexpr ModifiedF ALT_F = {0x68, 49, 3};

// The number in the vt220-style sequences of F1-F10 ("\033[11~" .. "\033[21~").
constexpr int VT_F_NUMBER[10] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21};

// The US-layout scan code of each ASCII character but DEL: the control
// characters as Ctrl with the key (Ctrl-@, Ctrl-A to Ctrl-Z, Ctrl-[ to Ctrl-_),
// but 08h, 09h, 0Dh and 1Bh as Backspace, Tab, Enter and Esc.
constexpr uint8_t SCAN[0x7F] = {
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x0E, 0x0F, 0x24, 0x25, 0x26, 0x1C, 0x31, 0x18,  // 00h
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x01, 0x2B, 0x1B, 0x07, 0x0C,  // 10h
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // 20h
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 30h
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // 40h
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // 50h
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // 60h
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,  // 70h
};

constexpr int FIRST_PRIVATE_CODE = 0x6000;  // codes for the sequences bound here

struct Decoder {
    std::map<int, uint16_t> codes;  // keypad code -> BIOS pair
    int next_code = FIRST_PRIVATE_CODE;
    bool utf8 = true;
    bool meta = false;  // the terminal may set the eighth bit for Alt
};

Decoder d;

void bind_code(int code, uint16_t bios) {
    if (code > 0) d.codes.emplace(code, bios);  // the first binding stays
}

// One source of a key: a terminfo key name, or a literal sequence that is
// bound when the terminal's description does not already have it.
void bind_source(const char* source, uint16_t bios) {
    if (source[0] == '\033') {
        int code = key_defined(source);
        if (code == 0) {
            code = d.next_code++;
            if (define_key(source, code) == ERR) return;
        }
        bind_code(code, bios);
        return;
    }
    char* seq = tigetstr(source);
    if (seq == nullptr || seq == reinterpret_cast<char*>(-1) || seq[0] == 0) return;
    bind_code(key_defined(seq), bios);
}

void bind_modified_f(const ModifiedF& m) {
    for (int i = 0; i < 10; ++i) {
        uint16_t bios = pair(static_cast<uint8_t>(m.first_scan + i), 0);
        char name[8];
        snprintf(name, sizeof name, "kf%d", m.first_kf + i);
        bind_source(name, bios);
        char seq[16];
        if (i < 4)
            snprintf(seq, sizeof seq, "\033[1;%d%c", m.xterm_param, "PQRS"[i]);
        else
            snprintf(seq, sizeof seq, "\033[%d;%d~", VT_F_NUMBER[i], m.xterm_param);
        bind_source(seq, bios);
    }
}

enum class Got { key, dropped, none };

// One read of the terminal library: a keypad code or a character.
struct Input {
    Got got;
    bool is_code;
    uint32_t value;
};

// UTF-8 is put together here, byte by byte, rather than by the library: a
// broken sequence then loses only its own bytes, and the byte that broke it is
// read again as the start of the next key.
Input read_input(int timeout_ms) {
    wtimeout(stdscr, timeout_ms);
    int b = wgetch(stdscr);
    if (b == ERR) return {Got::none, false, 0};
    if (b >= KEY_MIN) return {Got::key, true, static_cast<uint32_t>(b)};
    if (b < 0x80 || !d.utf8) return {Got::key, false, static_cast<uint32_t>(b)};
    unsigned need;
    uint32_t cp, least;
    if (!pc::detail::utf8_lead(static_cast<unsigned char>(b), need, cp, least)) return {Got::dropped, false, 0};
    wtimeout(stdscr, ESC_WAIT_MS);
    for (; need > 0; --need) {
        int c = wgetch(stdscr);
        if (c == ERR) return {Got::dropped, false, 0};
        if (c >= KEY_MIN || (c & 0xC0) != 0x80) {
            ungetch(c);
            return {Got::dropped, false, 0};
        }
        cp = cp << 6 | static_cast<uint32_t>(c & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {Got::dropped, false, 0};
    return {Got::key, false, cp};
}

bool is_letter(uint32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

uint16_t alt_letter(uint32_t c) { return pair(SCAN[c], 0); }

// After Esc: an Alt-letter, the Esc key alone, or something dropped (an
// unknown sequence, or Alt with a key the table does not know).
Got after_escape(uint16_t& key) {
    Input next = read_input(0);
    if (next.got == Got::none) {
        key = bios_key::ESC;
        return Got::key;
    }
    if (next.got == Got::dropped) return Got::dropped;
    if (next.is_code) {
        // Esc before F1-F10 (rxvt's Alt): Alt with that key.
        auto it = d.codes.find(static_cast<int>(next.value));
        if (it == d.codes.end()) return Got::dropped;
        uint8_t scan = static_cast<uint8_t>(it->second >> 8);
        if ((it->second & 0xFF) != 0 || scan < 0x3B || scan > 0x44) return Got::dropped;
        key = pair(static_cast<uint8_t>(scan - 0x3B + ALT_F.first_scan), 0);
        return Got::key;
    }
    uint32_t c = next.value;
    if (c == '[') {
        // A control sequence: parameters and intermediates, then the final byte.
        Input more;
        do {
            more = read_input(0);
        } while (more.got == Got::key && !more.is_code && more.value >= 0x20 && more.value <= 0x3F);
        return Got::dropped;
    }
    if (c == 'O' && read_input(0).got != Got::none) return Got::dropped;  // a three-byte sequence
    if (!is_letter(c)) return Got::dropped;
    key = alt_letter(c);
    return Got::key;
}

Got decode(bool wait, uint16_t& key) {
    Input in = read_input(wait ? -1 : 0);
    if (in.got != Got::key) return in.got;
    if (in.is_code) {
        auto it = d.codes.find(static_cast<int>(in.value));
        if (it == d.codes.end()) return Got::dropped;
        key = it->second;
        return Got::key;
    }
    uint32_t c = in.value;
    if (c == 27) return after_escape(key);
    const bool meta_alt = !d.utf8 && d.meta && c >= 0x80 && c <= 0xFF && is_letter(c & 0x7F);  // Alt: eighth bit
    key = meta_alt ? alt_letter(c & 0x7F) : key_for_char(c);
    return key != 0 ? Got::key : Got::dropped;
}

}  // namespace

void keys_attach() {
    d = Decoder{};
    keypad(stdscr, TRUE);
    nonl();  // Enter stays a carriage return
    set_escdelay(ESC_WAIT_MS);
    const char* codeset = nl_langinfo(CODESET);
    d.utf8 = codeset && (strcmp(codeset, "UTF-8") == 0 || strcmp(codeset, "utf8") == 0);
    d.meta = tigetflag("km") > 0;
    // All eight bits of each byte: UTF-8 is put together from them, and
    // without UTF-8 the eighth bit is Alt on a terminal with a meta key.
    if (d.utf8 || d.meta) meta(stdscr, TRUE);

    for (const KeyRow& row : KEY_TABLE)
        for (const char* source : row.sources)
            if (source) bind_source(source, row.bios);
    const char* name = termname();
    const bool console_style = name && (strncmp(name, "linux", 5) == 0 || strncmp(name, "rxvt", 4) == 0);
    bind_modified_f(console_style ? SHIFT_F_CONSOLE : SHIFT_F);
    bind_modified_f(CTRL_F);
    bind_modified_f(ALT_F);
    for (int i = 0; i < 10; ++i) {
        char rxvt_ctrl[8];
        snprintf(rxvt_ctrl, sizeof rxvt_ctrl, "\033[%d^", VT_F_NUMBER[i]);
        bind_source(rxvt_ctrl, pair(static_cast<uint8_t>(CTRL_F.first_scan + i), 0));
    }
}

bool keys_read(bool wait, uint16_t& key) {
    for (;;) {
        Got got = decode(wait, key);
        if (got == Got::key) return true;
        if (got == Got::none) return false;
    }
}

uint16_t key_for_char(uint32_t c) {
    if (c == 0x7F) return bios_key::BACKSPACE;
    if (c < 0x7F) return pair(SCAN[c], static_cast<uint8_t>(c));
    const uint8_t b = pc::cp437_byte(c);
    return b >= 0x80 ? pair(0, b) : 0;  // a character of code page 437 beyond ASCII
}

}  // namespace host
