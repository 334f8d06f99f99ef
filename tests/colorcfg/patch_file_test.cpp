// What tintex keeps of the vornax it patches, on real files: the file that a
// symbolic link names (the link stays), the owner, group and every mode bit,
// the file's other names (hard links), a vornax that is running; a file of
// another length is refused at once, under a real memory limit; and a run
// killed while it writes the new file leaves nothing behind.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/posix/services.h"
#include "tintex_fixture.h"

namespace tintex_test {
namespace {

const Choices OTHERS = {7, 0, 15, 7, 2, 9, 12};
const char OTHER_DIGITS[] = "07020015070912";

Bytes patched(Bytes image) {
    image.replace(colorcfg::VORNAX_BLOCK_OFFSET + 6, 14, OTHER_DIGITS);
    return image;
}

struct stat lstat_of(const fs::path& p) {
    struct stat st {};
    lstat(p.c_str(), &st);
    return st;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> rows_of_screen(size_t n) {
    std::vector<std::string> rows;
    for (size_t i = 1; i <= n; ++i) {
        std::string r = sim::row_text(static_cast<int>(i));
        r.erase(r.find_last_not_of(' ') + 1);
        rows.push_back(r);
    }
    return rows;
}

class PatchFileTest : public TintexTest {
protected:
    int patch() {
        choose_all(OTHERS);
        return run_tintex();
    }
    // tintex in a child process that first applies limit(); its exit status,
    // or -1 when it did not end by itself.
    int patch_in_child(const std::function<void()>& limit) {
        choose_all(OTHERS);
        fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            limit();
            const int status = sim::run([] { colorcfg::MAIN(); });
            _exit(status < 0 ? 100 : status);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// ---------------------------------------------------------------- links

// The link stays a link with the same text; the file it names is patched in
// its own directory (another filesystem for /dev/shm, where a new file made
// beside the link could not be renamed onto it).
TEST_F(PatchFileTest, ASymbolicLinkIsFollowedAndKept) {
    char shm_tmpl[] = "/dev/shm/tintex-test-XXXXXX";
    ASSERT_NE(mkdtemp(shm_tmpl), nullptr);
    const fs::path shm = shm_tmpl;
    struct Case {
        const char* name;
        fs::path real;                                       // the file
        std::vector<std::pair<fs::path, fs::path>> links;  // (link, its text), vornax first
    };
    const Case cases[] = {
        {"relative, into a folder", dir_ / "bin" / "vornax-1.1", {{vornax(), "bin/vornax-1.1"}}},
        {"absolute, onto another filesystem", shm / "vornax-1.1", {{vornax(), shm / "vornax-1.1"}}},
        {"a link to a link", dir_ / "bin" / "vornax-1.1", {{vornax(), "second"}, {dir_ / "second", "bin/vornax-1.1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(dir_ / "bin");
        const Bytes original = synthetic_vornax();
        write_bytes(c.real, original);
        fs::permissions(c.real, fs::perms(0751));
        for (const auto& [link, text] : c.links) fs::create_symlink(text, link);

        sim::reset();
        EXPECT_EQ(patch(), 0) << sim::row_text(1);
        for (const auto& [link, text] : c.links) {
            EXPECT_TRUE(fs::is_symlink(link)) << link;
            if (fs::is_symlink(link)) {
                EXPECT_EQ(fs::read_symlink(link), text);
            }
        }
        EXPECT_TRUE(read_bytes(c.real) == patched(original)) << "the file the link names is not patched";
        EXPECT_EQ(lstat_of(c.real).st_mode & 07777, 0751u);
        EXPECT_EQ(names_in(c.real.parent_path()), std::vector<std::string>{c.real.filename()})
            << "a stray file beside the target";
        std::vector<std::string> here = {"bin"};
        for (const auto& link : c.links) here.push_back(link.first.filename());
        std::sort(here.begin(), here.end());
        EXPECT_EQ(names_in(dir_), here) << "a stray file beside the link";

        for (const auto& [link, text] : c.links) fs::remove(link);
        fs::remove(c.real);
    }
    fs::remove_all(shm);

    // A link that names nothing: no file to open, the link as it was.
    fs::create_symlink("gone", vornax());
    sim::reset();
    EXPECT_EQ(patch(), 1);
    EXPECT_EQ(sim::row_text(1).substr(0, 31), "IoError 2 trying to open vornax");
    EXPECT_TRUE(fs::is_symlink(vornax()));
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"bin", "vornax"}));
}

// Both names of a hard-linked vornax show the new digits: the file is
// written in place, its inode, owner and mode as they were.
TEST_F(PatchFileTest, AHardLinkedVornaxIsPatchedUnderEveryName) {
    const Bytes original = synthetic_vornax();
    write_bytes(vornax(), original);
    fs::permissions(vornax(), fs::perms(0755));
    fs::create_directories(dir_ / "other");
    fs::create_hard_link(vornax(), dir_ / "other" / "vx");
    const struct stat before = lstat_of(vornax());

    EXPECT_EQ(patch(), 0) << sim::row_text(1);
    for (const fs::path& name : {vornax(), dir_ / "other" / "vx"}) {
        EXPECT_TRUE(read_bytes(name) == patched(original)) << name << " keeps the old digits";
        const struct stat after = lstat_of(name);
        EXPECT_EQ(after.st_ino, before.st_ino) << name;
        EXPECT_EQ(after.st_nlink, 2u) << name;
        EXPECT_EQ(after.st_mode & 07777, 0755u) << name;
    }
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"other", "vornax"}));
}

// ---------------------------------------------------------------- owner and mode

// As root, the new file gets the owner, the group and every mode bit of the
// old one, the set-user-ID and set-group-ID bits included.
TEST_F(PatchFileTest, RootKeepsOwnerGroupAndEveryModeBit) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
    const struct {
        uid_t uid;
        gid_t gid;
        mode_t mode;
    } cases[] = {{0, 0, 04755}, {1234, 5678, 04755}, {1234, 5678, 06750}, {65534, 65534, 02711}, {1234, 0, 01775}};
    const Bytes original = synthetic_vornax();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.uid) + ":" + std::to_string(c.gid) + " mode " + std::to_string(c.mode));
        write_bytes(vornax(), original);
        ASSERT_EQ(chown(vornax().c_str(), c.uid, c.gid), 0);
        ASSERT_EQ(chmod(vornax().c_str(), c.mode), 0);
        sim::reset();
        EXPECT_EQ(patch(), 0) << sim::row_text(1);
        const struct stat st = lstat_of(vornax());
        EXPECT_EQ(st.st_uid, c.uid);
        EXPECT_EQ(st.st_gid, c.gid);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_TRUE(read_bytes(vornax()) == patched(original));
        EXPECT_EQ(files_here(), std::vector<std::string>{"vornax"});
    }
}

