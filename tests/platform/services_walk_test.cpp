// The walk with its readers gives exactly what the plain walk gives: each
// tree is walked with one thread, with a few and with many readers, and the
// transcripts (every step, every entry with its attributes, size and time)
// must be the same.  Trees: a deep chain past the path limit, wide trees
// under a small bound of what is read ahead, a directory of thousands of
// directories, large directories, unreadable directories, symbolic-link
// loops, a bind-mount loop and another filesystem, odd names, odd times.
// Also: no descriptor and no thread is left after a walk, a process that
// ends in the middle of one does so cleanly, and no swap of a directory for
// a link during a walk leads it out of its tree.
#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/posix/cpus.h"
#include "platform/posix/services.h"
#include "platform/sim/sim.h"
#include "services_tree.h"

using services_test::DirHook;
using services_test::TempTree;
using services_test::first_difference;
using services_test::threads_settled_to;
using services_test::walk_transcript;

namespace {

std::string walk_with(int threads, const std::string& root, const DirHook& hook = nullptr) {
    pc::detail::set_readahead_threads(threads);
    std::string out = walk_transcript(root, hook);
    pc::detail::set_readahead_threads(-1);
    return out;
}

// The plain walk of root and the walks with 4 and 16 threads; "" when all
// agree, else what went wrong.  No descriptor and no thread may be left
// after any of them.
std::string compare_walks(const std::string& root) {
    const int fds = services_test::open_descriptors(), threads = services_test::thread_count();
    const std::string plain = walk_with(1, root);
    std::string out;
    for (int n : {4, 16})
        if (std::string d = first_difference(plain, walk_with(n, root)); !d.empty())
            out += std::to_string(n) + " threads: " + d + "; ";
    if (services_test::open_descriptors() != fds) out += "descriptors left open; ";
    if (int now = threads_settled_to(threads); now != threads) out += "threads left: " + std::to_string(now - threads);
    return out;
}

class Walk : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        ASSERT_FALSE(t.root.empty());
        ASSERT_EQ(chmod(t.root.c_str(), 0755), 0);
    }
    void TearDown() override { pc::detail::set_walk_budget(0, 0); }

    // A tree of `fanout` subdirectories per level, `levels` deep, with a few
    // files and a hidden directory in each.
    void wide(const std::string& rel, int fanout, int levels) {
        for (int i = 0; i < fanout; ++i) {
            std::string sub = rel + (rel.empty() ? "" : "/") + "d" + std::to_string(i);
            t.dir(sub);
            t.file(sub + "/f.txt", std::string(static_cast<size_t>(i), 'x'));
            t.file(sub + "/g", "", 0444);
            if (i % 3 == 0) t.dir(sub + "/.hidden");
            if (levels > 1) wide(sub, fanout, levels - 1);
        }
    }

    TempTree t;
};

TEST_F(Walk, WideTreeUnderAnyBound) {
    wide("", 8, 3);
    EXPECT_EQ(compare_walks(t.root), "");
    // Bounds far below the tree: the readers wait for the walk, which reads
    // what they have not come to.
    for (auto [nodes, bytes] : {std::pair<size_t, size_t>{4, 1 << 20}, {1000, 2048}, {1, 1}}) {
        pc::detail::set_walk_budget(nodes, bytes);
        EXPECT_EQ(compare_walks(t.root), "") << nodes << " directories, " << bytes << " bytes";
    }
}

// A directory large enough that several threads look at its entries, and
// a second one beside it being read at the same time; one very large.
TEST_F(Walk, LargeDirectories) {
    for (const char* big : {"big", "big2"}) {
        t.dir(big);
        for (int i = 0; i < 1500; ++i) {
            std::string name = std::string(big) + "/e" + std::to_string(i * 7919 % 1500);
            if (i % 50 == 0) {
                t.dir(name);
                t.file(name + "/inside");
            } else if (i % 31 == 0) {
                ASSERT_EQ(symlink("nowhere", t.path(name).c_str()), 0);
            } else {
                t.file(name, std::string(static_cast<size_t>(i % 13), 'z'));
            }
        }
    }
    // Thousands of subdirectories in one directory, more than the readers
    // may hold read at once.
    t.dir("many");
    for (int i = 0; i < 5000; ++i) t.dir("many/s" + std::to_string(i));
    t.file("many/s2400/deep");
    t.file("many/s4999/last");
    // One large directory among small siblings, its names long.
    t.dir("sizes");
    for (int i = 0; i < 6; ++i) {
        t.dir("sizes/a" + std::to_string(i));
        t.file("sizes/a" + std::to_string(i) + "/f");
    }
    t.dir("sizes/huge");
    for (int i = 0; i < 3000; ++i) {
        std::string name = "sizes/huge/" + std::string(90, 'n') + std::to_string(i * 7919 % 3000);
        if (i % 100 == 0) {
            t.dir(name);
            t.file(name + "/inside");
        } else {
            t.file(name);
        }
    }
    t.dir("sizes/z");
    EXPECT_EQ(compare_walks(t.root), "");
}

