// Waits on an atomic word with a timeout, and the pause of a short watch
// for a change.  Internal to the services.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

namespace pc::detail {

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Sleeps while word holds value, for at most timeout; returns at once when
// it holds another.  Spurious returns happen: callers check again.
inline void futex_wait(std::atomic<int>& word, int value, std::chrono::nanoseconds timeout) {
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(timeout.count() / 1000000000);
    ts.tv_nsec = static_cast<long>(timeout.count() % 1000000000);
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_PRIVATE, value, &ts, nullptr, 0);
}

inline void futex_wake(std::atomic<int>& word, int count) {
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

static_assert(sizeof(std::atomic<int>) == sizeof(int), "a futex word is an int");

}  // namespace pc::detail
