// Key input: one key press turned into one KEYS code, and the tone.
#include "platform/console.h"
#include "platform/runtime.h"
#include "toolkit/internal.h"
#include "toolkit/toolkit.h"

namespace toolkit {

// Before the first recognised key there is no previous code to repeat.
KEYS KEY = NULLKEY;

namespace {

// A key without a character code, by its second (scan) code.
bool key_from_scan(uint8_t scan, KEYS& key) {
    if (scan >= 59 && scan <= 68) {
        key = static_cast<KEYS>(F1 + (scan - 59));
        return true;
    }
    switch (scan) {
        case 15: key = SHIFTTAB; return true;
        case 71: key = HOME; return true;
        case 72: key = UP; return true;
        case 73: key = PGUP; return true;
        case 75: key = LEFT; return true;
        case 77: key = RIGHT; return true;
        case 79: key = ENDKEY; return true;
        case 80: key = DOWN; return true;
        case 81: key = PGDN; return true;
        case 82: key = INS; return true;
        case 83: key = DEL; return true;
        case 84: key = SHF1; return true;
        case 117: key = CTRL_END; return true;
        case 118: key = CTRL_PGDN; return true;
        case 119: key = CTRL_HOME; return true;
        case 132: key = CTRL_PGUP; return true;
        default: return false;
    }
}

// A key with a character code (already upper-cased).
bool key_from_char(uint8_t c, KEYS& key) {
    switch (c) {
        case 8: key = BKSP; return true;
        case 9: key = TAB; return true;
        case 13: key = CR; return true;
        case 27: key = ESC; return true;
        case 32: key = SPACE; return true;
        default: break;
    }
    if (c == 45 || c == 46 || (c >= 48 && c <= 57)) {
        key = NUMBER;
        return true;
    }
    if (c >= 33 && c <= 254) {
        key = TEXTKEY;
        return true;
    }
    return false;
}

}  // namespace

void INKEY(bool& functionkey, char& ch, char begincurs) {
    switch (begincurs) {
        case 'B': CURSOR_BIG(); break;
        case 'S': CURSOR_SMALL(); break;
        case 'O': CURSOR_OFF(); break;
        default: break;
    }
    functionkey = false;
    ch = con::readkey();
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (ch == 0 && con::keypressed()) {
        functionkey = true;
        ch = con::readkey();
    }
    uint8_t code = static_cast<uint8_t>(ch);
    // An unrecognised code leaves KEY as it was.
    if (functionkey)
        key_from_scan(code, KEY);
    else
        key_from_char(code, KEY);
}

void WHICHKEY(KEYS& wkey) {
    bool functionkey;
    char ch;
    INKEY(functionkey, ch, 'O');
    wkey = KEY;
}

void BEEP(int freq, int time) {
    if (freq < 0 || freq > 65535 || time < 0 || time > 65535) rt::run_error(rt::ERR_RANGE_CHECK);
    con::sound(static_cast<uint16_t>(freq));
    con::delay(static_cast<uint32_t>(time));
    con::nosound();
}

}  // namespace toolkit
