// Copies between the data segment and other segments (video memory, the
// environment block, the BIOS data area).
#include "platform/dos/dos.h"

namespace dos {

// ES is restored because compiled code expects it to equal DS. The pointer and count registers are
// declared as changed, since rep movsb advances them; a count of 0 copies nothing.
void copy_to_far(uint16_t seg, uint16_t off, const void* from, uint16_t n) {
    asm volatile(
        "pushw %%es\n\t"
        "movw %3, %%es\n\t"
        "rep movsb\n\t"
        "popw %%es"
        : "+S"(from), "+D"(off), "+c"(n)
        : "r"(seg)
        : "memory");
}

// Here DS is the segment switched, while the target is reached through ES, which already holds the
// program's data segment.
void copy_from_far(void* to, uint16_t seg, uint16_t off, uint16_t n) {
    asm volatile(
        "pushw %%ds\n\t"
        "movw %3, %%ds\n\t"
        "rep movsb\n\t"
        "popw %%ds"
        : "+D"(to), "+S"(off), "+c"(n)
        : "r"(seg)
        : "memory");
}

// Forwards, or backwards when the runs overlap with the target above.
void copy_far(uint16_t to_seg, uint16_t to_off, uint16_t from_seg, uint16_t from_off, uint16_t n) {
    if (n == 0) return;
    // Copying 10 bytes from offset 0 to 2 would overwrite bytes 2 to 9 before they were read, so
    // that copy starts at the end. Overlap is looked for only when both segment values are equal.
    bool backwards = to_seg == from_seg && to_off > from_off && to_off - from_off < n;
    if (backwards) {
        // A backward copy starts at the last byte of each run.
        to_off = static_cast<uint16_t>(to_off + n - 1);
        from_off = static_cast<uint16_t>(from_off + n - 1);
    }
    // Both segments arrive in registers, so changing DS does not disturb reading them. The
    // direction flag must be clear again afterwards, as compiled code relies on it.
    asm volatile(
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "movw %3, %%es\n\t"
        "movw %4, %%ds\n\t"
        "testb %5, %5\n\t"
        "jz 1f\n\t"
        "std\n"
        "1:\trep movsb\n\t"
        "cld\n\t"
        "popw %%es\n\t"
        "popw %%ds"
        : "+D"(to_off), "+S"(from_off), "+c"(n)
        : "r"(to_seg), "r"(from_seg), "q"(static_cast<uint8_t>(backwards))
        : "memory", "cc");
}

// The count is in words, so one video cell, character and attribute, is one step.
void fill_far(uint16_t seg, uint16_t off, uint16_t value, uint16_t words) {
    asm volatile(
        "pushw %%es\n\t"
        "movw %3, %%es\n\t"
        "rep stosw\n\t"
        "popw %%es"
        : "+D"(off), "+c"(words)
        : "a"(value), "r"(seg)
        : "memory");
}

// The registers come back in r, so callers read their results there after a 0.
int call_dos(Regs& r) {
    dos_int21(&r);
    return (r.flags & CARRY) ? r.ax : 0;
}

// Straight in the vector table, interrupts off: also where DOS may not be
// called (a critical error's handler).
uint32_t get_vector(uint8_t number) { return peek32(0, static_cast<uint16_t>(number * 4)); }

void set_vector(uint8_t number, uint32_t far_address) {
    asm volatile("cli");
    poke32(0, static_cast<uint16_t>(number * 4), far_address);
    asm volatile("sti");
}

uint32_t code_address(void (*routine)()) {
    uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    // Segment in the high word, offset in the low, the form set_vector takes apart.
    return (static_cast<uint32_t>(cs) << 16) | static_cast<uint16_t>(reinterpret_cast<uintptr_t>(routine));
}

}  // namespace dos
