// The directory read-ahead gives the walk exactly what the plain walk gets:
// each tree is walked depth first as the finder walks it, once with the
// read-ahead off and once with it on, and the two transcripts (every find
// first with its result, every entry with its attributes, size and time)
// must be the same.  Trees: a deep chain past the path limit, a wide tree
// under a small memory bound, unreadable directories, symbolic-link loops,
// a bind-mount loop and another filesystem, odd names, odd times.  Also: no
// descriptor, no thread and no job is left after a walk, and a process that
// ends in the middle of one does so cleanly.
#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <algorithm>

#include "platform/posix/readahead.h"
#include "platform/posix/readahead_state.h"
#include "platform/posix/services.h"
#include "platform/sim/sim.h"
#include "services_tree.h"

using services_test::TempTree;
using services_test::first_difference;
namespace ra = pc::detail::readahead;

namespace {

constexpr int THREADS = 4;

int thread_count() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// The threads of the process once those just joined have left the kernel's
// list (a joined thread may still be listed for a moment), at most a second
// later.
int threads_settled_to(int expected) {
    int n = thread_count();
    for (int tries = 0; n != expected && tries < 100; ++tries) {
        usleep(10000);
        n = thread_count();
    }
    return n;
}

std::string shown(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// Called with each directory before its find first; may change the tree.
using DirHook = std::function<void(const std::string& dir)>;

// The walk as the finder makes it: find first on DIR/*.* with every
// attribute, and each subdirectory walked where it is met, before the rest
// of the directory.  The transcript names paths relative to the root.
void walk_dir(const std::string& root, const std::string& dir, std::string& out, const DirHook& hook) {
    if (hook) hook(dir);
    pc::SearchRec rec;
    std::string pattern = dir + "/*.*";
    int r = pc::find_first(pattern.c_str(), 0x3F, rec);
    out += "D " + shown(dir.substr(root.size())) + " -> " + std::to_string(r) + "\n";
    for (; r == 0; r = pc::find_next(rec)) {
        std::string name(rec.name, rec.name_len);
        char info[96];
        snprintf(info, sizeof info, " %02X %llu %d-%02d-%02d %02d:%02d:%02d", rec.attr,
                 static_cast<unsigned long long>(rec.size), rec.time.year, rec.time.month, rec.time.day,
                 rec.time.hour, rec.time.minute, rec.time.second);
        // The top's ".." lies outside the tree: others may change it meanwhile.
        if (dir == root && name == "..") snprintf(info, sizeof info, " %02X", rec.attr);
        out += "  " + shown(name) + info + "\n";
        if (name == "." || name == "..") continue;
        if (rec.attr == pc::ATTR_DIRECTORY || rec.attr == (pc::ATTR_DIRECTORY | pc::ATTR_HIDDEN))
            walk_dir(root, dir + "/" + name, out, hook);
    }
}

struct Walked {
    std::string transcript;
    ra::Stats stats;
};

// A patient walk lets the threads begin every directory queued to them
// before each find first, so they serve it however they are scheduled; an
// eager one (the programs' way) reads a directory itself when no thread has
// begun it.
enum class Pace { patient, eager };

Walked walk_with(int threads, const std::string& root, const DirHook& hook = nullptr, Pace pace = Pace::patient) {
    pc::detail::set_readahead_threads(threads);
    ra::reset_stats();
    Walked w;
    DirHook before = hook;
    if (pace == Pace::patient)
        before = [&hook](const std::string& dir) {
            ra::settle();
            if (hook) hook(dir);
        };
    walk_dir(root, root, w.transcript, before);
    w.stats = ra::stats();
    pc::detail::set_readahead_threads(-1);
    return w;
}

// The plain walk of root and two with the read-ahead, patient and eager;
// "" when all three agree and the read-ahead served the patient walk (when
// it should), else what went wrong.  No descriptor, no thread and no job
// may be left after any of them.
std::string compare_walks(const std::string& root, bool expect_served = true) {
    int fds = services_test::open_descriptors(), threads = thread_count();
    unsigned blocks = ra::live_job_blocks();
    Walked plain = walk_with(1, root);
    Walked ahead = walk_with(THREADS, root);
    Walked eager = walk_with(THREADS, root, nullptr, Pace::eager);
    std::string out = first_difference(plain.transcript, ahead.transcript);
    if (std::string d = first_difference(plain.transcript, eager.transcript); !d.empty()) out += "; eager " + d;
    if (plain.stats.read != 0) out += "; the plain walk used the read-ahead";
    if (expect_served && ahead.stats.ready + ahead.stats.waited == 0) out += "; the read-ahead served nothing";
    if (services_test::open_descriptors() != fds) out += "; descriptors left open";
    if (int now = threads_settled_to(threads); now != threads) out += "; threads left: " + std::to_string(now - threads);
    if (ra::live_threads() != 0) out += "; read-ahead threads alive";
    if (unsigned n = ra::live_job_blocks(); n != blocks) out += "; blocks of jobs left: " + std::to_string(n - blocks);
    return out;
}

class Readahead : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        ASSERT_FALSE(t.root.empty());
        ASSERT_EQ(chmod(t.root.c_str(), 0755), 0);
    }
    void TearDown() override { ra::set_budget(0, 0); }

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

TEST_F(Readahead, WideTreeUnderAnyMemoryBound) {
    wide("", 8, 3);
    EXPECT_EQ(compare_walks(t.root), "");
    // A bound far below the tree: reads are pushed out and made again.
    ra::set_budget(2048, 4);
    EXPECT_EQ(compare_walks(t.root), "") << "under a small bound";
}

// What is recorded of the directories whose subdirectories are queued (so
// that a loop is not read ahead for ever) is kept for those the walk is in
// or has yet to come to, not for every directory it has left.
TEST_F(Readahead, DirectoriesLeftAreNotRecorded) {
    wide("", 5, 4);  // some 370 directories with subdirectories
    ra::set_budget(1 << 20, 8);  // the threads read only a few ahead
    unsigned long most = 0, dirs = 0;
    Walked w = walk_with(THREADS, t.root, [&](const std::string&) {
        ++dirs;
        most = std::max(most, ra::stats().recorded);
    });
    EXPECT_GT(w.stats.ready + w.stats.waited, dirs / 2);
    EXPECT_LT(most, ra::LEFT_BATCH + 40);
}

// A directory large enough that several threads look at its entries, and
// a second one beside it being read at the same time; one very large.
TEST_F(Readahead, LargeDirectories) {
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
    // More subdirectories than the read-ahead queues for one directory.
    t.dir("many");
    for (int i = 0; i < 2500; ++i) t.dir("many/s" + std::to_string(i));
    t.file("many/s2400/deep");
    // One so large (some 300 KB on ext4) that it is begun ahead of the
    // smaller siblings that come before it in walk order.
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
// opens (4,095 bytes): those directories give 3 in both walks.
TEST_F(Readahead, DeepChainPastThePathLimit) {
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
TEST_F(Readahead, UnreadableDirectories) {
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
        std::string plain = walk_with(1, root).transcript;
        if (plain.find("/locked -> 5") == std::string::npos) out += "; locked gave no 5";
        return out;
    });
    if (result.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << result.substr(6);
    EXPECT_EQ(result, "");
}

TEST_F(Readahead, SymbolicLinkLoops) {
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
TEST_F(Readahead, BindMountLoopAndAnotherFilesystem) {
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
        std::string plain = walk_with(1, t.root).transcript;
        if (plain.find("D /d1/loop -> 18") == std::string::npos) out += "; the loop was searched";
        if (plain.find("D /d1/d1/copy/d0 -> 0") == std::string::npos) out += "; the copy was not searched";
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
TEST_F(Readahead, OddNames) {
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

TEST_F(Readahead, OddTimes) {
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

TEST_F(Readahead, DirectoryChangedDuringTheWalk) {
    wide("", 4, 2);
    std::string root = t.root, made = t.path("d3/d3/new");
    auto hook = [&](const std::string& dir) {
        if (dir == root + "/d1") close(open(made.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    };
    std::string ahead = without_times(walk_with(THREADS, root, hook).transcript);
    unlink(made.c_str());
    std::string plain = without_times(walk_with(1, root, hook).transcript);
    std::string without = plain;
    size_t at = without.find("  new ");
    ASSERT_NE(at, std::string::npos);
    without.erase(at, without.find('\n', at) + 1 - at);
    EXPECT_TRUE(ahead == plain || ahead == without) << first_difference(plain, ahead);
}

// A search left open keeps the threads; its end stops them.  Other
// searches meanwhile read as they always do.
TEST_F(Readahead, ThreadsEndWithTheOutermostSearch) {
    wide("", 4, 2);
    int threads = thread_count();
    pc::detail::set_readahead_threads(THREADS);
    pc::SearchRec top, sub;
    ASSERT_EQ(pc::find_first(t.path("*.*").c_str(), 0x3F, top), 0);
    ASSERT_EQ(pc::find_first(t.path("d0/*.*").c_str(), 0x3F, sub), 0);  // going down: threads start
    EXPECT_TRUE(ra::running());
    EXPECT_GE(ra::live_threads(), 1u);  // one for each job queued at once, at most THREADS - 1
    EXPECT_LE(ra::live_threads(), static_cast<unsigned>(THREADS - 1));
    auto names = services_test::names_of(services_test::search(t.path("d3/*.*"), 0x3F));
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", ".hidden", "d0", "d1", "d2", "d3", "f.txt", "g"}));
    pc::find_close(sub);
    EXPECT_TRUE(ra::running());
    pc::find_close(top);
    EXPECT_FALSE(ra::running());
    EXPECT_EQ(ra::live_threads(), 0u);
    EXPECT_EQ(threads_settled_to(threads), threads);
    pc::detail::set_readahead_threads(-1);
}

// Runs a walk of root in a child that stops it part-way with stop(); gives
// the child's wait status, or -1 when it had not ended after 20 seconds.
int child_stopped_mid_walk(const std::string& root, const std::function<void()>& stop) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int dirs = 0;
        walk_with(THREADS, root, [&](const std::string&) {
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

TEST_F(Readahead, ExitAndSignalMidWalk) {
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
TEST(ReadaheadCpus, QuotaAndAffinity) {
    struct {
        const char* text;
        unsigned cpus;
    } quotas[] = {{"max 100000", 0}, {"200000 100000", 2}, {"150000 100000", 2}, {"50000 100000", 1},
                  {"-1 100000", 0},  {"", 0},              {"100000", 0},        {"400000 100000\n", 4}};
    for (const auto& q : quotas) EXPECT_EQ(pc::detail::readahead::cpus_in_quota(q.text), q.cpus) << q.text;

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
        unsigned n = pc::detail::readahead::usable_cpus();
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
TEST(ReadaheadCpus, CgroupQuota) {
    if (pc::detail::readahead::usable_cpus() < 3) GTEST_SKIP() << "fewer than three CPUs here";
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
                unsigned n = pc::detail::readahead::usable_cpus();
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
