// The walk's readers short of memory: every allocation they make fails, or
// every few of them, and the walk still gives what the plain walk gives,
// and leaves no thread behind.  The program's allocator is
// replaced here (for this test program) by one that fails on request on
// threads other than the walk's.
#include <stdlib.h>

#include <atomic>
#include <new>

#include "platform/posix/services.h"
#include "services_tree.h"

namespace {

std::atomic<unsigned> fail_every{0};  // 0: never
std::atomic<unsigned> allocations{0};
std::atomic<unsigned long> failed{0};
thread_local bool on_walk_thread = false;

void* allocate(size_t n) {
    unsigned every = fail_every.load(std::memory_order_relaxed);
    if (every != 0 && !on_walk_thread && allocations.fetch_add(1, std::memory_order_relaxed) % every == 0) {
        failed.fetch_add(1, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    if (void* p = malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }

namespace {

using services_test::TempTree;
using services_test::thread_count;
using services_test::threads_settled_to;

std::string walk_with(int threads, const std::string& root, unsigned every) {
    pc::detail::set_readahead_threads(threads);
    fail_every = every;
    std::string out = services_test::walk_transcript(root);
    fail_every = 0;
    pc::detail::set_readahead_threads(-1);
    return out;
}

TEST(ReadaheadMemory, ThreadsWithoutMemoryLeaveTheWalkWhole) {
    on_walk_thread = true;
    TempTree t;
    ASSERT_FALSE(t.root.empty());
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 6; ++b) {
            std::string d = "d" + std::to_string(a) + "/e" + std::to_string(b);
            t.dir("d" + std::to_string(a));
            t.dir(d);
            t.file(d + "/f" + std::to_string(a * b), std::string(static_cast<size_t>(a + b), 'x'));
            if (b == 0)
                for (int c = 0; c < 1100; ++c) t.file(d + "/many" + std::to_string(c));  // shared among threads
        }
    const int threads = thread_count();
    std::string plain = walk_with(1, t.root, 0);
    struct Case {
        unsigned every;
        const char* what;
    } cases[] = {{1, "every allocation fails"}, {2, "every second"}, {7, "every seventh"}, {61, "every 61st"}};
    for (const Case& c : cases) {
        failed = 0;
        EXPECT_EQ(walk_with(4, t.root, c.every), plain) << c.what;
        EXPECT_GT(failed.load(), 0u) << c.what << ": no allocation of the threads failed";
        EXPECT_EQ(threads_settled_to(threads), threads) << c.what;
    }
}

}  // namespace
