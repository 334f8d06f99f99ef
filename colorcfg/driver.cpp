// The main sequence of tintex: the start-ups, the static screen, the five
// colour selections in their fixed order, the patch of vornax and the end.
#include "colorcfg/colorcfg.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "toolkit/toolkit.h"

namespace colorcfg {

PString<14> COLORSTR;
MaxString THISSTR;
uint8_t FORCED_BG = 0;
uint8_t HINT_FORCED_BG = 0;

namespace {

// Copies n characters of THISSTR from position from on into COLORSTR from
// position to on (positions counted from 1).
void take_digits(unsigned from, unsigned to, unsigned n) {
    for (unsigned i = 0; i < n; ++i) COLORSTR.set_at(to + i, THISSTR.at(from + i));
}

// One selection into THISSTR, emptied first.
void select(const char* title, uint8_t pin) {
    THISSTR.clear();
    DO_BOX(THISSTR, title, pin);
}

}  // namespace

void MAIN() {
    rt::start();
    display_kit::SUP_START();
    display_kit::SCN_START();
    con::start();
    toolkit::START();

    // Every digit is replaced by the selections below.
    COLORSTR.assign("00000000000000");

    INIT();
    DO_GRID();

    // Main screen: foreground to number 1, background to number 3.
    select("Main Screen Color Selection", PIN_NONE);
    take_digits(1, 1, 2);
    take_digits(3, 5, 2);
    int32_t main_bg = 0;
    MaxString bg_digits;
    bg_digits.assign(THISSTR.data() + 2, 2);
    rt::val(bg_digits, main_bg);  // two digits from DO_BOX: always a number
    HINT_FORCED_BG = static_cast<uint8_t>(main_bg);
    FORCED_BG = static_cast<uint8_t>(main_bg);

    // Help pages: numbers 4 and 5.
    select("Help Screen Color Selection", PIN_NONE);
    take_digits(1, 7, 4);

    // Help line: only its background, number 2; its text is the main background.
    select("Help Line Color Selection", PIN_FOREGROUND);
    take_digits(3, 3, 2);

    // The two notice lines: only their text colours, numbers 6 and 7; they
    // stand on the main background.
    select("User Supported Software Color Selection", FORCED_BG);
    take_digits(1, 11, 2);
    select("Any Amount $$$$$ Color Selection", FORCED_BG);
    take_digits(1, 13, 2);

    con::textbackground(0);
    MOD_IT();
    toolkit::CURSOR_SMALL();
    con::clrscr();
    rt::halt(0);
}

}  // namespace colorcfg
