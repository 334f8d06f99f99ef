// Checked cursor placement and colour setting: the toolkit's drawing routines
// take columns, rows and colours as byte values, and a value outside 0..255
// is the run-time's range-check stop.
#include "platform/console.h"
#include "platform/runtime.h"
#include "toolkit/internal.h"

namespace toolkit {

namespace {

int checked_byte(int value) {
    if (value < 0 || value > 255) rt::run_error(rt::ERR_RANGE_CHECK);
    return value;
}

}  // namespace

void GOTO_CHECKED(int x, int y) { con::gotoxy(checked_byte(x), checked_byte(y)); }

void SET_COLORS(int text, int background) {
    con::textcolor(checked_byte(text));
    con::textbackground(checked_byte(background));
}

}  // namespace toolkit
