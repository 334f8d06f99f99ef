// Running a child program through DOS load and execute (int 21h 4B00h) with
// a command tail and the program's own environment, the run-time's interrupt
// vectors given back to DOS around it; and those vectors: critical errors
// (int 24h) fail the call instead of asking over the screen, Ctrl-Break
// (int 23h from DOS, int 1Bh from the BIOS: platform/dos/stops.cpp) ends the
// program with the screen and cursor put right.
#include "platform/pc.h"

#include <string.h>

#include "platform/dos/dos.h"
#include "platform/dos/machine.h"

extern "C" void dos_critical_handler();
extern "C" void dos_break_handler();
extern "C" void dos_bios_break_handler();

namespace dos {

void dos_path(const char* path, char out[128]);

namespace {

uint32_t system_break = 0, system_critical = 0, system_bios_break = 0;
bool taken = false;

struct ExecBlock {
    uint16_t environment;     // 0: a copy of the parent's
    uint16_t tail_offset, tail_segment;
    uint16_t fcb1_offset, fcb1_segment;
    uint16_t fcb2_offset, fcb2_segment;
} __attribute__((packed));

// The first two names of the tail parsed into the file control blocks
// (int 21h 29h), as COMMAND.COM does for the programs it runs.
const char* parse_fcb(const char* text, uint8_t fcb[37]) {
    Regs r = regs(0x2901);  // skip leading separators
    r.si = offset(text);
    r.di = offset(fcb);
    dos_int21(&r);
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(r.si));
}

}  // namespace

// The text mode, its rows (a font the child loaded) and the active page, as
// the BIOS data area has them; a child that changed them gets the mode set
// again, so that the screen comes back in the mode the program started in
// (and the colour adapter's status port answers again).
Display display_now() { return {peek8(0x40, 0x49), peek8(0x40, 0x84), peek8(0x40, 0x62)}; }

void display_back(const Display& before) {
    const Display now = display_now();
    if (now.mode == before.mode && now.rows == before.rows && now.page == before.page) return;
    Regs r = regs(before.mode);  // 00h: set the mode (page 0, its own font)
    dos_int10(&r);
    if (before.page != 0) {
        r = regs(static_cast<uint16_t>(0x0500 | before.page));
        dos_int10(&r);
    }
}

void vectors_take() {
    if (taken) return;
    system_break = get_vector(0x23);
    system_critical = get_vector(0x24);
    system_bios_break = get_vector(0x1B);
    set_vector(0x23, code_address(dos_break_handler));
    set_vector(0x24, code_address(dos_critical_handler));
    set_vector(0x1B, code_address(dos_bios_break_handler));
    taken = true;
}

void vectors_give_back() {
    if (!taken) return;
    set_vector(0x23, system_break);
    set_vector(0x24, system_critical);
    set_vector(0x1B, system_bios_break);
    taken = false;
}

}  // namespace dos

namespace pc {

int run_program(const char* path, const char* argument) {
    char program[128];
    dos::dos_path(path, program);
    program[79] = '\0';  // a DOS path name: at most 79 characters

    // The tail: the text (at most 126 characters) and a carriage return,
    // no blank put in front.
    uint8_t tail[128];
    unsigned n = static_cast<unsigned>(strlen(argument));
    if (n > 126) n = 126;
    tail[0] = static_cast<uint8_t>(n);
    memcpy(tail + 1, argument, n);
    tail[n + 1] = '\r';

    uint8_t fcb1[37] = {}, fcb2[37] = {};
    char text[128];
    memcpy(text, argument, n);
    text[n] = '\0';
    const char* rest = dos::parse_fcb(text, fcb1);
    dos::parse_fcb(rest, fcb2);

    uint16_t ds = dos::data_segment();
    dos::ExecBlock block = {0, dos::offset(tail), ds, dos::offset(fcb1), ds, dos::offset(fcb2), ds};

    const dos::Display display = dos::display_now();
    uint8_t row, col, first, last;
    pc::bios_get_cursor(row, col, first, last);
    dos::vectors_give_back();
    int err = dos_exec(program, &block);
    dos::vectors_take();
    dos::break_flag_clear();  // a break in the child was the child's
    dos::display_back(display);
    bios_set_cursor_type(first, last);
    return err;
}

}  // namespace pc
