// vornax's walk in-process: the finder's own start-ups and SCAN_DIR over a
// tree, as the driver runs them with "7 a", on the test machine (the host's
// real directory service, a screen in memory, no terminal) with its clock set
// to today.  Prints the number of files the walk selected and how many the
// list kept.
//
//   walk_bench [--plain] DIR [DAYS]   (DAYS defaults to 7; --plain: without
//                                     the read-ahead, as VORNAX_READAHEAD=0
//                                     gives, chosen here so that no
//                                     wrapper's start-up is timed with the
//                                     walk)
//
// Standard error also says how many threads the read-ahead reads with (the
// walk's own included; 0 or 1: none), which the parallel and process floors
// are run with and the ideal divides the floor by.
//
// The list keeps at most 600 entries, so the count of selected files comes
// from the selection rule itself: the bench is linked with
// -Wl,--wrap=<finder::SELECTED>, and every call the walk makes goes through
// the counter below.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "finder/finder.h"
#include "platform/runtime.h"
#include "platform/posix/services.h"
#include "platform/sim/sim.h"

namespace {
unsigned long long selected_total;
unsigned long long tested_total;
}  // namespace

extern "C" bool __real__ZN6finder8SELECTEDEiii(int32_t year, int32_t month, int32_t day);
extern "C" bool __wrap__ZN6finder8SELECTEDEiii(int32_t year, int32_t month, int32_t day) {
    ++tested_total;
    bool selected = __real__ZN6finder8SELECTEDEiii(year, month, day);
    selected_total += selected;
    return selected;
}

int main(int argc, char** argv) {
    if (argc >= 2 && strcmp(argv[1], "--plain") == 0) {
        pc::detail::set_readahead_threads(0);
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: walk_bench [--plain] DIR [DAYS]\n");
        return 2;
    }
    std::string dir = argv[1];
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir == "/") dir.clear();  // the root's text is ""
    std::string days = argc == 3 ? argv[2] : "7";

    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);

    // From inside the tree, so that the walk START_UP opens for the drive
    // is this one when the tree is a drive of its own, as the bench's are.
    if (chdir(argv[1]) != 0) {
        fprintf(stderr, "walk_bench: cannot enter %s\n", argv[1]);
        return 2;
    }
    sim::reset();
    sim::set_clock(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    sim::set_args({days, "a"});
    int status = sim::run([&] {
        finder::START_MODULES();
        finder::START_UP();
        PathText start;
        start.assign(dir.data(), static_cast<unsigned>(dir.size()));
        finder::SCAN_DIR(start, 63);
    });
    if (status != -1) {
        fprintf(stderr, "walk_bench: the program ended with status %d %s\n", status,
                sim::last_trailer().c_str());
        return 1;
    }

    unsigned kept = finder::FILE_COUNT - 1u;
    printf("%llu\n", selected_total);
    fprintf(stderr, "walk_bench: %llu files tested, %llu selected, %u kept%s\n", tested_total,
            selected_total, kept, finder::OVERFLOWED ? " (list full)" : "");
    fprintf(stderr, "walk_bench: read-ahead threads: %d\n", pc::detail::walk_threads());
    // With WALK_BENCH_STATS set: the walk's own thread's CPU time.
    if (getenv("WALK_BENCH_STATS") != nullptr) {
        struct rusage own;
        getrusage(RUSAGE_THREAD, &own);
        fprintf(stderr, "walk_bench: the walk's own thread: %.1f ms user, %.1f ms system\n",
                own.ru_utime.tv_sec * 1e3 + own.ru_utime.tv_usec / 1e3,
                own.ru_stime.tv_sec * 1e3 + own.ru_stime.tv_usec / 1e3);
    }
    // Without the counter (a build that inlined the rule) the total would
    // fall short of the list itself.
    if (selected_total < kept) {
        fprintf(stderr, "walk_bench: the selection counter is not wired in\n");
        return 1;
    }
    return 0;
}