// Another user (nobody) keeps what the system lets it set: its own file
// whole; for a file of root's that its group may write, the group and the
// set-group-ID bit, but not root as owner, and so not the set-user-ID bit.
TEST_F(PatchFileTest, AnotherUserKeepsTheBitsItMaySet) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    const uid_t nobody = 65534;
    const gid_t nogroup = 65534;
    ASSERT_EQ(chown(dir_.c_str(), nobody, nogroup), 0);
    const struct {
        uid_t uid;
        mode_t mode;
        uid_t uid_after;
        mode_t mode_after;
    } cases[] = {{nobody, 06755, nobody, 06755}, {0, 06775, nobody, 02775}};
    const Bytes original = synthetic_vornax();
    for (const auto& c : cases) {
        SCOPED_TRACE("owner " + std::to_string(c.uid) + " mode " + std::to_string(c.mode));
        write_bytes(vornax(), original);
        ASSERT_EQ(chown(vornax().c_str(), c.uid, nogroup), 0);
        ASSERT_EQ(chmod(vornax().c_str(), c.mode), 0);
        sim::reset();
        const int status = patch_in_child([=] {
            if (setgroups(0, nullptr) != 0 || setresgid(nogroup, nogroup, nogroup) != 0 ||
                setresuid(nobody, nobody, nobody) != 0)
                _exit(99);
        });
        EXPECT_EQ(status, 0);
        const struct stat st = lstat_of(vornax());
        EXPECT_EQ(st.st_uid, c.uid_after);
        EXPECT_EQ(st.st_gid, nogroup);
        EXPECT_EQ(st.st_mode & 07777, c.mode_after);
        EXPECT_TRUE(read_bytes(vornax()) == patched(original));
        EXPECT_EQ(files_here(), std::vector<std::string>{"vornax"});
    }
}

