// The directory search over real temporary trees: order, "." and "..",
// attributes and the mask rule, exact names, descriptors, errors.
#include <errno.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <sched.h>

#include <algorithm>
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

// All six DOS attribute bits (read-only, hidden, system, volume, directory, archive), so a search
// with this mask leaves nothing out for its attributes.
constexpr uint8_t ALL = 0x3F;

// Letters match only in their own case, "?" takes exactly one character, and a pattern without a
// leading "*" must fit from the first byte. The DOS rule kept here is that a final ".*" also
// matches a name with no dot: "show.*" takes "show" but not "shows".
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

// Gives each test its own empty tree. A failed assertion in SetUp keeps the test body from
// running, so no test searches below an empty root path.
class Search : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        ASSERT_FALSE(t.root.empty());
    }
    TempTree t;
};

// "!" (21h) and "-" (2Dh) sort before "." (2Eh), so a plain sort would put "!x" and "-z" ahead of
// the dot entries. The name starting with C3h comes last only if bytes compare as unsigned.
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
    // After the shared "abcdefgh" the next byte decides: 01h, then "-" (2Dh), "A" (41h), "i" (69h)
    // and C3h. A name that is the start of another comes before it, so "abcdefg" precedes
    // "abcdefgh".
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
        // 2003 is prime and does not divide 7919, so the numbers are distinct for every i below
        // 2000 and no file name repeats. They come out scrambled: 0, 1910, 1817 and so on. Even i
        // get the 27-byte prefix, odd i the short one.
        for (unsigned i = 0; i < extra; ++i)
            want.push_back((i % 2 ? "library-" : "0123456789abcdefghijklmnop-") + std::to_string(i * 7919 % 2003));
        // The first two names are the directory's own "." and "..", which exist already. The sort
        // below leaves them out too, since they stay in front whatever the other names are.
        for (size_t i = 2; i < want.size(); ++i) d.file(want[i]);
        std::sort(want.begin() + 2, want.end(), [](const std::string& a, const std::string& b) {
            return compare_text(a.data(), static_cast<unsigned>(a.size()), b.data(), static_cast<unsigned>(b.size())) < 0;
        });
        EXPECT_EQ(names_of(search(d.path("*.*"), ALL)), want) << extra << " more names";
    }
}

// The contents of "/" differ from host to host, so only properties are checked. With no dot
// entries put in front, the whole list has to be in byte order.
TEST_F(Search, RootOfTheHostHasNoDotEntries) {
    auto names = names_of(search("/*.*", ALL));
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(std::count(names.begin(), names.end(), "."), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), ".."), 0);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

