// A lock for critical sections of a few hundred nanoseconds that several
// threads take often, and futex waits on an atomic word.  Waking a sleeping
// thread costs the waker a system call of several microseconds; a thread
// that finds the lock held spins a while before it sleeps, so the holder
// seldom pays for it.  Internal to the services.
#pragma once

#include <linux/futex.h>
#include <sched.h>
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

// The lock: 0 free, 1 held, 2 held with a thread asleep on it.  A thread
// that finds it held spins a little first; only one that had to sleep makes
// the holder call the kernel to wake it.
class SpinLock {
public:
    void lock() {
        while (wanted_.load(std::memory_order_relaxed)) cpu_relax();  // the eager taker goes first
        int c = 0;
        if (word_.compare_exchange_strong(c, 1, std::memory_order_acquire)) return;
        for (int spins = 0; spins < 200; ++spins) {
            cpu_relax();
            c = 0;
            if (word_.load(std::memory_order_relaxed) == 0 &&
                word_.compare_exchange_strong(c, 1, std::memory_order_acquire))
                return;
        }
        if (c != 2) c = word_.exchange(2, std::memory_order_acquire);
        while (c != 0) {
            sleep_on(2);
            c = word_.exchange(2, std::memory_order_acquire);
        }
    }
    // For the one thread that others wait for: it never sleeps on the lock,
    // and the others let it in first.
    void lock_eagerly() {
        wanted_.store(true, std::memory_order_relaxed);
        for (;;) {
            int c = 0;
            if (word_.load(std::memory_order_relaxed) == 0 &&
                word_.compare_exchange_weak(c, 1, std::memory_order_acquire))
                break;
            cpu_relax();
        }
        wanted_.store(false, std::memory_order_relaxed);
    }
    bool try_lock() {
        int c = 0;
        return word_.compare_exchange_strong(c, 1, std::memory_order_acquire);
    }
    void unlock() {
        if (word_.exchange(0, std::memory_order_release) == 2) wake_one();
    }

private:
    void sleep_on(int value) {
        syscall(SYS_futex, reinterpret_cast<int*>(&word_), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
    }
    void wake_one() { syscall(SYS_futex, reinterpret_cast<int*>(&word_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); }

    std::atomic<int> word_{0};
    std::atomic<bool> wanted_{false};
};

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