// 2,000 levels, then names long enough to take the path past what the host
// names (4,095 bytes): those directories are passed over in every walk.
TEST_F(Walk, DeepChainPastThePathLimit) {
    int fd = open(t.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 1; level <= 2010; ++level) {
        std::string name = level <= 2000 ? "d" : std::string(60, 'n');
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0) << level << ": " << strerror(errno);
        int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        ASSERT_GE(next, 0) << level;
        fd = next;
        if (level % 7 == 0) close(openat(fd, "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    close(fd);
    EXPECT_EQ(compare_walks(t.root), "");
}

// Run as uid 65534 when the tests run as root (root reads everything).
TEST_F(Walk, UnreadableDirectories) {
    wide("", 3, 2);
    t.dir("locked", 0);              // no access at all: 5
    t.dir("search_only", 0311);      // entered, not read: 5
    t.dir("read_only");              // read, but nothing in it can be looked at
    t.file("read_only/f");
    t.dir("read_only/sub");
    chmod(t.path("read_only").c_str(), 0444);
    t.dir("d1/inner_locked", 0);
    t.dir("d2/d0/deep_locked");
    t.file("d2/d0/deep_locked/x");
    chmod(t.path("d2/d0/deep_locked").c_str(), 0);
    std::string root = t.root;
    std::string result = services_test::in_child([&]() -> std::string {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return "SKIP: cannot drop privileges to uid 65534";
        std::string out = compare_walks(root);
        std::string plain = walk_with(1, root);
        if (plain.find("> /locked\n< \n") == std::string::npos) out += "; locked was not entered and left empty";
        return out;
    });
    if (result.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << result.substr(6);
    EXPECT_EQ(result, "");
}

TEST_F(Walk, SymbolicLinkLoops) {
    wide("", 3, 2);
    ASSERT_EQ(symlink(".", t.path("self").c_str()), 0);
    ASSERT_EQ(symlink("..", t.path("d0/up").c_str()), 0);
    ASSERT_EQ(symlink(t.root.c_str(), t.path("d1/d1/root").c_str()), 0);
    ASSERT_EQ(symlink("loop_b", t.path("loop_a").c_str()), 0);
    ASSERT_EQ(symlink("loop_a", t.path("loop_b").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", t.path("d2/gone").c_str()), 0);
    ASSERT_EQ(symlink("d0", t.path("d2/to_d0").c_str()), 0);
    EXPECT_EQ(compare_walks(t.root), "");
}

// A directory bind-mounted below itself is searched once; a copy of a
// sibling (the same directory twice, not a loop) is searched at both
// places; the mount point of another filesystem is left out.
TEST_F(Walk, BindMountLoopAndAnotherFilesystem) {
    wide("", 3, 2);
    t.dir("d1/loop");
    t.dir("d1/d1/copy");
    t.dir("mnt");
    std::string result = services_test::with_mounts([&]() -> std::string {
        if (mount(t.root.c_str(), t.path("d1/loop").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return "SKIP: cannot bind-mount: " + std::string(strerror(errno));
        if (mount(t.path("d2").c_str(), t.path("d1/d1/copy").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return "SKIP: cannot bind-mount: " + std::string(strerror(errno));
        if (mount("tmpfs", t.path("mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
            return "SKIP: cannot mount tmpfs: " + std::string(strerror(errno));
        mkdir(t.path("mnt/inside").c_str(), 0755);
        std::string out = compare_walks(t.root);
        std::string plain = walk_with(1, t.root);
        if (plain.find("> /d1/loop\n< /d1\n") == std::string::npos) out += "; the loop was searched";
        if (plain.find("> /d1/d1/copy/d0\n") == std::string::npos) out += "; the copy was not searched";
        if (plain.find("mnt") != std::string::npos) out += "; the mount point was reported";
        umount(t.path("mnt").c_str());
        umount(t.path("d1/d1/copy").c_str());
        umount(t.path("d1/loop").c_str());
        return out;
    });
    if (result.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << result.substr(6);
    EXPECT_EQ(result, "");
}

// Names whose bytes sort before "/" ("a-b", "a.b", "a b") decide the order of
// a directory's subtrees against its neighbours' names.
TEST_F(Walk, OddNames) {
    std::string long_name(255, 'L');
    for (const std::string& d :
         {std::string("a"), std::string("a/b"), std::string("a-b"), std::string("a.b"), std::string("a b"),
          std::string("a!"), std::string("a/b-c"), std::string("a/b/c"), std::string(" lead"),
          std::string("trail "), std::string("tab\there"), std::string("nl\nname"), std::string("\x01" "ctl"),
          std::string("\xff\xfe bad"), std::string("\xc3\xa9t\xc3\xa9"), long_name, long_name + "/" + long_name}) {
        t.dir(d);
        t.file(d + "/file in " + std::to_string(d.size()));
    }
    t.file(std::string(254, 'F') + "x");
    t.file("nl\nname/\n");
    EXPECT_EQ(compare_walks(t.root), "");
}

TEST_F(Walk, OddTimes) {
    wide("", 3, 2);
    const time_t times[] = {0, 1, -1, -86400LL * 365 * 70, 2147483647LL, 2147483648LL, 32503680000LL};
    int i = 0;
    for (time_t when : times) {
        std::string name = "d";  // appended, not "d" + ...: g++ 12 warns of that falsely at -O3
        name += std::to_string(i % 3) + "/t" + std::to_string(i);
        t.file(name);
        t.set_mtime(name, when);
        ++i;
    }
    t.set_mtime("d1", 1000000000);
    EXPECT_EQ(compare_walks(t.root), "");
}

// A file made in a directory the walk has not reached yet: the read-ahead
// may have read that directory before, so it may or may not show the file;
// everything else is the same.  Times are left out: making the file changes
// its directory's, at a moment the read-ahead may or may not have seen.
std::string without_times(const std::string& transcript) {
    std::istringstream in(transcript);
    std::string out, line;
    while (std::getline(in, line)) {
        if (line.rfind("  ", 0) == 0)
            for (int field = 0; field < 2; ++field) line.erase(line.rfind(' '));
        out += line + "\n";
    }
    return out;
}

TEST_F(Walk, DirectoryChangedDuringTheWalk) {
    wide("", 4, 2);
    std::string root = t.root, made = t.path("d3/d3/new");
    auto hook = [&](const std::string& dir) {
        if (dir == root + "/d1") close(open(made.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    };
    std::string ahead = without_times(walk_with(4, root, hook));
    unlink(made.c_str());
    std::string plain = without_times(walk_with(1, root, hook));
    std::string without = plain;
    size_t at = without.find("  new ");
    ASSERT_NE(at, std::string::npos);
    without.erase(at, without.find('\n', at) + 1 - at);
    EXPECT_TRUE(ahead == plain || ahead == without) << first_difference(plain, ahead);
}

// However deep the walk goes, the walk's thread holds a few descriptors
// (those of the deepest directories it is in), and none once it is over.
TEST_F(Walk, DeepWalkHoldsFewDescriptors) {
    std::string deep;
    for (int i = 0; i < 200; ++i) {
        deep += (i ? "/d" : "d");
        t.dir(deep);
        t.file(deep + "/f");
    }
    t.dir("e");
    t.file("e/g");
    const int before = services_test::open_descriptors();
    for (int threads : {1, 4}) {
        int most = 0;
        const std::string got = walk_with(threads, t.root, [&](const std::string&) {
            most = std::max(most, services_test::open_descriptors());
        });
        EXPECT_EQ(services_test::entries_in(got), 201) << threads << " threads";
        EXPECT_LE(most, before + 40) << threads << " threads";
        EXPECT_EQ(services_test::open_descriptors(), before) << threads << " threads";
    }
}

// The readers start with the walk and end with it, whether it runs to its
// end or is closed part-way; find first meanwhile reads as it always does.
TEST_F(Walk, ReadersEndWithTheWalk) {
    wide("", 4, 2);
    const int threads = services_test::thread_count(), fds = services_test::open_descriptors();
    pc::detail::set_readahead_threads(4);
    PathText start;
    start.assign(t.root.c_str());
    pc::SearchRec rec;
    PathText dir;
    pc::walk_open(start, true, 0x3F);
    EXPECT_EQ(services_test::thread_count(), threads + 3);
    ASSERT_EQ(pc::walk_next(rec, dir), pc::WalkStep::entered);
    ASSERT_EQ(pc::walk_next(rec, dir), pc::WalkStep::entered);  // .hidden
    auto names = services_test::names_of(services_test::search(t.path("d3/*.*"), 0x3F));
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", ".hidden", "d0", "d1", "d2", "d3", "f.txt", "g"}));
    pc::walk_close();
    EXPECT_EQ(threads_settled_to(threads), threads);
    EXPECT_EQ(services_test::open_descriptors(), fds);
    EXPECT_EQ(pc::walk_next(rec, dir), pc::WalkStep::done);

    walk_transcript(t.root);
    EXPECT_EQ(threads_settled_to(threads), threads);
    EXPECT_EQ(services_test::open_descriptors(), fds);
    pc::detail::set_readahead_threads(-1);
}

// Directories of the tree swapped for symbolic links to a directory
// outside it, and back, while walks run: nothing from outside is ever
// listed.  The walks open every directory relative to its parent without
// following a link, and only the directory its parent's read named.
std::string walks_while_swapped(const std::string& root, const std::string& outside) {
    std::atomic<bool> stop{false};
    std::atomic<unsigned> swaps{0};
    std::thread swapper([&] {
        for (unsigned k = 0; !stop.load(); ++k) {
            const std::string z = root + "/z" + std::to_string(k % 20) + (k % 3 == 0 ? "/y" : "");
            if (rename(z.c_str(), (z + ".away").c_str()) != 0) continue;
            if (symlink(outside.c_str(), z.c_str()) == 0) {
                ++swaps;
                for (int spin = 0; spin < 200; ++spin) sched_yield();
                unlink(z.c_str());
            }
            (void)!rename((z + ".away").c_str(), z.c_str());
        }
    });
    std::string out;
    for (int threads : {1, 4, 16})
        for (int round = 0; round < 15 && out.empty(); ++round) {
            const std::string got = walk_with(threads, root);
            if (got.find("OUTSIDE") != std::string::npos)
                out = std::to_string(threads) + " threads, round " + std::to_string(round) + ": a file from outside";
        }
    stop = true;
    swapper.join();
    if (swaps.load() < 100) out += "; only " + std::to_string(swaps.load()) + " swaps";
    return out;
}

TEST_F(Walk, NeverLedOutOfTheTree) {
    for (int i = 0; i < 20; ++i) {
        std::string z = "z";  // appended, not "z" + ...: g++ 12 warns of that falsely at -O3
        z += std::to_string(i);
        t.dir(z);
        t.file(z + "/inside");
        t.dir(z + "/y");
        t.file(z + "/y/inside");
        wide(z + "/y", 3, 1);
    }
    TempTree outside;
    outside.file("OUTSIDE");
    outside.dir("d0");
    outside.file("d0/OUTSIDE too");
    EXPECT_EQ(walks_while_swapped(t.root, outside.root), "");
    // A directory of another filesystem, as root.
    std::string result = services_test::with_mounts([&]() -> std::string {
        if (mount("tmpfs", outside.root.c_str(), "tmpfs", 0, "size=1m") != 0)
            return "SKIP: cannot mount tmpfs: " + std::string(strerror(errno));
        close(open((outside.root + "/OUTSIDE").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        mkdir((outside.root + "/d0").c_str(), 0755);
        return walks_while_swapped(t.root, outside.root);
    });
    if (result.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << result.substr(6);
    EXPECT_EQ(result, "") << "another filesystem";
}

// Walks closed part-way, at many points, with readers ahead of them: each
// gives the start of the whole walk's transcript, and leaves nothing behind.
TEST_F(Walk, ClosedPartWay) {
    wide("", 6, 3);
    const std::string whole = walk_with(1, t.root);
    const int threads = services_test::thread_count(), fds = services_test::open_descriptors();
    PathText start;
    start.assign(t.root.c_str());
    for (int readers : {2, 8})
        for (int steps : {1, 2, 5, 17, 60, 150, 400, 900}) {
            pc::detail::set_readahead_threads(readers);
            pc::walk_open(start, true, 0x3F);
            std::string part;
            pc::SearchRec rec;
            PathText dir;
            for (int i = 0; i < steps; ++i) {
                const pc::WalkStep step = pc::walk_next(rec, dir);
                if (step == pc::WalkStep::done) break;
                part += step == pc::WalkStep::entry ? "  " + std::string(rec.name, rec.name_len) + "\n" : "";
            }
            pc::walk_close();
            std::string want;
            for (size_t at = 0, n = 0; at < whole.size() && n < part.size();) {
                const size_t end = whole.find('\n', at) + 1;
                if (whole.compare(at, 2, "  ") == 0) {
                    const std::string line = whole.substr(at, whole.find(' ', at + 2) - at) + "\n";
                    want += line;
                    n += line.size();
                }
                at = end;
            }
            EXPECT_EQ(part, want) << readers << " threads, " << steps << " steps";
        }
    pc::detail::set_readahead_threads(-1);
    EXPECT_EQ(threads_settled_to(threads), threads);
    EXPECT_EQ(services_test::open_descriptors(), fds);
}

// Runs a walk of root in a child that stops it part-way with stop(); gives
// the child's wait status, or -1 when it had not ended after 20 seconds.
int child_stopped_mid_walk(const std::string& root, const std::function<void()>& stop) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int dirs = 0;
        walk_with(4, root, [&](const std::string&) {
            if (++dirs == 30) stop();
        });
        _exit(99);
    }
    for (int i = 0; i < 2000; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

TEST_F(Walk, ExitAndSignalMidWalk) {
    wide("", 6, 3);
    int status = child_stopped_mid_walk(t.root, [] { exit(7); });
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 7) << "exit: status " << status;
    status = child_stopped_mid_walk(t.root, [] { raise(SIGTERM); });
    EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "signal: status " << status;
}

}  // namespace

namespace {

// The threads follow the CPUs the process may use: its affinity mask, and
// its cgroup's CPU quota, "QUOTA PERIOD" rounded up to whole CPUs.
TEST(WalkCpus, QuotaAndAffinity) {
    struct {
        const char* text;
        unsigned cpus;
    } quotas[] = {{"max 100000", 0}, {"200000 100000", 2}, {"150000 100000", 2}, {"50000 100000", 1},
                  {"-1 100000", 0},  {"", 0},              {"100000", 0},        {"400000 100000\n", 4}};
    for (const auto& q : quotas) EXPECT_EQ(pc::detail::cpus_in_quota(q.text), q.cpus) << q.text;

    cpu_set_t mine;
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    int first = -1;
    for (int c = 0; c < CPU_SETSIZE && first < 0; ++c)
        if (CPU_ISSET(c, &mine)) first = c;
    std::string result = services_test::in_child([first]() -> std::string {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) return "SKIP: cannot set the affinity";
        unsigned n = pc::detail::usable_cpus();
        return n == 1 ? "" : "one CPU allowed, " + std::to_string(n) + " counted";
    });
    if (result.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << result.substr(6);
    EXPECT_EQ(result, "");
}

bool write_text(const std::string& path, const std::string& text) {
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && ok;
}

// A child in a cgroup of its own with a quota of two CPUs counts two (when
// the machine has more and the cgroup can be made: cgroup v2, or v1's cpu
// controller).
TEST(WalkCpus, CgroupQuota) {
    if (pc::detail::usable_cpus() < 3) GTEST_SKIP() << "fewer than three CPUs here";
    std::string name = "vornax-test-" + std::to_string(getpid());
    struct Kind {
        std::string dir, quota, text, procs;
    } kinds[] = {{"/sys/fs/cgroup/" + name, "cpu.max", "200000 100000", "cgroup.procs"},
                 {"/sys/fs/cgroup/cpu/" + name, "cpu.cfs_quota_us", "200000", "cgroup.procs"}};
    for (const Kind& k : kinds) {
        if (mkdir(k.dir.c_str(), 0755) != 0) continue;
        std::string result = "SKIP";
        if (write_text(k.dir + "/" + k.quota, k.text))
            result = services_test::in_child([&k]() -> std::string {
                if (!write_text(k.dir + "/" + k.procs, std::to_string(getpid())))
                    return "SKIP";
                unsigned n = pc::detail::usable_cpus();
                return n == 2 ? "" : "a quota of two CPUs, " + std::to_string(n) + " counted";
            });
        rmdir(k.dir.c_str());
        if (result == "SKIP") continue;
        EXPECT_EQ(result, "") << k.dir;
        return;
    }
    GTEST_SKIP() << "no cgroup with a CPU quota could be made";
}

}  // namespace
