// The toolkit's module-private pieces, shared between its source files (and
// visible to its tests): the line strings of the box routines, the
// retrace-synchronised screen copies, the key reader and the last key code,
// and the checked cursor placement.
#pragma once

#include <stdint.h>

#include "platform/pstring.h"
#include "toolkit/toolkit.h"

namespace toolkit {

extern PString<80> BLINE;   // 80 x code 196, single horizontal line
extern PString<80> BLINE2;  // 80 x code 205, double horizontal line
extern PString<80> BLINE4;  // 80 blanks

// Copies d onto colour video memory, eight blocks of 500 bytes, each at the
// start of a vertical retrace with interrupts off.
void FLASH(const FBT& d);
// Copies colour video memory into d, in the same way.
void FLASH2(FBT& d);

// The code of the last key that INKEY recognised; NULLKEY until then.
extern KEYS KEY;

// Sets the cursor ('B' big, 'S' small, 'O' off, anything else: unchanged),
// reads one key and sets functionkey, ch and KEY.
void INKEY(bool& functionkey, char& ch, char begincurs);

// Places the console cursor at (x, y), window-relative; a coordinate outside
// 0..255 is the run-time's range-check stop.
void GOTO_CHECKED(int x, int y);

// Sets the console's text colour and background; a colour value outside
// 0..255 is the range-check stop.
void SET_COLORS(int text, int background);

}  // namespace toolkit
