// The screen and keyboard toolkit that both programs link: adapter test and
// default colours, screen save and restore, cursor shapes, boxes and titles,
// keys and beeps, message lines, date and time display, upper-casing.
#pragma once

#include <stdint.h>

#include "platform/pc.h"
#include "platform/pstring.h"

namespace toolkit {

// ---- display adapter, screen images, cursor

// A screen image: 80 x 25 cells, character then attribute, in video order,
// 4,000 bytes.  The bytes lie in the machine's storage (pc.h), which an image
// takes at its first save, or at TAKE_IMAGE: on DOS four images would not fit
// beside the file list in the data segment.  An image never saved reads as
// 4,000 zero bytes.
struct FBT {
    pc::StoreBlock block = 0;  // 0: no storage yet
};
constexpr uint16_t IMAGE_BYTES = 4000;

extern bool MONO;           // monochrome display, from GET_ADAPTER
extern int16_t LIGHTFORE;   // main text colour
extern int16_t BACKGROUND;  // main background; text of reverse-colour lines
extern int16_t FOREGROUND;  // background of reverse-colour lines
extern int16_t TC2;         // text of the notice's author lines

// The module's start-up: line strings, adapter test, default colours.
void START();

void GET_ADAPTER(bool& mono);
// Gives d its storage now; no storage left is the heap-overflow stop.
void TAKE_IMAGE(FBT& d);
void SAVE_SCREEN(FBT& d);
void RESTORE_SCREEN(const FBT& d);
void CURSOR_BIG();
void CURSOR_SMALL();
void CURSOR_OFF();

// ---- boxes and titles (console coordinates; a column or row outside 0..255
// is the run-time's range-check stop)

void BOXS(int ulcol, int ulrow, int lrcol, int lrrow);
void BOXD(int ulcol, int ulrow, int lrcol, int lrrow);
void BOXB(int ulcol, int ulrow, int lrcol, int lrrow);
void TITLE(const MaxString& txt, int y);
void TITLE(const char* txt, int y);

// ---- keys and beeps

enum KEYS : uint8_t {
    NULLKEY, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, SHF1, CR, TAB, SHIFTTAB, BKSP,
    UP, DOWN, RIGHT, LEFT, DEL, INS, HOME, ESC, ENDKEY, TEXTKEY, NUMBER, SPACE,
    PGUP, PGDN, CTRL_HOME, CTRL_END, CTRL_PGUP, CTRL_PGDN
};

// Waits for one key with the cursor hidden (it stays hidden).  A key outside
// the table gives the code of the last key that was in it, NULLKEY before any.
void WHICHKEY(KEYS& wkey);
// A tone of freq hertz for time milliseconds, then silence; a value outside
// 0..65535 is the run-time's range-check stop.
void BEEP(int freq, int time);

// ---- message lines

void DIALOG(const MaxString& txt);
void DIALOG(const char* txt);
void ALERT(const MaxString& txt);
void ALERT(const char* txt);
void REVERSE_AT(int column, int row, const MaxString& txt);
void REVERSE_AT(int column, int row, const char* txt);

// ---- date and time display

void SHOW_DATE(int column, int row);
void SHOW_TIME(int column, int row);

// ---- string conversions

// Turns "a".."z" into "A".."Z" in place.
void UP_STRING(char* text, unsigned len);
template <unsigned M, typename L>
void UP_STRING(BoundedString<M, L>& s) { UP_STRING(s.ch, s.len); }

}  // namespace toolkit

// The display kit the toolkit stands on: start-ups, the active display, the
// environment block and three cursor operations.
namespace display_kit {

constexpr uint8_t MONO = 1;   // monochrome adapter (video mode 7 or 15)
constexpr uint8_t COLOR = 2;  // every other mode
constexpr uint8_t CON = 7;    // cursor type: visible, shape kept

extern uint8_t CURDEVICE;
extern uint16_t ENVSEG;       // where the environment block lies, as the machine names it (0: none)

void SUP_START();  // support module: finds the environment block
void SCN_START();  // screen module: identifies the active display

// Column and row counted from 1; scan lines the low four bits of the BIOS values.
void READ_CURSOR(uint8_t& col, uint8_t& row, uint8_t& first_line, uint8_t& last_line);
void SET_CURSOR_LINES(uint8_t first_line, uint8_t last_line);
void SET_CURSOR_TYPE(uint8_t type);

}  // namespace display_kit