// An entry is found only when the mask holds each of its hidden (02h), system (04h) and directory
// (10h) bits. Thus .hdir, with 12h, is missing under 02h and under 10h alone, and appears under
// 12h.
TEST_F(Search, AttributesAndTheMaskRule) {
    t.dir("dir");
    t.dir(".hdir");
    t.file("file");
    t.file(".hfile");
    t.file("ro", "", 0444);
    ASSERT_EQ(symlink("dir", t.path("link").c_str()), 0);
    ASSERT_EQ(mkfifo(t.path("fifo").c_str(), 0644), 0);

    // A leading dot gives the hidden bit, a fifo the system bit, and a file without write
    // permission the read-only bit. Everything but a directory carries archive (20h), including
    // the link, although it points to a directory.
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

// The target is a directory holding a 1000-byte file, so following the link would show in both the
// attribute and the size. The wildcard sends the lookup through the directory search instead of
// the exact-name path.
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
    // "?" takes the single dot of "." and ".*" then matches the empty rest; in ".." it matches the
    // second dot. "make" and "show.com" have more than one character before the point where ".*"
    // could begin.
    EXPECT_EQ(names_of(search(t.path("?.*"), ALL)), (std::vector<std::string>{".", "..", "a.c", "a.h", "b.c"}));
    EXPECT_EQ(names_of(search(t.path("m*"), ALL)), (std::vector<std::string>{"make"}));
    int err = 0;
    EXPECT_TRUE(search(t.path("*.txt"), ALL, &err).empty());
    // A readable directory in which nothing matches gives 18, no more files, as does the end of a
    // search.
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
    // Handle 0 means that nothing is kept open between calls. The next find_next therefore ends at
    // once with 18, and the descriptor count is unchanged without a find_close.
    EXPECT_EQ(rec.state.handle, 0u);
    EXPECT_STREQ(rec.name, "show.com");
    EXPECT_EQ(rec.name_len, 8);
    EXPECT_EQ(rec.attr, 0x20);
    EXPECT_EQ(rec.size, 5u);
    EXPECT_EQ(pc::find_next(rec), 18);
    EXPECT_EQ(services_test::open_descriptors(), before);

    // 18 means that the directory exists but holds no admitted entry of that name; 3 means that
    // the path leading to it is no directory, whether "nodir" is absent or "show.com" is a plain
    // file.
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
    // The current directory belongs to the whole process, so the results are only collected here
    // and checked after the change back. An assertion that returned in between would leave later
    // tests in this tree.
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
    // -1 lets mktime work out whether daylight saving time applies. The time is built as local
    // time and read back as local time, so the expected fields hold in any time zone.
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

// A search may end in two ways, by running out of entries or by find_close. Either must set the
// handle to 0 and bring the descriptor count back to what it was, and a find_next after the close
// gives 18 again.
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

TEST_F(Search, MissingDirectoryGives3) {
    int err = 0;
    search(t.path("none/*.*"), ALL, &err);
    EXPECT_EQ(err, 3);
    t.file("plain");
    search(t.path("plain/*.*"), ALL, &err);
    EXPECT_EQ(err, 3);
}

// Permission bits do not stop root, so when the test runs as root the callback first changes to
// user 65534. It reports through its string: empty for success, "SKIP: " and a reason, or a list
// of what went wrong.
TEST_F(Search, UnreadableDirectoryGives5) {
    t.dir("locked", 0);
    t.dir("open");
    t.file("open/f");
    // User 65534 does not own the tree, so the root must let others through; otherwise the "open"
    // directory could not be reached either.
    ASSERT_EQ(chmod(t.root.c_str(), 0755), 0);
    std::string locked = t.path("locked/*.*"), open = t.path("open/*.*");
    std::string result = services_test::in_child([&]() -> std::string {
        // The group goes first, because after setuid the process no longer has the right to change
        // it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return "SKIP: cannot drop privileges to uid 65534";
        int a = 0, b = 0;
        search(locked, ALL, &a);
        auto found = search(open, ALL, &b);
        std::string out;
        if (a != 5) out += "locked gave " + std::to_string(a) + "; ";
        // The three entries are ".", ".." and "f".
        if (b != 0 || found.size() != 3) out += "open gave " + std::to_string(b) + "; ";
        return out;
    });
    if (result.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << result.substr(6);
    EXPECT_EQ(result, "");
}

// A directory on which another filesystem is mounted is left out of its parent's listing and is
// not found by its exact name, yet a search inside it works. Its root has no dot entries, as with
// the root of the host.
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
        // Starting one level below the mount point shows that the drive root is found by going up
        // from the current directory, not by taking that directory itself.
        if (chdir(t.path("mnt/sub").c_str()) != 0 || pc::get_drive_root(root) != 0 ||
            std::string(root.data(), root.length()) != t.path("mnt"))
            out += "drive root in the mount: " + std::string(root.data(), root.length()) + "; ";
        // Leaving the mount is also needed for the umount further down, which fails as busy while
        // the current directory lies inside it.
        if (chdir("/") != 0 || pc::get_drive_root(root) != 0 || root.length() != 0) out += "drive root of /; ";

        // tmpfs keeps times that local time cannot show: an invalid date.
        struct timespec ts[2] = {{100000000000000000LL, 0}, {100000000000000000LL, 0}};
        // 10^17 seconds is about 3.2 billion years, more than the int year of struct tm can hold,
        // so the conversion to local time fails.
        utimensat(AT_FDCWD, t.path("mnt/sub/x").c_str(), ts, 0);
        struct stat st;
        stat(t.path("mnt/sub/x").c_str(), &st);
        // The date is checked only if the filesystem stored the time unchanged; a clamped value
        // could be an ordinary date. An unrepresentable time must give year, month and day 0, with
        // the entry still found.
        if (st.st_mtim.tv_sec == ts[1].tv_sec && pc::find_first(t.path("mnt/sub/x").c_str(), ALL, rec) == 0 &&
            (rec.time.year != 0 || rec.time.month != 0 || rec.time.day != 0))
            out += "unrepresentable time gave year " + std::to_string(rec.time.year) + "; ";
        umount(t.path("mnt").c_str());
        return out;
    });
    if (result.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << result.substr(6);
    EXPECT_EQ(result, "");
}

}  // namespace
