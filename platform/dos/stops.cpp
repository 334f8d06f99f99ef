// The ways a program ends that are not its own: Ctrl-Break and a critical
// error DOS will not let fail; and what every end gives back.
//
// Ctrl-Break.  The BIOS sets bit 7 of 0040h:0071h, calls int 1Bh and leaves
// a 0000h word in the keyboard buffer; DOS notices only inside its own
// console calls (or any call with BREAK ON), then echoes "^C" and calls
// int 23h.  The programs read keys through the BIOS, so the machine takes
// int 1Bh (DOS then never sees the break, and never echoes "^C") and polls
// the flag where the walk and the key waits poll the machine.  A break found
// there, or reported by DOS through int 23h (a Ctrl-C that DOS read), ends
// the program as the break handler always has: any half-written new file
// removed, the cursor given back on the bottom row under what the program
// left on the screen, the vectors given back.  While a file replacement
// puts its new file in place, a break is held off until it is done, so that
// the old file or the new one always stands under the name.
#include "platform/pc.h"

#include "platform/dos/dos.h"
#include "platform/dos/machine.h"

namespace dos {
namespace {

constexpr uint16_t BIOS = 0x40;
constexpr uint16_t BREAK_FLAG = 0x71;  // bit 7: Ctrl-Break was pressed
bool held = false;
bool held_break = false;

}  // namespace

void break_flag_clear() { poke8(BIOS, BREAK_FLAG, static_cast<uint8_t>(peek8(BIOS, BREAK_FLAG) & 0x7F)); }

void end_screen() {
    cursor_restore();
    pc::bios_set_cursor_position(24, 0);
}

[[noreturn]] void break_end() {
    // The BIOS's 0000h word and what was typed before it go: the buffer's
    // head is put at its tail.
    pc::disable_interrupts();
    poke8(BIOS, 0x1A, peek8(BIOS, 0x1C));
    poke8(BIOS, 0x1B, peek8(BIOS, 0x1D));
    pc::enable_interrupts();
    break_flag_clear();
    remove_pending_files();
    end_screen();
    vectors_give_back();
    Regs r = regs(0x4C00);
    call_dos(r);
    for (;;) {
    }
}

void poll_break() {
    if (peek8(BIOS, BREAK_FLAG) & 0x80) break_end();
}

void hold_break(bool on) {
    held = on;
    if (!on && held_break) break_end();
}

}  // namespace dos

// int 23h: 1 to let DOS end the program, 0 (held off) to let the call go on.
extern "C" int dos_break_stop() {
    if (dos::held) {
        dos::held_break = true;
        return 0;
    }
    dos::remove_pending_files();
    dos::end_screen();
    dos::vectors_give_back();
    return 1;
}

// int 24h where DOS would turn Fail into Abort: the end's clean-up before
// DOS ends the program (no DOS call may be made here).
extern "C" void dos_critical_stop() {
    dos::end_screen();
    dos::vectors_give_back();
}
