// Video memory, the BIOS data area, the display status port and BIOS video
// functions 01h, 02h, 03h, 08h and 09h on the host.
#include "machine_state.h"
#include "platform/posix/services.h"

namespace host {

MachineState state;

void reset_state(bool mono) {
    pc::video_fill(0, ' ', 0x07, pc::SCREEN_BYTES / 2);
    state.mono = mono;
    state.cursor = mono ? BiosCursor{0, 0, 11, 12} : BiosCursor{};
}

}  // namespace host

namespace pc {

using host::state;

uint8_t* detail::video_buffer() { return state.video; }

uint16_t bios_crtc_port() { return state.mono ? 0x3B4 : 0x3D4; }
uint8_t bios_video_mode() { return state.mono ? 7 : 3; }

// The status port reads as a retrace cycle: both retrace bits change at every
// read, so a loop that waits for a retrace to end or to begin ends at once.
uint8_t in_port(uint16_t port) {
    static unsigned reads = 0;
    if (port != 0x3DA && port != 0x3BA) return 0xFF;
    return (++reads & 1) ? 0x09 : 0x00;
}

void disable_interrupts() {}
void enable_interrupts() {}

void bios_set_cursor_type(uint8_t first_line, uint8_t last_line) {
    state.cursor.first_line = first_line;
    state.cursor.last_line = last_line;
}

void bios_set_cursor_position(uint8_t row, uint8_t col) {
    state.cursor.row = row;
    state.cursor.col = col;
}

void bios_get_cursor(uint8_t& row, uint8_t& col, uint8_t& first_line, uint8_t& last_line) {
    row = state.cursor.row;
    col = state.cursor.col;
    first_line = state.cursor.first_line;
    last_line = state.cursor.last_line;
}

uint16_t bios_read_char_attr() {
    unsigned i = (state.cursor.row * SCREEN_COLS + state.cursor.col) * 2;
    if (i + 1 >= SCREEN_BYTES) return 0;
    return static_cast<uint16_t>(state.video[i + 1] << 8 | state.video[i]);
}

void bios_write_char_attr(uint8_t ch, uint8_t attr, uint16_t count) {
    const unsigned cell = state.cursor.row * SCREEN_COLS + state.cursor.col;
    const unsigned room = cell < SCREEN_BYTES / 2 ? SCREEN_BYTES / 2 - cell : 0;  // cells to the screen's end
    video_fill(static_cast<uint16_t>(cell * 2), ch, attr, static_cast<uint16_t>(count < room ? count : room));
}

}  // namespace pc
