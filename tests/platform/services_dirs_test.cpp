// The directory search over real temporary trees: order, "." and "..",
// attributes and the mask rule, exact names, descriptors, nesting, errors.
#include <errno.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <sched.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/posix/pattern.h"
#include "platform/sim/sim.h"
#include "services_tree.h"

using services_test::Found;
using services_test::names_of;
using services_test::search;
using services_test::TempTree;

namespace {

constexpr uint8_t ALL = 0x3F;

TEST(DosPattern, MatchesAsDosDoes) {
    struct Case {
        const char *pattern, *name;
        bool match;
    } cases[] = {
        {"*.*", "readme", true},     {"*.*", "a.b.c", true},     {"*.*", ".hidden", true},
        {"*.*", "..", true},         {"*", "x", true},           {"*.txt", "a.txt", true},
        {"*.txt", "a.TXT", false},   {"*.txt", "atxt", false},   {"*.txt", "a.txt.gz", false},
        {"?.c", "a.c", true},        {"?.c", "ab.c", false},     {"?.c", ".c", false},
        {"a*b", "ab", true},         {"a*b", "axxb", true},      {"a*b", "axxbc", false},
        {"show.*", "show", true},    {"show.*", "show.com", true}, {"show.*", "shows", false},
        {"*.c*", "x.cpp", true},     {"a??", "abc", true},       {"a??", "ab", false},
        {"*a*a*a", "aaaa", true},    {"*x", "aaaa", false},      {"SHOW.COM", "show.com", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pc::detail::pattern_matches(c.pattern, strlen(c.pattern), c.name, strlen(c.name)), c.match)
            << c.pattern << " against " << c.name;
    }
}

class Search : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        ASSERT_FALSE(t.root.empty());
    }
    TempTree t;
};

TEST_F(Search, DeliversDotEntriesFirstThenByteOrder) {
    for (const char* n : {"b", "a", "-z", "!x", "B", "\xc3\xa9"}) t.file(n);
    std::vector<std::string> want = {".", "..", "!x", "-z", "B", "a", "b", "\xc3\xa9"};
    EXPECT_EQ(names_of(search(t.path("*.*"), ALL)), want);
}

// Names alike in their first eight, twelve, sixteen, twenty-four or thirty-six
// bytes and told apart after them, one the start of another, high bytes past
// the eighth; in a small directory and in one large enough to be read in room
// of its own, where a thousand names are alike in their first 27 bytes.
TEST_F(Search, LongNamesInByteOrderInSmallAndLargeDirectories) {
    const std::vector<std::string> alike = {
        "abcdefgh",         "abcdefg",         "abcdefgh\xc3\xa9",    "abcdefghi",
        "abcdefghA",        "abcdefgh-",       "abcdefgi",            "abcdefgh\x01x",
        "abcdefghij12345",  "abcdefghij1234",  "0123456789abcdef",    "0123456789abcde",
        "0123456789abcdef\xc3", "0123456789abcdefg", "0123456789abcdef-", "0123456789abcdefgh",
        "abcdefghijkl",     "abcdefghijk",     "abcdefghijklm",       "abcdefghijkl\xc3",
        "x86_64-linux-gnu-gcc-12", "x86_64-linux-gnu-gcc", "x86_64-linux-gnu-gcc-ar-12", "x86_64-linux-gnu-g++-12",
        "x86_64-linux-gnu-", "x86_64-linux-gnu-gcc-12\xc3\xa9", "x86_64-linux-gnu-gcc-12-",
        "0123456789abcdefghijklmnopqrstuvwxyz", "0123456789abcdefghijklmnopqrstuvwxy", "0123456789abcdefghijklmnopqrstuvwxyz-",
        "0123456789abcdefghijklmnopqrstuvwxyzA", "0123456789abcdefghijklmnopqrstuvwxyz\xc3", "0123456789abcdefghijklmnopqrstuvwxyz0a",
    };
    for (unsigned extra : {0u, 2000u}) {
        TempTree d;
        std::vector<std::string> want = {".", ".."};
        for (const std::string& n : alike) want.push_back(n);
        for (unsigned i = 0; i < extra; ++i)
            want.push_back((i % 2 ? "library-" : "0123456789abcdefghijklmnop-") + std::to_string(i * 7919 % 2003));
        for (size_t i = 2; i < want.size(); ++i) d.file(want[i]);
        std::sort(want.begin() + 2, want.end(), [](const std::string& a, const std::string& b) {
            return compare_text(a.data(), static_cast<unsigned>(a.size()), b.data(), static_cast<unsigned>(b.size())) < 0;
        });
        EXPECT_EQ(names_of(search(d.path("*.*"), ALL)), want) << extra << " more names";
    }
}

