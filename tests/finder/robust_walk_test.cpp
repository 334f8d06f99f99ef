// The walk on hostile trees: a very deep chain, paths past the host's limit,
// a huge directory, symbolic-link and bind-mount loops, unreadable
// directories, odd names and odd times.  Each walk must end, leave no
// descriptor open, list the right files with openable paths, and write lines
// that the console shows as they are (no control byte in them).
#include <dirent.h>
#include <errno.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <algorithm>
#include <functional>

#include "path_text.h"
#include "walk_fixture.h"

namespace {

using namespace finder;
using walk_test::FinderTest;
using walk_test::Stamp;

const Stamp TODAY{2026, 3, 5, 14, 7};
const Stamp OLD{2020, 1, 10, 8, 30};

struct timespec stamp_time(const Stamp& s) {
    struct tm t = {};
    t.tm_year = s.year - 1900;
    t.tm_mon = s.month - 1;
    t.tm_mday = s.day;
    t.tm_hour = s.hour;
    t.tm_min = s.minute;
    t.tm_isdst = -1;
    struct timespec ts;
    ts.tv_sec = mktime(&t);
    ts.tv_nsec = 0;
    return ts;
}

// Creates name in the directory dirfd, dated s.
void make_file_at(int dirfd, const std::string& name, const Stamp& s) {
    int fd = openat(dirfd, name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name << ": " << strerror(errno);
    struct timespec times[2] = {stamp_time(s), stamp_time(s)};
    EXPECT_EQ(0, futimens(fd, times));
    close(fd);
}

// Makes the directory name in dirfd and returns a descriptor for it.
int make_dir_at(int dirfd, const std::string& name) {
    if (mkdirat(dirfd, name.c_str(), 0755) != 0) return -1;
    return openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int open_descriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (struct dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n - 1;  // the one opendir holds
}

// A scratch tree under a chosen base: /dev/shm (tmpfs) where there is one,
// for speed and for times outside the years a disk filesystem keeps, else
// /tmp.  Removed at the end, however deep it is.
class Scratch {
public:
    explicit Scratch(bool prefer_memory) {
        struct stat st;
        std::string base = prefer_memory && stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) &&
                                   access("/dev/shm", W_OK) == 0
                               ? "/dev/shm"
                               : "/tmp";
        std::string name = base + "/vrXXXXXX";
        if (mkdtemp(name.data()) != nullptr) root_ = name;
    }
    ~Scratch() {
        if (root_.empty()) return;
        std::string cmd = "chmod -R u+rwx '" + root_ + "' 2>/dev/null; rm -rf '" + root_ + "'";
        if (system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << root_;
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& rel) const { return root_ + "/" + rel; }
    void dir(const std::string& rel) { ASSERT_EQ(0, mkdir(path(rel).c_str(), 0755)) << rel; }
    void file(const std::string& rel, const Stamp& s) {
        int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        make_file_at(fd, rel, s);
        close(fd);
    }
    void link(const std::string& rel, const std::string& target, const Stamp& s) {
        ASSERT_EQ(0, symlink(target.c_str(), path(rel).c_str())) << rel;
        walk_test::set_mtime(path(rel), s);
    }

private:
    std::string root_;
};

std::string info_path(unsigned i) { return path_text(FILE_INFO[i].path); }
std::string line(unsigned i) { return std::string(FILE_LIST[i].data(), FILE_LIST[i].length()); }

// Every line is 58 characters and holds no byte the console would act on.
void expect_clean_lines() {
    for (unsigned i = 1; i < FILE_COUNT; ++i) {
        const std::string l = line(i);
        EXPECT_EQ(l.size(), ENTRY_WIDTH) << i;
        for (char c : l) EXPECT_TRUE(c != 0x00 && c != 0x07 && c != 0x08 && c != 0x0A && c != 0x0D) << i << ": " << l;
    }
}

// Each listed path names the file that was made there (same inode).
void expect_openable(unsigned i, const std::string& made) {
    struct stat want, got;
    ASSERT_EQ(0, lstat(made.c_str(), &want)) << made;
    int fd = open(info_path(i).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    ASSERT_GE(fd, 0) << info_path(i) << ": " << strerror(errno);
    EXPECT_EQ(0, fstat(fd, &got));
    close(fd);
    EXPECT_EQ(got.st_ino, want.st_ino) << made;
}

class RobustWalk : public FinderTest {
protected:
    void SetUp() override {
        FinderTest::SetUp();
        sim::set_clock(2026, 3, 5);
    }

    // START_UP and the walk from root, as the main sequence runs them: with
    // an "a" among the arguments root stands for the whole drive, else it
    // is the current directory.
    static int walk(const std::string& root, std::vector<std::string> args) {
        if (chdir(root.c_str()) != 0) return -3;
        const bool whole_drive = std::find(args.begin(), args.end(), "a") != args.end();
        sim::set_args(std::move(args));
        return sim::run([&] {
            START_MODULES();
            START_UP();
            if (whole_drive) DRIVE_ROOT.assign(root.c_str());
            WALK();
        });
    }
    // Progress marks left in the notice's text area (one per directory
    // read, fewer than 43 * 16 of them).
    static int marks() {
        int n = 0;
        for (int row = 7; row <= 22; ++row)
            for (int col = 19; col <= 61; ++col) n += sim::ch(col, row) == 0x04;
        return n;
    }
};

// A chain of 2,000 directories with three files each walks to its bottom.
TEST_F(RobustWalk, DeepChainWalksToItsEnd) {
    Scratch tree(false);
    ASSERT_FALSE(tree.root().empty());
    const int levels = 2000;
    int fd = open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string deepest = tree.root();
    for (int level = 1; level <= levels; ++level) {
        int next = make_dir_at(fd, "d");
        ASSERT_GE(next, 0) << level << ": " << strerror(errno);
        close(fd);
        fd = next;
        deepest += "/d";
        for (const char* name : {"f1", "f2", "f3"}) {
            bool today = (level == 1000 && name[1] == '2') || (level == levels && name[1] == '3');
            make_file_at(fd, name, today ? TODAY : OLD);
        }
    }
    close(fd);

    const int fds = open_descriptors();
    ASSERT_EQ(-1, walk(tree.root(), {"1", "a"}));
    EXPECT_EQ(open_descriptors(), fds);

    // The subdirectory "d" sorts before the files: the deepest file first.
    ASSERT_EQ(FILE_COUNT, 3);
    EXPECT_EQ(info_path(1), deepest + "/f3");
    EXPECT_EQ(info_path(2), deepest.substr(0, tree.root().size() + 2000) + "/f2");
    expect_openable(1, deepest + "/f3");
    expect_openable(2, info_path(2));
    EXPECT_EQ(line(1).substr(0, 25), (tree.root() + "/d/d/d/d/d/d").substr(0, 25));
    EXPECT_EQ(line(1).substr(25), "f3            26/03/05 14:07     ");
    expect_clean_lines();
    // 2,001 directories read: the text area scrolled, and its last row
    // holds 2,001 mod 43 = 23 marks.
    EXPECT_EQ(sim::text(19, 22, 43), std::string(23, '\x04') + std::string(20, ' '));
}

// Below the deepest directory whose path the host can name, the tree goes
// on; the walk lists every file it can name and passes over the rest.
TEST_F(RobustWalk, PathsPastTheLimitArePassedOver) {
    Scratch tree(false);
    ASSERT_FALSE(tree.root().empty());
    ASSERT_EQ(tree.root().size(), 13u);
    // Levels of 255-byte names: level k's path is 13 + 256 k bytes, so
    // level 15 (3,853) is the last whose path fits in 4,095 bytes.
    const std::string long_name(255, 'L');
    const int levels = 22;  // down to 5,645 bytes
    int fd = open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string path = tree.root();
    for (int level = 1; level <= levels; ++level) {
        int next = make_dir_at(fd, long_name);
        ASSERT_GE(next, 0) << level << ": " << strerror(errno);
        close(fd);
        fd = next;
        path += "/" + long_name;
        make_file_at(fd, "f", TODAY);
        if (level == 15) {
            // 3,853 + 1 + 241 = 4,095 bytes: listed; one byte more: not.
            make_file_at(fd, std::string(241, 'y'), TODAY);
            make_file_at(fd, std::string(242, 'z'), TODAY);
        }
    }
    close(fd);

    const int fds = open_descriptors();
    ASSERT_EQ(-1, walk(tree.root(), {"1", "a"}));
    EXPECT_EQ(open_descriptors(), fds);

    // Each level's subdirectory "LLL..." sorts before "f": the deepest
    // nameable files come first, then "f" level by level up to level 1.
    ASSERT_EQ(FILE_COUNT, 17);
    EXPECT_EQ(info_path(1).size(), 3853u + 2);
    EXPECT_EQ(info_path(1).substr(3853), "/f");
    EXPECT_EQ(info_path(2).size(), 4095u);
    EXPECT_EQ(info_path(2).substr(3854, 3), "yyy");
    for (unsigned i = 1; i < FILE_COUNT; ++i) {
        ASSERT_LE(info_path(i).size(), pc::PATH_MAX_CHARS);
        int f = open(info_path(i).c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(f, 0) << i << ": " << strerror(errno);
        if (f >= 0) close(f);
    }
    EXPECT_EQ(info_path(16), tree.root() + "/" + long_name + "/f");
    EXPECT_EQ(line(16).substr(0, 25), (tree.root() + "/" + long_name).substr(0, 25));
    expect_clean_lines();
    EXPECT_EQ(marks(), 16);  // the root and levels 1 to 15
}

// 200,000 entries in one directory, 200 of them of today.
TEST_F(RobustWalk, HugeDirectory) {
    Scratch tree(true);
    ASSERT_FALSE(tree.root().empty());
    int fd = open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const struct timespec old_times[2] = {stamp_time(OLD), stamp_time(OLD)};
    const struct timespec new_times[2] = {stamp_time(TODAY), stamp_time(TODAY)};
    for (int i = 0; i < 200000; ++i) {
        char name[16];
        snprintf(name, sizeof name, "f%06d", i);
        int f = openat(fd, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(f, 0) << name << ": " << strerror(errno);
        futimens(f, i % 1000 == 0 ? new_times : old_times);
        close(f);
    }
    close(fd);

    const int fds = open_descriptors();
    ASSERT_EQ(-1, walk(tree.root(), {"1"}));  // this directory only
    EXPECT_EQ(open_descriptors(), fds);

    ASSERT_EQ(FILE_COUNT, 201);
    EXPECT_FALSE(OVERFLOWED);
    const std::string dir_field = tree.root() + "  ";
    for (unsigned i = 1; i <= 200; ++i) {
        char name[16];
        snprintf(name, sizeof name, "f%06u", (i - 1) * 1000);
        ASSERT_EQ(line(i), entry(dir_field, name, "26/03/05", "14:07")) << i;
        ASSERT_EQ(info_path(i), tree.path(name));
    }
    expect_openable(200, tree.path("f199000"));
    EXPECT_EQ(marks(), 1);
}

// Symbolic links are listed as what they are and never followed, so loops
// through them cost nothing.
TEST_F(RobustWalk, SymbolicLinkLoopsAreNeverFollowed) {
    Scratch tree(false);
    ASSERT_FALSE(tree.root().empty());
    tree.dir("sub");
    tree.file("sub/file.txt", TODAY);
    tree.link("here", ".", TODAY);
    tree.link("up", "..", TODAY);
    tree.link("root", "/", TODAY);
    tree.link("self", "self", TODAY);
    tree.link("sub/back", "..", TODAY);
    tree.link("sub/abs", tree.root(), OLD);

    const int fds = open_descriptors();
    ASSERT_EQ(-1, walk(tree.root(), {"1", "a"}));
    EXPECT_EQ(open_descriptors(), fds);

    const std::string r = tree.root() + "/ ", s = tree.path("sub") + "  ";
    EXPECT_EQ(entries(), (std::vector<std::string>{
                             entry(r, "here", "26/03/05", "14:07"),
                             entry(r, "root", "26/03/05", "14:07"),
                             entry(r, "self", "26/03/05", "14:07"),
                             entry(s, "back", "26/03/05", "14:07"),
                             entry(s, "file.txt", "26/03/05", "14:07"),
                             entry(r, "up", "26/03/05", "14:07"),
                         }));
    EXPECT_EQ(info_path(3), tree.path("self"));
    EXPECT_EQ(info_path(4), tree.path("sub/back"));
    expect_openable(5, tree.path("sub/file.txt"));
    EXPECT_EQ(marks(), 2);  // the root and sub
}

// What a walk in a child process found: its status, its lines and paths,
// and whether it left descriptors open.
struct ChildWalk {
    bool skipped = false;
    std::string reason;
    int status = 0;
    bool fds_kept = false;
    std::vector<std::string> lines, paths;
    int marks = 0;
};

void put_text(std::string& out, const std::string& s) {
    uint32_t n = static_cast<uint32_t>(s.size());
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
    out += s;
}
bool take_text(const std::string& in, size_t& at, std::string& s) {
    uint32_t n;
    if (at + sizeof n > in.size()) return false;
    memcpy(&n, in.data() + at, sizeof n);
    at += sizeof n;
    if (at + n > in.size()) return false;
    s.assign(in, at, n);
    at += n;
    return true;
}

// Runs prepare (which returns an empty text, or why the case cannot be had)
// and then the walk of root in a forked child, and brings back what it found.
ChildWalk walk_in_child(const std::string& root, const std::function<std::string()>& prepare) {
    ChildWalk result;
    int pipefd[2];
    if (pipe(pipefd) != 0) {
        result.skipped = true;
        result.reason = "no pipe";
        return result;
    }
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        std::string out;
        std::string why = prepare();
        if (!why.empty()) {
            out = "S";
            put_text(out, why);
        } else {
            out = "R";
            const int fds = open_descriptors();
            int status = -3;
            if (chdir(root.c_str()) == 0) {
                sim::set_args({"1", "a"});
                status = sim::run([&] {
                    START_MODULES();
                    START_UP();
                    DRIVE_ROOT.assign(root.c_str());
                    WALK();
                });
            }
            put_text(out, std::to_string(status));
            put_text(out, open_descriptors() == fds ? "1" : "0");
            int n = 0;
            for (int row = 7; row <= 22; ++row)
                for (int col = 19; col <= 61; ++col) n += sim::ch(col, row) == 0x04;
            put_text(out, std::to_string(n));
            for (unsigned i = 1; i < FILE_COUNT; ++i) {
                put_text(out, line(i));
                put_text(out, info_path(i));
            }
        }
        const char* p = out.data();
        size_t left = out.size();
        while (left > 0) {
            ssize_t w = write(pipefd[1], p, left);
            if (w <= 0) break;
            p += w;
            left -= static_cast<size_t>(w);
        }
        _exit(0);
    }
    close(pipefd[1]);
    std::string in;
    char buf[4096];
    ssize_t r;
    while ((r = read(pipefd[0], buf, sizeof buf)) > 0) in.append(buf, static_cast<size_t>(r));
    close(pipefd[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << "the child walk did not end normally";

    size_t at = 1;
    if (in.empty()) {
        ADD_FAILURE() << "the child reported nothing";
        return result;
    }
    if (in[0] == 'S') {
        result.skipped = true;
        take_text(in, at, result.reason);
        return result;
    }
    std::string status, kept, marks;
    take_text(in, at, status);
    take_text(in, at, kept);
    take_text(in, at, marks);
    result.status = atoi(status.c_str());
    result.fds_kept = kept == "1";
    result.marks = atoi(marks.c_str());
    std::string l, p;
    while (take_text(in, at, l) && take_text(in, at, p)) {
        result.lines.push_back(l);
        result.paths.push_back(p);
    }
    return result;
}

// A directory bound onto its own descendant is read once: the walk does not
// go round the loop (without the check it would list the tree's files a
// second time below sub/loop).  Needs root, in a mount namespace of the test's own.
TEST_F(RobustWalk, BindMountLoopIsReadOnce) {
    if (geteuid() != 0) GTEST_SKIP() << "a bind mount needs root; running as uid " << geteuid();
    Scratch tree(false);
    ASSERT_FALSE(tree.root().empty());
    tree.file("top", TODAY);
    tree.dir("sub");
    tree.file("sub/inner", TODAY);
    tree.dir("sub/loop");

    const std::string root = tree.root();
    ChildWalk got = walk_in_child(root, [&]() -> std::string {
        if (unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace: ") + strerror(errno);
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("mounts cannot be made private: ") + strerror(errno);
        if (mount(root.c_str(), (root + "/sub/loop").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return std::string("no bind mount: ") + strerror(errno);
        if (access((root + "/sub/loop/top").c_str(), F_OK) != 0) return "the bind mount does not show the tree";
        return "";
    });
    if (got.skipped) GTEST_SKIP() << got.reason;

    EXPECT_EQ(got.status, -1);
    EXPECT_TRUE(got.fds_kept);
    EXPECT_EQ(got.lines, (std::vector<std::string>{
                             entry(tree.path("sub") + "  ", "inner", "26/03/05", "14:07"),
                             entry(root + "/ ", "top", "26/03/05", "14:07"),
                         }));
    EXPECT_EQ(got.marks, 3);  // the root, sub, and sub/loop found already being read
}

// Directories the user may not read or search end there; the walk goes on
// with the rest.  Run by a user without privileges (root reads everything).
TEST_F(RobustWalk, UnreadableDirectoriesAreLeftOut) {
    Scratch tree(false);
    ASSERT_FALSE(tree.root().empty());
    ASSERT_EQ(0, chmod(tree.root().c_str(), 0755));
    tree.file("a.txt", TODAY);
    for (const char* d : {"locked", "listonly", "searchonly", "open"}) tree.dir(d);
    tree.file("locked/secret", TODAY);
    tree.file("listonly/named", TODAY);
    tree.file("searchonly/known", TODAY);
    tree.file("open/ok", TODAY);
    ASSERT_EQ(0, chmod(tree.path("locked").c_str(), 0000));
    ASSERT_EQ(0, chmod(tree.path("listonly").c_str(), 0444));
    ASSERT_EQ(0, chmod(tree.path("searchonly").c_str(), 0111));

    ChildWalk got = walk_in_child(tree.root(), []() -> std::string {
        if (geteuid() != 0) return "";
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            return std::string("cannot become an unprivileged user: ") + strerror(errno);
        return "";
    });
    if (got.skipped) GTEST_SKIP() << got.reason;

    EXPECT_EQ(got.status, -1);
    EXPECT_TRUE(got.fds_kept);
    EXPECT_EQ(got.lines, (std::vector<std::string>{
                             entry(tree.root() + "/ ", "a.txt", "26/03/05", "14:07"),
                             entry(tree.path("open") + "  ", "ok", "26/03/05", "14:07"),
                         }));
    ASSERT_EQ(got.paths.size(), 2u);
    EXPECT_EQ(got.paths[1], tree.path("open/ok"));
    EXPECT_EQ(got.marks, 5);  // every directory is tried
}

// Names the host allows and DOS never gave: blanks, control characters, a
// line feed, bytes that are not UTF-8, characters code page 437 lacks, and
// 255 bytes.  Each is shown safely and kept whole for opening.
TEST_F(RobustWalk, OddNamesAreShownSafelyAndKeptWhole) {
    struct Case {
        std::string name;   // on the host
        std::string shown;  // in the name field (before the blanks that pad it)
    };
    const std::string long_name = std::string(251, 'x') + ".txt";
    const std::vector<Case> cases = {
        {"two  blanks", "two  blanks"},
        {" lead", " lead"},
        {"trail ", "trail "},
        {"   ", "   "},
        {"bell\x07", "bell?"},
        {"bs\x08x", "bs?x"},
        {"new\nline", "new?line"},
        {"cr\rx", "cr?x"},
        {"tab\tx", "tab?x"},
        {"esc\x1b[31m", "esc?[31m"},
        {"del\x7f", "del?"},
        {"inv\xff\xfe", "inv??"},
        {"latin\xe9", "latin?"},
        {"cut\xe2\x82", "cut?"},
        {"snow\xe2\x98\x83", "snow?"},
        {"pi\xcf\x80", "pi\xe3"},
        {long_name, std::string(13, 'x')},
    };
    Scratch tree(false);
    ASSERT_FALSE(tree.root().empty());
    for (const Case& c : cases) tree.file(c.name, TODAY);
    // Names that compare below a single blank are never listed.
    tree.file(" ", TODAY);
    tree.file("\x01lead", TODAY);
    // A directory whose name holds a line feed is walked and shown safely.
    tree.dir("dir\nnl");
    tree.file("dir\nnl/in", TODAY);

    const int fds = open_descriptors();
    ASSERT_EQ(-1, walk(tree.root(), {"1", "a"}));
    EXPECT_EQ(open_descriptors(), fds);
    expect_clean_lines();

    std::vector<std::string> want;
    for (const Case& c : cases) want.push_back(entry(tree.root() + "/ ", c.shown, "26/03/05", "14:07"));
    want.push_back(entry(tree.root() + "/dir?nl  ", "in", "26/03/05", "14:07"));
    std::vector<std::string> got = entries();
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);

    // Every listed path is the real name, byte for byte.
    std::vector<std::string> made;
    for (const Case& c : cases) made.push_back(tree.path(c.name));
    made.push_back(tree.path("dir\nnl/in"));
    for (unsigned i = 1; i < FILE_COUNT; ++i) {
        auto it = std::find(made.begin(), made.end(), info_path(i));
        ASSERT_NE(it, made.end()) << info_path(i);
        expect_openable(i, *it);
    }
    // The progress line showed the directory through the same rule.
    EXPECT_NE(sim::text(31, 4, 50).find("/dir?nl <==="), std::string::npos) << sim::text(31, 4, 50);
}

// Modification times outside the years DOS knew: before 1900, the start of
// 1970, after 2100, and after today.  Made on tmpfs, which keeps any time.
TEST_F(RobustWalk, OddTimesAreShownAndSelected) {
    Scratch tree(true);
    ASSERT_FALSE(tree.root().empty());
    struct Case {
        const char* name;
        Stamp time;
        const char* date;
        const char* clock;
        bool listed;
    };
    // Today is 5 March 1989; 9,999 days reach back to 18 October 1961.
    const std::vector<Case> cases = {
        {"y1850", {1850, 6, 15, 10, 30}, "50/06/15", "10:30", true},  // not a calendar date: age -1
        {"y1899", {1899, 12, 31, 23, 59}, "99/12/31", "23:59", true},
        {"y1960", {1960, 1, 1, 0, 0}, "", "", false},  // older than 9,999 days
        {"y1970", {1970, 1, 1, 0, 0}, "70/01/01", "00:00", true},
        {"y1989", {1989, 3, 5, 9, 5}, "89/03/05", "09:05", true},
        {"y1989n", {1989, 3, 6, 0, 1}, "89/03/06", "00:01", true},  // tomorrow
        {"y2150", {2150, 12, 31, 23, 59}, "50/12/31", "23:59", true},
    };
    for (const Case& c : cases) {
        tree.file(c.name, c.time);
        struct stat st;
        ASSERT_EQ(0, stat(tree.path(c.name).c_str(), &st));
        if (st.st_mtim.tv_sec != stamp_time(c.time).tv_sec)
            GTEST_SKIP() << tree.root() << " does not keep the time of " << c.name;
    }

    sim::set_clock(1989, 3, 5);
    ASSERT_EQ(-1, walk(tree.root(), {"9999"}));
    std::vector<std::string> want;
    for (const Case& c : cases)
        if (c.listed) want.push_back(entry(tree.root() + "  ", c.name, c.date, c.clock));
    EXPECT_EQ(entries(), want);
    expect_clean_lines();
    EXPECT_EQ(ENTRY_TIME(1).year, 1850);
    EXPECT_EQ(ENTRY_TIME(static_cast<uint16_t>(want.size())).year, 2150);

    // Exactly one day back: only the day before today, whatever the odd
    // dates around it.
    tree.file("y1989y", {1989, 3, 4, 18, 0});
    sim::reset();
    sim::set_clock(1989, 3, 5);
    release_screens();
    ASSERT_EQ(-1, walk(tree.root(), {"-1"}));
    EXPECT_EQ(entries(), (std::vector<std::string>{entry(tree.root() + "  ", "y1989y", "89/03/04", "18:00")}));
}

}  // namespace
