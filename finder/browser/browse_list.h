// The list browser: a window onto an array of fixed-size length-prefixed
// strings with a highlight bar that the cursor keys move.  It returns on the
// first key that is not a movement key, with that key and the entry under the
// bar.
//
// The browser stands apart from the toolkit and the console routines: it
// writes video memory itself, one byte at a time timed to the horizontal
// retrace, draws its scroll indicators and reads keys through the BIOS, and
// hides the cursor while it runs.  Its working values are its own static
// storage, set up afresh at every call; it is not reentrant.
#pragma once

#include <stdint.h>

namespace browser {

// Key codes the browser returns.
constexpr int16_t KEY_ESC = 0;     // also every key without a character code or a handled scan code
constexpr int16_t KEY_ENTER = 13;
constexpr int16_t KEY_F1 = 59;     // F1 to F10 are 59 to 68
constexpr int16_t KEY_F2 = 60;
constexpr int16_t KEY_F3 = 61;
constexpr int16_t KEY_F4 = 62;

// The screen offsets of the indicators are fixed: row 6 and row ROWS + 5, at
// column 74.
constexpr int INDICATOR_COL = 74;
constexpr int UPPER_INDICATOR_ROW = 6;

// Browses COUNT entries of WIDTH + 1 bytes each (a length byte, which is not
// looked at, then WIDTH characters, all of which are shown), entry 1 first at
// LIST, in a window of ROWS rows from screen row TOP_ROW, column LEFT_COL
// (counted from 1).  The numbers are passed by reference as the browser's
// callers hold them; LIST is the address of the array's first entry.
//
// On entry HIGHLIGHT is the bar's window row (0 = first), ITEM the entry shown
// on the first row, RESULT_KEY 0.  On return HIGHLIGHT is the video offset of
// the attribute byte of the bar row's first cell, ITEM the entry under the bar
// (0 after Esc), RESULT_KEY the key that ended browsing: 0 Esc, 13 Enter,
// 59-78 the scan code of F1-F10 and the keypad keys 4Ah, 4Ch, 4Eh, otherwise
// the character code.
//
// The caller guarantees 1 <= ROWS <= COUNT, ROWS <= 255, 0 <= HIGHLIGHT <
// ROWS, 1 <= ITEM <= COUNT - ROWS + 1 and a window inside the screen.  It
// puts the cursor on a cell in the list's colours (a colour display takes the
// normal attribute from there) and clears the window to those colours: the
// browser writes only characters into the rows, and attributes only into the
// bar's row.
void BROWSE_LIST(int16_t& HIGHLIGHT, int16_t& RESULT_KEY, int16_t& ITEM, const int16_t& TOP_ROW,
                 const int16_t& LEFT_COL, const int16_t& COUNT, const int16_t& WIDTH,
                 const int16_t& ROWS, const void* LIST);

}  // namespace browser
