// Text video memory and the BIOS video service.  Page 0 lies at B000h on a
// monochrome display and at B800h on a colour one, as the BIOS data area's
// CRT controller port tells; the programs reach it by copies.
#include "platform/pc.h"

#include "platform/dos/dos.h"
#include "platform/dos/machine.h"

namespace dos {
namespace {

uint16_t start_shape = 0x0607;

}  // namespace

uint16_t video_segment = 0xB800;

void video_start() {
    video_segment = pc::bios_crtc_port() == 0x3B4 ? 0xB000 : 0xB800;
    Regs r = regs(0x0300);
    dos_int10(&r);
    start_shape = r.cx;
}

void cursor_restore() { pc::bios_set_cursor_type(high(start_shape), low(start_shape)); }

void cursor_restore_if_hidden() {
    uint8_t row, col, first, last;
    pc::bios_get_cursor(row, col, first, last);
    if (first & 0x20) cursor_restore();
}

}  // namespace dos

namespace pc {

uint8_t video_get(uint16_t at) { return dos::peek8(dos::video_segment, at); }
void video_put(uint16_t at, uint8_t value) { dos::poke8(dos::video_segment, at, value); }

void video_read(uint16_t at, void* to, uint16_t count) {
    dos::copy_from_far(to, dos::video_segment, at, count);
}

void video_write(uint16_t at, const void* from, uint16_t count) {
    dos::copy_to_far(dos::video_segment, at, from, count);
}

void video_move(uint16_t to, uint16_t from, uint16_t count) {
    dos::copy_far(dos::video_segment, to, dos::video_segment, from, count);
}

void video_fill(uint16_t at, uint8_t ch, uint8_t attr, uint16_t cells) {
    dos::fill_far(dos::video_segment, at, static_cast<uint16_t>(attr << 8 | ch), cells);
}

uint16_t bios_crtc_port() { return dos::peek16(0x40, 0x63); }
uint8_t bios_video_mode() { return dos::peek8(0x40, 0x49); }

uint8_t in_port(uint16_t port) {
    uint8_t v;
    asm volatile("inb %1, %0" : "=a"(v) : "d"(port));
    return v;
}
void disable_interrupts() { asm volatile("cli"); }
void enable_interrupts() { asm volatile("sti"); }

void bios_set_cursor_type(uint8_t first_line, uint8_t last_line) {
    dos::Regs r = dos::regs(0x0100);
    r.cx = static_cast<uint16_t>(first_line << 8 | last_line);
    dos_int10(&r);
}

void bios_set_cursor_position(uint8_t row, uint8_t col) {
    dos::Regs r = dos::regs(0x0200);
    r.dx = static_cast<uint16_t>(row << 8 | col);
    dos_int10(&r);
}

void bios_get_cursor(uint8_t& row, uint8_t& col, uint8_t& first_line, uint8_t& last_line) {
    dos::Regs r = dos::regs(0x0300);
    dos_int10(&r);
    row = dos::high(r.dx);
    col = dos::low(r.dx);
    first_line = dos::high(r.cx);
    last_line = dos::low(r.cx);
}

uint16_t bios_read_char_attr() {
    dos::Regs r = dos::regs(0x0800);
    dos_int10(&r);
    return r.ax;
}

void bios_write_char_attr(uint8_t ch, uint8_t attr, uint16_t count) {
    dos::Regs r = dos::regs(static_cast<uint16_t>(0x0900 | ch));
    r.bx = attr;
    r.cx = count;
    dos_int10(&r);
}

// A text file holds a screen character as the byte it is.
unsigned text_file_char(uint8_t c, char out[4]) {
    out[0] = static_cast<char>(c);
    return 1;
}

}  // namespace pc
