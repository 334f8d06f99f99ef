// Text video memory and the BIOS video service.  The programs write a copy
// of page 0 in the data segment (pc::video_memory); the copy goes onto the
// screen, B000h on a monochrome display and B800h on a colour one, when the
// program waits for a key, sleeps, runs a child program or ends, and during
// long work.  BIOS calls that read or write the screen see it up to date.
#include "platform/pc.h"

#include "platform/dos/dos.h"
#include "platform/dos/machine.h"

namespace dos {
namespace {

uint8_t copy[pc::SCREEN_BYTES];
uint16_t video_segment = 0xB800;
uint16_t start_shape = 0x0607;

}  // namespace

void video_start() {
    video_segment = pc::bios_crtc_port() == 0x3B4 ? 0xB000 : 0xB800;
    video_reload();
    Regs r = regs(0x0300);
    dos_int10(&r);
    start_shape = r.cx;
}

void video_present() { copy_to_far(video_segment, 0, copy, pc::SCREEN_BYTES); }
void video_reload() { copy_from_far(copy, video_segment, 0, pc::SCREEN_BYTES); }

void cursor_restore() {
    Regs r = regs(0x0100);
    r.cx = start_shape;
    dos_int10(&r);
}

}  // namespace dos

namespace pc {

uint8_t* video_memory() { return dos::copy; }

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
    dos::video_present();
    dos::Regs r = dos::regs(0x0800);
    dos_int10(&r);
    return r.ax;
}

void bios_write_char_attr(uint8_t ch, uint8_t attr, uint16_t count) {
    dos::video_present();
    dos::Regs r = dos::regs(static_cast<uint16_t>(0x0900 | ch));
    r.bx = attr;
    r.cx = count;
    dos_int10(&r);
    dos::video_reload();
}

}  // namespace pc