// ---------------------------------------------------------------- running

// A vornax that runs (here a real program, padded to the built vornax's
// length with the block at its place) is patched by the replacing rename;
// the running program keeps the old file.  A running vornax with a second
// name cannot be written in place: tintex says so and leaves it.
class RunningTest : public PatchFileTest {
protected:
    void TearDown() override {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        PatchFileTest::TearDown();
    }
    // Writes the program and starts it; returns once it runs from the file.
    Bytes start_running_vornax() {
        Bytes image = read_bytes("/bin/sleep");
        EXPECT_FALSE(image.empty());
        EXPECT_LT(image.size(), colorcfg::VORNAX_BLOCK_OFFSET);
        image.resize(colorcfg::VORNAX_FILE_LENGTH, '\0');
        image.replace(colorcfg::VORNAX_BLOCK_OFFSET, 25, block_with(colorcfg::VORNAX_BUILT_DIGITS));
        write_bytes(vornax(), image);
        fs::permissions(vornax(), fs::perms(0755));
        int exec_pipe[2];
        EXPECT_EQ(pipe2(exec_pipe, O_CLOEXEC), 0);
        fflush(nullptr);
        child_ = fork();
        if (child_ == 0) {
            close(exec_pipe[0]);
            execl(vornax().c_str(), "vornax", "600", static_cast<char*>(nullptr));
            const char failed = 1;
            (void)!write(exec_pipe[1], &failed, 1);
            _exit(127);
        }
        close(exec_pipe[1]);
        char byte;
        // The pipe closes without a byte once the program runs.
        EXPECT_EQ(read(exec_pipe[0], &byte, 1), 0) << "the program did not start";
        close(exec_pipe[0]);
        return image;
    }
    pid_t child_ = -1;
};

TEST_F(RunningTest, ARunningVornaxIsPatched) {
    const Bytes original = start_running_vornax();
    // The system refuses to open it for writing while it runs.
    const int fd = open(vornax().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_EQ(fd, -1) << "the program runs, yet its file opens for writing";
    ASSERT_EQ(errno, ETXTBSY);

    EXPECT_EQ(patch(), 0) << sim::row_text(1);
    EXPECT_TRUE(read_bytes(vornax()) == patched(original));
    EXPECT_EQ(lstat_of(vornax()).st_mode & 07777, 0755u);
    EXPECT_EQ(files_here(), std::vector<std::string>{"vornax"});
    EXPECT_EQ(kill(child_, 0), 0) << "the running program was disturbed";
}

TEST_F(RunningTest, ARunningHardLinkedVornaxIsReportedAndLeft) {
    const Bytes original = start_running_vornax();
    fs::create_hard_link(vornax(), dir_ / "vx");

    EXPECT_EQ(patch(), 1);
    EXPECT_EQ(rows_of_screen(2), (std::vector<std::string>{"IoError 32 trying to open vornax", ""}));
    for (const fs::path& name : {vornax(), dir_ / "vx"}) EXPECT_TRUE(read_bytes(name) == original) << name;
    EXPECT_EQ(lstat_of(vornax()).st_nlink, 2u);
    EXPECT_EQ(files_here(), (std::vector<std::string>{"vornax", "vx"}));
    expect_small_cursor();
}

// ---------------------------------------------------------------- length

// A 3 GB file under a 500 MB address-space limit: "Incorrect version of
// Vornax" at once, status 1, nothing read, the file as it was (still sparse).
TEST_F(PatchFileTest, AHugeFileIsRefusedWithoutBeingRead) {
    {
        std::ofstream(vornax()).put('M');
    }
    ASSERT_EQ(truncate(vornax().c_str(), 3LL << 30), 0);
    const struct stat before = lstat_of(vornax());
    const int status = patch_in_child([] {
        // The sanitizers' reservations are already made: the limit is what
        // the process holds now and 500 MB more.
        long kb = 0;
        std::ifstream in("/proc/self/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmSize:", 0) == 0) kb = std::stol(line.substr(7));
        const rlim_t limit = (static_cast<rlim_t>(kb) + 500000) * 1024;
        const struct rlimit r = {limit, limit};
        if (setrlimit(RLIMIT_AS, &r) != 0) _exit(98);
    });
    EXPECT_EQ(status, 1);
    const struct stat after = lstat_of(vornax());
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_LT(after.st_blocks, 1024) << "the holes were filled";
    EXPECT_EQ(files_here(), std::vector<std::string>{"vornax"});

    // In this process, for the screen and the count of bytes read.
    sim::reset();
    EXPECT_EQ(patch(), 1);
    EXPECT_EQ(rows_of_screen(3),
              (std::vector<std::string>{"Incorrect version of Vornax", "", "Cannot change colors..."}));
    EXPECT_EQ(sim::bytes_read(), 0u);
}

