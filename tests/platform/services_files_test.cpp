// Reading files and replacing them whole, with faults.
#include <sys/stat.h>

#include "platform/posix/services.h"
#include "platform/sim/sim.h"
#include "services_tree.h"

using services_test::TempTree;

namespace {

// Each test works in a temporary tree of its own and starts from a reset simulator. The tests
// check both the result codes and what is left in the tree, so a step that gives the right code
// but leaves a stray file still fails.
class Files : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with an
        // empty root.
        ASSERT_FALSE(t.root.empty());
    }
    // A test that stops early can leave a fault armed; dropping it here keeps it from the next
    // test.
    void TearDown() override { sim::clear_faults(); }

    // Replaces rel with content; returns the first failing result (0: none).
    int replace(const std::string& rel, const std::string& content) {
        int h = -1;
        // When begin fails there is nothing to abort, so its result goes straight back.
        if (int e = pc::replace_begin(t.path(rel).c_str(), h)) return e;
        if (int e = pc::replace_write(h, content.data(), static_cast<uint32_t>(content.size()))) {
            // A failed write leaves the replacement open, so it has to be ended here; a successful
            // commit ends it by itself.
            pc::replace_abort(h);
            return e;
        }
        return pc::replace_commit(h);
    }
    mode_t mode_of(const std::string& rel) {
        struct stat st;
        stat(t.path(rel).c_str(), &st);
        // The mask drops the file type but keeps the set-id and sticky bits along with the
        // permissions.
        return st.st_mode & 07777;
    }
    TempTree t;
};

TEST_F(Files, ReadLoopsToTheCountOrTheEnd) {
    t.file("f", std::string(70000, 'x'));
    int h = -1;
    ASSERT_EQ(pc::file_open_read(t.path("f").c_str(), h), 0);
    uint64_t size = 0;
    EXPECT_EQ(pc::file_size(h, size), 0);
    EXPECT_EQ(size, 70000u);
    std::vector<char> buf(100000);
    uint32_t got = 0;
    EXPECT_EQ(pc::file_read(h, buf.data(), 65536, got), 0);
    EXPECT_EQ(got, 65536u);
    // The second read asks for 65536 bytes again but only 70000 - 65536 = 4464 remain; the short
    // count comes with result 0, not an error.
    EXPECT_EQ(pc::file_read(h, buf.data(), 65536, got), 0);
    EXPECT_EQ(got, 70000u - 65536u);
    pc::file_close(h);
}

// Reads at an offset, fewer bytes at the end; a patch writes only within the
// file, and only through a handle opened to patch.
TEST_F(Files, ReadAndWriteAtAnOffset) {
    t.file("f", "0123456789");
    int h = -1;
    ASSERT_EQ(pc::file_open_read(t.path("f").c_str(), h), 0);
    char buf[8] = {};
    uint32_t got = 0;
    EXPECT_EQ(pc::file_read_at(h, 6, buf, 8, got), 0);
    EXPECT_EQ(std::string(buf, got), "6789");
    EXPECT_EQ(pc::file_read_at(h, 2, buf, 3, got), 0);
    EXPECT_EQ(std::string(buf, got), "234");
    // One byte at offset 0 lies within the file, so the 5 can only come from how the handle was
    // opened.
    EXPECT_EQ(pc::file_write_at(h, 0, "x", 1), 5) << "not opened to patch";
    pc::file_close(h);

    ASSERT_EQ(pc::file_open_patch(t.path("f").c_str(), h), 0);
    // The file has 10 bytes and a write must end by then: 8 + 2 = 10 passes, 9 + 2 = 11 does not.
    // An empty write obeys the same limit, so offset 10 gives 0 and offset 11 gives 5.
    const struct {
        uint64_t offset;
        const char* data;
        int result;
    } writes[] = {{8, "ab", 0}, {0, "AB", 0}, {9, "yz", 5}, {10, "z", 5}, {11, "", 5}, {10, "", 0}};
    for (const auto& w : writes)
        EXPECT_EQ(pc::file_write_at(h, w.offset, w.data, static_cast<uint32_t>(strlen(w.data))), w.result) << w.offset;
    EXPECT_EQ(pc::file_read_at(h, 0, buf, 8, got), 0);
    EXPECT_EQ(std::string(buf, got), "AB234567") << "the handle reads what was written";
    pc::file_close(h);
    // The last byte is still the "b" written at 8, so the refused "yz" at 9 was not written even
    // in part.
    EXPECT_EQ(t.read("f"), "AB234567ab");
    EXPECT_EQ(t.names(), std::vector<std::string>{"f"});
}

TEST_F(Files, OpenErrors) {
    t.file("ro", "x", 0444);
    t.file("rw", "x");
    t.dir("d");
    mkfifo(t.path("fifo").c_str(), 0644);
    struct Case {
        const char* rel;
        bool patch;
        int result;
    } cases[] = {
        {"absent", false, 2}, {"absent", true, 2}, {"no/such", false, 2}, {"no/such", true, 2},
        {"rw/x", false, 3},   {"rw/x", true, 3},   {"ro", false, 0},
        {"ro", true, 5},  // read-only counts whoever asks, root too
        {"rw", true, 0},      {"d", false, 5},     {"d", true, 5},
        {"fifo", true, 5},  // not a file, and no wait for a writer
    };
    // The loop closes a handle only after a success, so a failing open that kept its descriptor
    // would show in the count at the end.
    int before = services_test::open_descriptors();
    for (const auto& c : cases) {
        int h = -1;
        int r = c.patch ? pc::file_open_patch(t.path(c.rel).c_str(), h) : pc::file_open_read(t.path(c.rel).c_str(), h);
        EXPECT_EQ(r, c.result) << c.rel << (c.patch ? " to patch" : " for reading");
        if (r == 0) pc::file_close(h);
    }
    EXPECT_EQ(services_test::open_descriptors(), before);
}

