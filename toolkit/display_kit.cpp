// The display kit: which display is active, where the environment block is,
// and the cursor operations the finder uses to give the user's cursor back.
#include "platform/pc.h"
#include "toolkit/toolkit.h"

namespace display_kit {

uint8_t CURDEVICE = COLOR;
uint16_t ENVSEG = 0;

namespace {

constexpr uint8_t HIDE_BITS = 0x60;  // 20h hides the cursor; 40h too on some adapters
constexpr uint8_t LINE_BITS = 0x0F;

// The last scan line of the character cell.
uint8_t cell_last_line() { return CURDEVICE == MONO ? 13 : 7; }

}  // namespace

void SUP_START() { ENVSEG = pc::environment_segment(); }

void SCN_START() {
    uint8_t mode = pc::bios_video_mode();
    CURDEVICE = (mode == 7 || mode == 15) ? MONO : COLOR;
}

void READ_CURSOR(uint8_t& col, uint8_t& row, uint8_t& first_line, uint8_t& last_line) {
    uint8_t r, c, first, last;
    pc::bios_get_cursor(r, c, first, last);
    col = static_cast<uint8_t>(c + 1);
    row = static_cast<uint8_t>(r + 1);
    first_line = first & LINE_BITS;
    last_line = last & LINE_BITS;
}

void SET_CURSOR_LINES(uint8_t first_line, uint8_t last_line) {
    uint8_t r, c, first, last;
    pc::bios_get_cursor(r, c, first, last);
    uint8_t limit = cell_last_line();
    if (first_line > limit) first_line = limit;
    if (last_line > limit) last_line = limit;
    if (last_line < first_line) last_line = first_line;
    pc::bios_set_cursor_type(static_cast<uint8_t>(first_line | (first & HIDE_BITS)), last_line);
}

void SET_CURSOR_TYPE(uint8_t type) {
    if (type != CON) return;  // the only cursor type the programs ask for
    uint8_t r, c, first, last;
    pc::bios_get_cursor(r, c, first, last);
    pc::bios_set_cursor_type(static_cast<uint8_t>(first & ~HIDE_BITS), last);
}

}  // namespace display_kit
