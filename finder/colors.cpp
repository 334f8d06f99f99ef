// Reading the colour block at start: seven two-digit colour numbers.
#include "finder/finder.h"
#include "platform/console.h"
#include "platform/runtime.h"

namespace finder {

const volatile uint8_t* COLOR_SOURCE = COLOR_BLOCK;

bool PARSE_COLORS(const volatile uint8_t* block, uint8_t colors[COLOR_COUNT]) {
    for (unsigned k = 1; k <= COLOR_COUNT; ++k) {
        // Number k stands at characters 2k+4 and 2k+5, the length byte being
        // character 0.  Each byte is read from the block itself, every time.
        char pair[2] = {static_cast<char>(block[2 * k + 4]), static_cast<char>(block[2 * k + 5])};
        int32_t value = 0;
        // A sign makes the pair convert, but to no colour number.
        if (!rt::val(pair, 2, value) || value < 0 || value > 99) return false;
        colors[k - 1] = static_cast<uint8_t>(value);
    }
    return true;
}

void GET_COLORS() {
    uint8_t colors[COLOR_COUNT];
    if (!PARSE_COLORS(COLOR_SOURCE, colors)) {
        con::writeln("illegal colorset");
        rt::halt(1);
    }
    MAIN_FG = colors[0];
    HELPLINE_BG = colors[1];
    MAIN_BG = colors[2];
    HELP_FG = colors[3];
    HELP_BG = colors[4];
    SUPPORTED_FG = colors[5];
    AMOUNT_FG = colors[6];
}

}  // namespace finder