TEST_F(Files, InjectedOpenErrorIsUsedOnce) {
    t.file("f", "x");
    int h = -1;
    sim::fail_next_open(5);
    EXPECT_EQ(pc::file_open_read(t.path("f").c_str(), h), 5);
    EXPECT_EQ(pc::file_open_read(t.path("f").c_str(), h), 0);
    pc::file_close(h);
    sim::fail_next_open(2);
    // The target exists, so this 2 is the injected one: a replacement uses up the fault just as a
    // plain open does.
    EXPECT_EQ(replace("f", "new"), 2);
    EXPECT_EQ(t.read("f"), "x");
    EXPECT_EQ(replace("f", "new"), 0);
    EXPECT_EQ(t.read("f"), "new");
}

TEST_F(Files, ReplaceKeepsPermissionBits) {
    for (mode_t m : {0755, 0775, 0600, 0640, 04755, 02775, 01644}) {
        t.file("f", "old", m);
        ASSERT_EQ(replace("f", "new content"), 0) << std::oct << m;
        EXPECT_EQ(t.read("f"), "new content");
        EXPECT_EQ(mode_of("f"), m) << std::oct << m;
        EXPECT_EQ(t.names(), std::vector<std::string>{"f"});
    }
    // umask can be read only by setting it, so it is set to 0 and put back at once. With a mask of
    // 022 the new file would get 0666 & ~022 = 0644.
    mode_t mask = umask(0);
    umask(mask);
    ASSERT_EQ(replace("fresh", "x"), 0);
    EXPECT_EQ(mode_of("fresh"), 0666 & ~mask);
}

// The new file has no name while it is written (where the filesystem
// cannot make one without, a hidden name beside the target); either way the
// target is as it was until the commit, and no new file is left.
TEST_F(Files, ReplaceIsAllOrNothing) {
    t.file("f", "old");
    int before = services_test::open_descriptors();
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "named from the start" : "without a name");
        pc::detail::unnamed_files_refused = refused;
        // The target alone, or the target and the hidden file beside it.
        const size_t names_while_written = refused ? 2u : 1u;
        int h = -1;
        ASSERT_EQ(pc::replace_begin(t.path("f").c_str(), h), 0);
        ASSERT_EQ(pc::replace_write(h, "partial", 7), 0);
        EXPECT_EQ(t.names().size(), names_while_written);
        EXPECT_EQ(t.read("f"), "old");
        pc::replace_abort(h);
        EXPECT_EQ(t.read("f"), "old");
        EXPECT_EQ(t.names(), std::vector<std::string>{"f"});

        // A signal ending the program removes the uncommitted file.
        ASSERT_EQ(pc::replace_begin(t.path("f").c_str(), h), 0);
        ASSERT_EQ(pc::replace_write(h, "partial", 7), 0);
        pc::detail::remove_pending_files();
        EXPECT_EQ(t.names(), std::vector<std::string>{"f"});
        // The file's name is already gone, but the handle is still open; the abort must cope with
        // that and give the descriptor back.
        pc::replace_abort(h);
        EXPECT_EQ(services_test::open_descriptors(), before);

        ASSERT_EQ(pc::replace_begin(t.path("f").c_str(), h), 0);
        ASSERT_EQ(pc::replace_write(h, "new", 3), 0);
        ASSERT_EQ(pc::replace_commit(h), 0);
        EXPECT_EQ(t.read("f"), "new");
        EXPECT_EQ(t.names(), std::vector<std::string>{"f"});
        EXPECT_EQ(services_test::open_descriptors(), before);
        // The second pass expects "old" again.
        t.file("f", "old");
    }
    // The flag is shared by the whole process, so it must not stay set for later tests.
    pc::detail::unnamed_files_refused = false;
}

TEST_F(Files, FullDiskGives101AndKeepsTheTarget) {
    t.file("f", "old");
    sim::disk_full_after(5);
    int h = -1;
    ASSERT_EQ(pc::replace_begin(t.path("f").c_str(), h), 0);
    EXPECT_EQ(pc::replace_write(h, "abc", 3), 0);
    // "abc" used 3 of the 5 bytes, so only 2 of these 4 fit.
    EXPECT_EQ(pc::replace_write(h, "defg", 4), 101);
    EXPECT_EQ(pc::detail::faults.written, 5);
    // The commit is tried despite the failed write, as a caller that ignored the result would do.
    EXPECT_EQ(pc::replace_commit(h), 101) << "a short file never replaces the target";
    EXPECT_EQ(t.read("f"), "old");
    EXPECT_EQ(t.names(), std::vector<std::string>{"f"});

    // With no room at all the first write fails, and replace() ends in an abort rather than a
    // commit.
    sim::disk_full_after(0);
    EXPECT_EQ(replace("f", "x"), 101);
    EXPECT_EQ(t.read("f"), "old");
    EXPECT_EQ(t.names(), std::vector<std::string>{"f"});
}

TEST_F(Files, ReplaceRefusals) {
    t.file("ro", "keep", 0444);
    t.dir("d");
    struct Case {
        const char* rel;
        int result;
    } cases[] = {{"ro", 5}, {"d", 5}, {"no/such", 2}, {"ro/x", 3}};
    for (const auto& c : cases) EXPECT_EQ(replace(c.rel, "x"), c.result) << c.rel;
    EXPECT_EQ(t.read("ro"), "keep");
    EXPECT_EQ(t.names(), (std::vector<std::string>{"d", "ro"}));
}

}  // namespace
