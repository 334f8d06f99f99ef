// The DOS machine's own interface to the PC: software interrupts with their
// registers, memory in other segments, the program segment prefix.
// Internal to platform/dos.
#pragma once

#include <stdint.h>

namespace dos {

struct Regs {
    uint16_t ax, bx, cx, dx, si, di, ds, es, flags;
};
constexpr uint16_t CARRY = 0x0001;
constexpr uint16_t ZERO = 0x0040;

// The program's data segment (= SS = DS = ES).
inline uint16_t data_segment() {
    uint16_t s;
    asm volatile("movw %%ss, %0" : "=r"(s));
    return s;
}

// A cleared register set whose DS and ES are the program's own.
inline Regs regs(uint16_t ax) {
    Regs r{};
    r.ax = ax;
    r.ds = r.es = data_segment();
    return r;
}

inline uint8_t high(uint16_t w) { return static_cast<uint8_t>(w >> 8); }
inline uint8_t low(uint16_t w) { return static_cast<uint8_t>(w); }
// The near offset of an object in the data segment.
inline uint16_t offset(const void* p) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

// int 21h with r; returns 0, or the DOS error (AX) when carry came back set.
int call_dos(Regs& r);

// Bytes of other segments.
inline uint8_t peek8(uint16_t seg, uint16_t off) {
    uint8_t v;
    asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(v) : "r"(seg), "b"(off) : "memory");
    return v;
}
inline uint16_t peek16(uint16_t seg, uint16_t off) {
    uint16_t v;
    asm volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(v) : "r"(seg), "b"(off) : "memory");
    return v;
}
inline uint32_t peek32(uint16_t seg, uint16_t off) {
    uint32_t v;
    asm volatile("movw %1, %%fs\n\tmovl %%fs:(%2), %0" : "=r"(v) : "r"(seg), "b"(off) : "memory");
    return v;
}
inline void poke32(uint16_t seg, uint16_t off, uint32_t v) {
    asm volatile("movw %0, %%fs\n\tmovl %2, %%fs:(%1)" : : "r"(seg), "b"(off), "r"(v) : "memory");
}
inline void poke8(uint16_t seg, uint16_t off, uint8_t v) {
    asm volatile("movw %0, %%fs\n\tmovb %2, %%fs:(%1)" : : "r"(seg), "b"(off), "q"(v) : "memory");
}
// n bytes between the data segment and seg:off, and between two far places.
void copy_to_far(uint16_t seg, uint16_t off, const void* from, uint16_t n);
void copy_from_far(void* to, uint16_t seg, uint16_t off, uint16_t n);
void copy_far(uint16_t to_seg, uint16_t to_off, uint16_t from_seg, uint16_t from_off, uint16_t n);
// n words of value from seg:off on.
void fill_far(uint16_t seg, uint16_t off, uint16_t value, uint16_t words);

// The program segment prefix, noted by the start-up.
extern "C" uint16_t dos_psp_segment;

// Interrupt vectors.
uint32_t get_vector(uint8_t number);
void set_vector(uint8_t number, uint32_t far_address);
// The far address of a routine of the program's code segment.
uint32_t code_address(void (*routine)());

}  // namespace dos

extern "C" {
void dos_int10(dos::Regs* r);
void dos_int16(dos::Regs* r);
void dos_int21(dos::Regs* r);
int dos_exec(const char* path, void* parameter_block);
}