TEST_F(Search, RootOfTheHostHasNoDotEntries) {
    auto names = names_of(search("/*.*", ALL));
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(std::count(names.begin(), names.end(), "."), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), ".."), 0);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST_F(Search, AttributesAndTheMaskRule) {
    t.dir("dir");
    t.dir(".hdir");
    t.file("file");
    t.file(".hfile");
    t.file("ro", "", 0444);
    ASSERT_EQ(symlink("dir", t.path("link").c_str()), 0);
    ASSERT_EQ(mkfifo(t.path("fifo").c_str(), 0644), 0);

    Found dot{".", 0x10}, dotdot{"..", 0x10}, hdir{".hdir", 0x12}, hfile{".hfile", 0x22}, dir{"dir", 0x10},
        fifo{"fifo", 0x24}, file{"file", 0x20}, link{"link", 0x20}, ro{"ro", 0x21};
    struct Case {
        uint8_t mask;
        std::vector<Found> found;
    } cases[] = {
        {0x00, {file, link, ro}},
        {0x01 | 0x20, {file, link, ro}},  // read-only and archive bits do not filter
        {0x02, {hfile, file, link, ro}},
        {0x04, {fifo, file, link, ro}},
        {0x10, {dot, dotdot, dir, file, link, ro}},
        {0x12, {dot, dotdot, hdir, hfile, dir, file, link, ro}},
        {ALL, {dot, dotdot, hdir, hfile, dir, fifo, file, link, ro}},
    };
    for (const auto& c : cases) EXPECT_EQ(search(t.path("*.*"), c.mask), c.found) << "mask " << int(c.mask);
}

TEST_F(Search, SymbolicLinkIsReportedAsItself) {
    t.dir("target");
    t.file("target/inside", std::string(1000, 'x'));
    ASSERT_EQ(symlink("target", t.path("link").c_str()), 0);
    pc::SearchRec rec;
    ASSERT_EQ(pc::find_first(t.path("li*").c_str(), ALL, rec), 0);
    EXPECT_STREQ(rec.name, "link");
    EXPECT_EQ(rec.attr, 0x20);
    EXPECT_EQ(rec.size, 6u);  // the link's own text, "target"
    EXPECT_EQ(pc::find_next(rec), 18);
}

TEST_F(Search, PatternSelectsEntries) {
    for (const char* n : {"a.c", "b.c", "a.h", "make", "show.com"}) t.file(n);
    EXPECT_EQ(names_of(search(t.path("*.c"), ALL)), (std::vector<std::string>{"a.c", "b.c"}));
    EXPECT_EQ(names_of(search(t.path("?.*"), ALL)), (std::vector<std::string>{".", "..", "a.c", "a.h", "b.c"}));
    EXPECT_EQ(names_of(search(t.path("m*"), ALL)), (std::vector<std::string>{"make"}));
    int err = 0;
    EXPECT_TRUE(search(t.path("*.txt"), ALL, &err).empty());
    EXPECT_EQ(err, 18);
}