// ---------------------------------------------------------------- interrupted

// A file-size limit below the file's length: the write that crosses it
// kills the run (SIGXFSZ, which no handler catches) while the new file is
// being written, before it could take the file's place.
void die_while_writing() {
    const struct rlimit none = {0, 0}, size = {4096, 4096};
    if (setrlimit(RLIMIT_CORE, &none) != 0 || setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(98);
}

// The machine's unnamed new files refused, as on a filesystem without them.
struct UnnamedFilesRefused {
    UnnamedFilesRefused() { pc::detail::unnamed_files_refused = true; }
    ~UnnamedFilesRefused() { pc::detail::unnamed_files_refused = false; }
};

TEST_F(PatchFileTest, AKilledRunLeavesNothingBehind) {
    const Bytes original = synthetic_vornax();
    ASSERT_GT(original.size(), 8192u);
    write_bytes(vornax(), original);
    EXPECT_EQ(patch_in_child(die_while_writing), -1) << "the run was not killed";
    EXPECT_EQ(files_here(), std::vector<std::string>{"vornax"});
    EXPECT_TRUE(read_bytes(vornax()) == original);
}

// Where the new file must have a name from the start, what a killed run
// leaves is removed by the next run; a new file that another run is still
// writing (it holds its lock) stays, and so do names of another form.
TEST_F(PatchFileTest, ALeftoverOfAKilledRunIsRemovedByTheNextRun) {
    UnnamedFilesRefused refused;
    const Bytes original = synthetic_vornax();
    write_bytes(vornax(), original);
    EXPECT_EQ(patch_in_child(die_while_writing), -1) << "the run was not killed";
    const std::vector<std::string> left = files_here();
    ASSERT_EQ(left.size(), 2u) << "no new file was left to remove";
    EXPECT_EQ(left[0].rfind(".vornax.", 0), 0u) << left[0];

    const std::vector<std::string> others = {".vornax.Busy01", ".vornax.toolong1", "vornax.Ab3dE9"};
    for (const std::string& name : others) write_bytes(dir_ / name, "x");
    const int busy = open((dir_ / others[0]).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(busy, LOCK_EX), 0);
    sim::reset();
    EXPECT_EQ(patch(), 0) << sim::row_text(1);
    close(busy);
    EXPECT_TRUE(read_bytes(vornax()) == patched(original));
    EXPECT_EQ(files_here(), (std::vector<std::string>{".vornax.Busy01", ".vornax.toolong1", "vornax", "vornax.Ab3dE9"}));
}

}  // namespace
}  // namespace tintex_test
