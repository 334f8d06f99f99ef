// Keys through the BIOS keyboard service (int 16h), sound through the timer
// chip and the speaker port, delays by the BIOS tick, today and now from DOS.
// Key waits and delays poll for Ctrl-Break (platform/dos/stops.cpp).
#include "platform/pc.h"

#include "platform/dos/dos.h"
#include "platform/dos/machine.h"

namespace pc {

namespace {

bool key_waiting() {
    dos::Regs r = dos::regs(0x0100);
    dos_int16(&r);
    return (r.flags & dos::ZERO) == 0;
}

}  // namespace

// The key waits poll the BIOS's break flag, before the key and after it
// (the BIOS leaves 0000h in the buffer for the break).
uint16_t bios_read_key() {
    while (!key_waiting()) dos::poll_break();
    dos::Regs r = dos::regs(0x0000);
    dos_int16(&r);
    dos::poll_break();
    return r.ax;
}

bool bios_key_ready() {
    dos::poll_break();
    return key_waiting();
}

namespace {

void out_port(uint16_t port, uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "d"(port)); }

constexpr uint32_t TIMER_HZ = 1193182;

// The BIOS tick count at 0040h:006Ch, about 18.2 a second, reset at midnight.
uint32_t ticks() { return dos::peek32(0x40, 0x6C); }

}  // namespace

void speaker_on(uint16_t hertz) {
    if (hertz <= 18) return;
    uint16_t divisor = static_cast<uint16_t>(TIMER_HZ / hertz);
    out_port(0x43, 0xB6);  // channel 2, square wave
    out_port(0x42, static_cast<uint8_t>(divisor));
    out_port(0x42, static_cast<uint8_t>(divisor >> 8));
    out_port(0x61, static_cast<uint8_t>(in_port(0x61) | 0x03));
}

void speaker_off() { out_port(0x61, static_cast<uint8_t>(in_port(0x61) & ~0x03)); }

void sleep_ms(uint32_t ms) {
    // Whole ticks of 55 ms, at least one for any delay.
    uint32_t wanted = (ms + 54) / 55;
    uint32_t last = ticks(), passed = 0;
    while (passed < wanted) {
        dos::poll_break();
        uint32_t now = ticks();
        if (now != last) {
            ++passed;  // a tick, or the reset at midnight
            last = now;
        }
    }
}

void get_date(uint16_t& year, uint8_t& month, uint8_t& day, uint8_t& weekday) {
    dos::Regs r = dos::regs(0x2A00);
    dos::call_dos(r);
    year = r.cx;
    month = dos::high(r.dx);
    day = dos::low(r.dx);
    weekday = dos::low(r.ax);
}

void get_time(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths) {
    dos::Regs r = dos::regs(0x2C00);
    dos::call_dos(r);
    hour = dos::high(r.cx);
    minute = dos::low(r.cx);
    second = dos::high(r.dx);
    hundredths = dos::low(r.dx);
}

}  // namespace pc
