// A whole-tree walk where the machine is against it: too few file
// descriptors (a real limit, in a child process; each reader's table of its
// own has that limit too), and calls that a signal interrupts.  Each walk
// must list exactly what a walk without the fault lists, with and without
// readers.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>

#include "platform/posix/listing.h"
#include "platform/posix/services.h"
#include "platform/sim/sim.h"
#include "services_tree.h"

namespace {

std::string walk_of(const std::string& root) { return services_test::walk_transcript(root); }
using services_test::entries_in;

// Six chains 30 deep, each level with a file and a side directory holding
// one: far more directories nested at once than the descriptors left.
class WalkFaults : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        ASSERT_FALSE(t.root.empty());
        for (int c = 0; c < 6; ++c) {
            std::string at = "c" + std::to_string(c);
            for (int level = 0; level < 30; ++level) {
                t.dir(at);
                t.file(at + "/f");
                t.dir(at + "/side");
                t.file(at + "/side/g");
                at += "/d";
            }
        }
    }
    void TearDown() override {
        pc::detail::interrupt_walk_call = nullptr;
        pc::detail::set_readahead_threads(-1);
    }
    services_test::TempTree t;
};

int highest_descriptor() {
    int top = -1;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') top = std::max(top, atoi(e->d_name));
        closedir(d);
    }
    return top;
}

// Lowers the descriptor limit and takes every free descriptor below it but
// spare ones; "" or why it could not.
std::string leave_descriptors(int spare) {
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return "SKIP: no limit to read";
    rl.rlim_cur = static_cast<rlim_t>(highest_descriptor() + 64);
    if (setrlimit(RLIMIT_NOFILE, &rl) != 0) return "SKIP: cannot lower the limit";
    std::vector<int> taken;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
    if (errno != EMFILE || static_cast<int>(taken.size()) < spare) return "SKIP: descriptors not used up";
    for (int i = 0; i < spare; ++i) {
        close(taken.back());
        taken.pop_back();
    }
    return "";
}

// With descriptors for one directory at a time (or three), the list is the
// list a walk without a limit gives, and none is left open.  (The count of
// open descriptors takes one of the spare ones, before and after the walk.)
TEST_F(WalkFaults, FewDescriptorsGiveTheWholeList) {
    struct Case {
        int threads, spare;
    } cases[] = {{1, 1}, {1, 3}, {4, 1}, {4, 3}};
    for (const Case& c : cases) {
        pc::detail::set_readahead_threads(c.threads);
        const std::string want = walk_of(t.root);
        ASSERT_EQ(entries_in(want), 6 * 30 * 2);  // f and side/g a level
        std::string result = services_test::in_child([&]() -> std::string {
            std::string why = leave_descriptors(c.spare);
            if (!why.empty()) return why;
            const int before = services_test::open_descriptors();
            // Compared at once where they agree: a string stream's checks
            // under the sanitizers want descriptors of their own.
            const std::string got = walk_of(t.root);
            std::string fails = got == want ? "" : services_test::first_difference(got, want);
            if (services_test::open_descriptors() != before) fails += "; descriptors left open";
            return fails;
        });
        if (result.rfind("SKIP", 0) == 0) GTEST_SKIP() << result;
        EXPECT_EQ(result, "") << c.threads << " threads, " << c.spare << " spare";
    }
}

// Interrupted calls are made again: every other call of a kind fails with
// EINTR (so the first read of each directory does), on every thread.
thread_local unsigned calls_seen;
pc::detail::WalkCall interrupted_kind;
std::atomic<unsigned> interruptions;

bool every_other(pc::detail::WalkCall call) {
    if (call != interrupted_kind || calls_seen++ % 2 != 0) return false;
    ++interruptions;
    return true;
}

TEST_F(WalkFaults, InterruptedCallsAreMadeAgain) {
    using pc::detail::WalkCall;
    for (int threads : {1, 4}) {
        pc::detail::set_readahead_threads(threads);
        const std::string want = walk_of(t.root);
        for (WalkCall kind : {WalkCall::open, WalkCall::stat, WalkCall::read}) {
            interrupted_kind = kind;
            interruptions = 0;
            calls_seen = 0;
            pc::detail::interrupt_walk_call = every_other;
            std::string got = walk_of(t.root);
            pc::detail::interrupt_walk_call = nullptr;
            EXPECT_GT(interruptions.load(), 100u) << "kind " << int(kind);
            EXPECT_EQ(services_test::first_difference(got, want), "") << threads << " threads, kind " << int(kind);
        }
    }
}

}  // namespace
