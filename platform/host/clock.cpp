// Date, time, delays and the speaker on the host.
#include <curses.h>
#include <errno.h>
#include <time.h>

#include "machine_state.h"
#include "terminal.h"

namespace {

// Now in local time; nanoseconds, where asked for, past its second.
tm local_now(long* nanoseconds = nullptr) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm t;
    localtime_r(&now.tv_sec, &t);
    if (nanoseconds != nullptr) *nanoseconds = now.tv_nsec;
    return t;
}

}  // namespace

namespace pc {

void get_date(uint16_t& year, uint8_t& month, uint8_t& day, uint8_t& weekday) {
    const tm t = local_now();
    year = static_cast<uint16_t>(t.tm_year + 1900);
    month = static_cast<uint8_t>(t.tm_mon + 1);
    day = static_cast<uint8_t>(t.tm_mday);
    weekday = static_cast<uint8_t>(t.tm_wday);  // 0 = Sunday
}

void get_time(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths) {
    long ns;
    const tm t = local_now(&ns);
    hour = static_cast<uint8_t>(t.tm_hour);
    minute = static_cast<uint8_t>(t.tm_min);
    second = static_cast<uint8_t>(t.tm_sec > 59 ? 59 : t.tm_sec);
    hundredths = static_cast<uint8_t>(ns / 10000000);
}

// The terminal bell stands for the speaker: it rings when a tone starts.
void speaker_on(uint16_t hertz) {
    if (hertz > 18 && host::terminal_held()) beep();
}

// The bell ends by itself.
void speaker_off() {}

void sleep_ms(uint32_t ms) {
    host::present_now();
    // 1500 ms becomes 1 s and 500,000,000 ns. A signal leaves the unslept time in left, so the
    // loop sleeps only the rest.
    timespec left = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) host::present_now();
}

}  // namespace pc
