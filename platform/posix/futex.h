// Sleeping until a word changes, on the kernel's futex, and the pause of a
// short watch for a change.  (The language library's own atomic waits are
// not used: some of its versions can miss a wake.)  Internal to
// platform/posix.
#pragma once

#include <limits.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace pc::detail {

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Sleeps while word holds value; returns at once when it holds another.
// Spurious returns happen: callers check again.
inline void futex_wait(std::atomic<int>& word, int value) {
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

// Wakes one sleeper on word, or every one.
inline void futex_wake(std::atomic<int>& word, bool all) {
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, all ? INT_MAX : 1, nullptr, nullptr, 0);
}

static_assert(sizeof(std::atomic<int>) == sizeof(int), "a futex word is an int");

}  // namespace pc::detail