TEST_F(Search, ExactNameIsLookedUpWithoutSnapshot) {
    t.file("show.com", "12345");
    t.file(".hidden");
    t.dir("sub");
    t.set_mtime("show.com", 1000000000);
    int before = services_test::open_descriptors();

    pc::SearchRec rec;
    ASSERT_EQ(pc::find_first(t.path("show.com").c_str(), ALL, rec), 0);
    EXPECT_EQ(rec.state.handle, 0u);
    EXPECT_STREQ(rec.name, "show.com");
    EXPECT_EQ(rec.name_len, 8);
    EXPECT_EQ(rec.attr, 0x20);
    EXPECT_EQ(rec.size, 5u);
    EXPECT_EQ(pc::find_next(rec), 18);
    EXPECT_EQ(services_test::open_descriptors(), before);

    struct Case {
        std::string path;
        uint8_t mask;
        int result;
    } cases[] = {
        {t.path("sub"), ALL, 0},       {t.path("sub"), 0x00, 18},    // a directory needs 10h
        {t.path(".hidden"), 0x00, 18}, {t.path(".hidden"), 0x02, 0}, //
        {t.path("absent"), ALL, 18},   {t.path("nodir/show.com"), ALL, 3},
        {t.path("show.com/x"), ALL, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(pc::find_first(c.path.c_str(), c.mask, rec), c.result) << c.path;
}

TEST_F(Search, PathWithoutSlashIsInTheCurrentDirectory) {
    t.file("here.txt");
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(t.root.c_str()), 0);
    pc::SearchRec rec;
    int exact = pc::find_first("here.txt", ALL, rec);
    auto wild = names_of(search("*.txt", ALL));
    PathText cwd;
    int cwd_err = pc::get_current_dir(cwd);
    ASSERT_EQ(chdir(old), 0);

    EXPECT_EQ(exact, 0);
    EXPECT_EQ(wild, (std::vector<std::string>{"here.txt"}));
    EXPECT_EQ(cwd_err, 0);
    EXPECT_EQ(std::string(cwd.data(), cwd.length()), t.root);
}

TEST_F(Search, ModificationTimeInLocalTime) {
    t.file("f");
    struct tm tm = {};
    tm.tm_year = 2001 - 1900, tm.tm_mon = 0, tm.tm_mday = 2, tm.tm_hour = 9, tm.tm_min = 5, tm.tm_sec = 30;
    tm.tm_isdst = -1;
    t.set_mtime("f", mktime(&tm));
    pc::SearchRec rec;
    ASSERT_EQ(pc::find_first(t.path("f*").c_str(), ALL, rec), 0);
    EXPECT_EQ(rec.time.year, 2001);
    EXPECT_EQ(rec.time.month, 1);
    EXPECT_EQ(rec.time.day, 2);
    EXPECT_EQ(rec.time.hour, 9);
    EXPECT_EQ(rec.time.minute, 5);
    EXPECT_EQ(rec.time.second, 30);
    pc::find_close(rec);
}

TEST_F(Search, NoDescriptorOutlivesItsSearch) {
    for (const char* n : {"a", "b", "c"}) t.file(n);
    int before = services_test::open_descriptors();
    pc::SearchRec rec;
    ASSERT_EQ(pc::find_first(t.path("*.*").c_str(), ALL, rec), 0);
    EXPECT_LE(services_test::open_descriptors(), before + 1) << "during the search: its own at most";
    while (pc::find_next(rec) == 0) {
    }
    EXPECT_EQ(rec.state.handle, 0u);
    EXPECT_EQ(services_test::open_descriptors(), before) << "after its end";

    ASSERT_EQ(pc::find_first(t.path("*.*").c_str(), ALL, rec), 0);
    pc::find_close(rec);
    EXPECT_EQ(rec.state.handle, 0u);
    EXPECT_EQ(pc::find_next(rec), 18);
    EXPECT_EQ(services_test::open_descriptors(), before) << "after an early close";
}

// Walks depth first as the finder does, each level's search open while the
// levels below run; returns the files found, as paths below base.
void walk(const std::string& base, const std::string& rel, std::vector<std::string>& files, int& deepest_fds) {
    pc::SearchRec rec;
    std::string dir = rel.empty() ? base : base + "/" + rel;
    bool any_dir = false;
    for (int r = pc::find_first((dir + "/*.*").c_str(), ALL, rec); r == 0; r = pc::find_next(rec)) {
        std::string name(rec.name, rec.name_len);
        if (name == "." || name == "..") continue;
        std::string sub = rel.empty() ? name : rel + "/" + name;
        if (rec.attr & pc::ATTR_DIRECTORY) {
            any_dir = true;
            walk(base, sub, files, deepest_fds);
        } else {
            files.push_back(sub);
        }
    }
    if (!any_dir) deepest_fds = services_test::open_descriptors();
}

TEST_F(Search, NestedSearchesKeepTheirSnapshots) {
    std::string deep;
    for (int i = 0; i < 60; ++i) {
        deep += (i ? "/d" : "d");
        t.dir(deep);
        t.file(deep + "/f");
    }
    t.dir("e");
    t.file("e/g");
    t.file("z");
    int before = services_test::open_descriptors();
    std::vector<std::string> files;
    int deepest = -1;
    walk(t.root, "", files, deepest);
    ASSERT_EQ(files.size(), 62u);
    EXPECT_EQ(files.front(), deep + "/f");  // each level's subdirectory "d" comes before its "f"
    EXPECT_EQ(files[59], "d/f");
    EXPECT_EQ(files[files.size() - 2], "e/g");
    EXPECT_EQ(files.back(), "z");
    EXPECT_LE(deepest, before + 24) << "descriptors at the deepest level";
    EXPECT_EQ(services_test::open_descriptors(), before) << "after the walk";
}

// A walk that goes down into a directory's last entry: the search above has
// nothing left to deliver, yet its directory stays refused while it lives,
// and it ends as any other does, by find_next or find_close.
TEST_F(Search, SearchWhoseLastEntryIsEnteredStillHoldsItsDirectory) {
    t.file("f");
    t.dir("z");
    t.file("z/g");
    t.dir("z/z");
    t.file("z/z/h");
    const int before = services_test::open_descriptors();
    auto to_z = [](pc::SearchRec& rec) {
        std::vector<std::string> seen;
        for (int r = 0; r == 0; r = pc::find_next(rec)) {
            seen.emplace_back(rec.name, rec.name_len);
            if (seen.back() == "z") break;
        }
        return seen;
    };
    pc::SearchRec top, mid, low;
    ASSERT_EQ(pc::find_first(t.path("*.*").c_str(), ALL, top), 0);
    EXPECT_EQ(to_z(top), (std::vector<std::string>{".", "..", "f", "z"}));
    ASSERT_EQ(pc::find_first(t.path("z/*.*").c_str(), ALL, mid), 0);
    EXPECT_EQ(to_z(mid), (std::vector<std::string>{".", "..", "g", "z"}));
    ASSERT_EQ(pc::find_first(t.path("z/z/*.*").c_str(), ALL, low), 0);
    std::vector<std::string> lowest;
    for (int r = 0; r == 0; r = pc::find_next(low)) lowest.emplace_back(low.name, low.name_len);
    EXPECT_EQ(lowest, (std::vector<std::string>{".", "..", "h"}));

    int err = -1;
    search(t.path("*.*"), ALL, &err);
    EXPECT_EQ(err, 18) << "the top while its search lives";
    search(t.path("z/*.*"), ALL, &err);
    EXPECT_EQ(err, 18) << "z while its search lives";

    EXPECT_EQ(pc::find_next(mid), 18);
    EXPECT_EQ(mid.state.handle, 0u);
    EXPECT_EQ(names_of(search(t.path("z/*.*"), ALL)), (std::vector<std::string>{".", "..", "g", "z"}));
    pc::find_close(top);
    EXPECT_EQ(top.state.handle, 0u);
    EXPECT_EQ(pc::find_next(top), 18);
    EXPECT_EQ(names_of(search(t.path("*.*"), ALL)), (std::vector<std::string>{".", "..", "f", "z"}));
    EXPECT_EQ(services_test::open_descriptors(), before);
}

// Many searches live at once, ended in a mixed order: a directory is not
// searched again while its search lives, and reads normally once it has
// ended, whatever ended before it.
TEST_F(Search, LiveSearchesRefuseTheirDirectoriesUntilTheyEnd) {
    constexpr int N = 150;
    auto dir = [](int i) {
        std::string name = "d";
        name += std::to_string(i);
        return name;
    };
    for (int i = 0; i < N; ++i) {
        t.dir(dir(i));
        t.file(dir(i) + "/f");
    }
    std::vector<pc::SearchRec> recs(N);
    for (int i = 0; i < N; ++i) ASSERT_EQ(pc::find_first(t.path(dir(i) + "/*.*").c_str(), ALL, recs[i]), 0) << i;
    std::vector<int> order(N);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::vector<bool> live(N, true);
    for (int k = 0; k < N; ++k) {
        const int ended = order[k];
        pc::find_close(recs[ended]);
        live[ended] = false;
        int err = -1;
        EXPECT_EQ(names_of(search(t.path(dir(ended) + "/*.*"), ALL, &err)),
                  (std::vector<std::string>{".", "..", "f"}))
            << dir(ended) << " after its search ended";
        if (k % 10 != 0) continue;
        for (int i = 0; i < N; ++i) {
            search(t.path(dir(i) + "/*.*"), ALL, &err);
            EXPECT_EQ(err, live[i] ? 18 : 0) << dir(i) << " after " << k + 1 << " ended";
        }
    }
}

TEST_F(Search, MissingDirectoryGives3) {
    int err = 0;
    search(t.path("none/*.*"), ALL, &err);
    EXPECT_EQ(err, 3);
    t.file("plain");
    search(t.path("plain/*.*"), ALL, &err);
    EXPECT_EQ(err, 3);
}

TEST_F(Search, UnreadableDirectoryGives5) {
    t.dir("locked", 0);
    t.dir("open");
    t.file("open/f");
    ASSERT_EQ(chmod(t.root.c_str(), 0755), 0);
    std::string locked = t.path("locked/*.*"), open = t.path("open/*.*");
    std::string result = services_test::in_child([&]() -> std::string {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return "SKIP: cannot drop privileges to uid 65534";
        int a = 0, b = 0;
        search(locked, ALL, &a);
        auto found = search(open, ALL, &b);
        std::string out;
        if (a != 5) out += "locked gave " + std::to_string(a) + "; ";
        if (b != 0 || found.size() != 3) out += "open gave " + std::to_string(b) + "; ";
        return out;
    });
    if (result.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << result.substr(6);
    EXPECT_EQ(result, "");
}

TEST_F(Search, MountPointOfAnotherFilesystem) {
    t.dir("mnt");
    t.dir("plain");
    t.file("f");
    std::string result = services_test::with_mounts([&]() -> std::string {
        if (mount("tmpfs", t.path("mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
            return "SKIP: cannot mount tmpfs: " + std::string(strerror(errno));
        mkdir(t.path("mnt/sub").c_str(), 0755);
        std::ofstream(t.path("mnt/sub/x")) << "x";
        std::string out;
        auto top = names_of(search(t.path("*.*"), ALL));
        if (top != std::vector<std::string>{".", "..", "f", "plain"}) out += "mount point reported; ";
        auto inside = names_of(search(t.path("mnt/*.*"), ALL));
        if (inside != std::vector<std::string>{"sub"}) out += "dot entries in the mount's root; ";
        pc::SearchRec rec;
        if (pc::find_first(t.path("mnt").c_str(), ALL, rec) != 18) out += "exact name reported; ";

        // The drive root is the mount point, "" on the root filesystem.
        PathText root;
        if (chdir(t.path("mnt/sub").c_str()) != 0 || pc::get_drive_root(root) != 0 ||
            std::string(root.data(), root.length()) != t.path("mnt"))
            out += "drive root in the mount: " + std::string(root.data(), root.length()) + "; ";
        if (chdir("/") != 0 || pc::get_drive_root(root) != 0 || root.length() != 0) out += "drive root of /; ";

        // tmpfs keeps times that local time cannot show: an invalid date.
        struct timespec ts[2] = {{100000000000000000LL, 0}, {100000000000000000LL, 0}};
        utimensat(AT_FDCWD, t.path("mnt/sub/x").c_str(), ts, 0);
        struct stat st;
        stat(t.path("mnt/sub/x").c_str(), &st);
        if (st.st_mtim.tv_sec == ts[1].tv_sec && pc::find_first(t.path("mnt/sub/x").c_str(), ALL, rec) == 0 &&
            (rec.time.year != 0 || rec.time.month != 0 || rec.time.day != 0))
            out += "unrepresentable time gave year " + std::to_string(rec.time.year) + "; ";
        umount(t.path("mnt").c_str());
        return out;
    });
    if (result.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << result.substr(6);
    EXPECT_EQ(result, "");
}

TEST_F(Search, BindMountLoopIsNotSearchedAgain) {
    t.dir("a");
    t.dir("a/loop");
    t.file("a/f");
    std::string result = services_test::with_mounts([&]() -> std::string {
        if (mount(t.root.c_str(), t.path("a/loop").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return "SKIP: cannot bind-mount: " + std::string(strerror(errno));
        std::string out;
        pc::SearchRec top, mid;
        if (pc::find_first(t.path("*.*").c_str(), ALL, top) != 0) out += "top failed; ";
        if (pc::find_first(t.path("a/*.*").c_str(), ALL, mid) != 0) out += "a failed; ";
        int err = 0;
        search(t.path("a/loop/*.*"), ALL, &err);
        if (err != 18) out += "the loop gave " + std::to_string(err) + "; ";
        pc::find_close(mid);
        pc::find_close(top);
        // Once nothing above is being searched, the directory reads normally.
        auto again = names_of(search(t.path("a/loop/*.*"), ALL));
        if (again != std::vector<std::string>{".", "..", "a"}) out += "the loop after the walk; ";
        umount(t.path("a/loop").c_str());
        return out;
    });
    if (result.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << result.substr(6);
    EXPECT_EQ(result, "");
}

}  // namespace
