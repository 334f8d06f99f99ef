// The directory walk over real trees: which files become entries, in which
// order, in which layout, and what the walk shows while it reads.
#include <string.h>

#include "path_text.h"
#include "walk_fixture.h"

namespace {

using namespace finder;
using walk_test::FinderTest;
using walk_test::Stamp;
using walk_test::TempTree;

const Stamp TODAY{2026, 3, 5, 14, 7};
const Stamp OLD{2026, 1, 10, 8, 30};

class Walk : public FinderTest {
protected:
    void SetUp() override {
        FinderTest::SetUp();
        ASSERT_FALSE(tree.root().empty());
        sim::set_clock(2026, 3, 5);
    }

    // A tree with files, a hidden file, a plain and a hidden subdirectory.
    // Names come back in byte order: ".dot" ".hid" "B.TXT" "Zeta" "a_dir"
    // "c.txt".
    void build_mixed_tree() {
        tree.file(".dot", {2026, 3, 1, 7, 45});
        tree.file("B.TXT", TODAY);
        tree.file("Zeta", {2026, 3, 4, 0, 0});
        tree.file("c.txt", OLD);
        tree.dir("a_dir");
        tree.file("a_dir/x.txt", {2026, 3, 5, 23, 59});
        tree.dir(".hid");
        tree.file(".hid/h.txt", {2026, 3, 5, 9, 5});
    }

    TempTree tree;
};

TEST_F(Walk, ThisDirectoryListsItsOwnSelectedFilesOnly) {
    build_mixed_tree();
    go_to(tree.root());
    sim::set_args({"7"});
    ASSERT_EQ(-1, start_and_walk());

    const std::string dir = tree.root() + "  ";
    EXPECT_EQ(entries(), (std::vector<std::string>{
                             entry(dir, ".dot", "26/03/01", "07:45"),
                             entry(dir, "B.TXT", "26/03/05", "14:07"),
                             entry(dir, "Zeta", "26/03/04", "00:00"),
                         }));
    EXPECT_EQ(FILE_COUNT, 4);
    EXPECT_FALSE(OVERFLOWED);
    EXPECT_EQ(path_text(FILE_INFO[2].path), tree.path("B.TXT"));
    EXPECT_EQ(ENTRY_TIME(2).year, 2026);
    EXPECT_EQ(ENTRY_TIME(2).minute, 7);

    // Row 4 names the directory (columns 22-60 cleared first, the pattern
    // stays beyond); one progress mark, where the scanning message left the
    // cursor; the cursor stands behind it.
    EXPECT_EQ(sim::text(22, 4, 39), pad("         ===> " + tree.root() + " <===", 39));
    EXPECT_EQ(sim::text(61, 4, 4), "ted ");  // "...Supported Software" from column 61
    EXPECT_EQ(sim::ch(19, 19), 0x04);
    EXPECT_EQ(sim::ch(20, 19), ' ');
    EXPECT_EQ(sim::cursor().row, 18);
    EXPECT_EQ(sim::cursor().col, 19);
}

TEST_F(Walk, AllDirectoriesWalksSubdirectoriesWhereTheyAreMet) {
    build_mixed_tree();
    go_to(tree.path("a_dir"));  // the whole drive is walked from its root
    sim::set_args({"7", "a"});
    ASSERT_EQ(-1, sim::run([&] {
        START_MODULES();
        START_UP();
        DRIVE_ROOT.assign(tree.root().c_str());  // this tree stands for the drive
        WALK();
    }));

    const std::string root = tree.root() + "/ ";
    EXPECT_EQ(entries(), (std::vector<std::string>{
                             entry(root, ".dot", "26/03/01", "07:45"),
                             entry(tree.path(".hid") + "  ", "h.txt", "26/03/05", "09:05"),
                             entry(root, "B.TXT", "26/03/05", "14:07"),
                             entry(root, "Zeta", "26/03/04", "00:00"),
                             entry(tree.path("a_dir") + "  ", "x.txt", "26/03/05", "23:59"),
                         }));
    // Three directories read: the root, .hid and a_dir.
    EXPECT_EQ(sim::text(19, 19, 4), "\x04\x04\x04 ");
    // Row 4 shows the directory entered last, over what the one before
    // left there.
    EXPECT_EQ(sim::text(22, 4, 39), pad("         ===> " + tree.path("a_dir") + " <===", 39));
}

TEST_F(Walk, DirectoryFieldAndNameFieldAreCut) {
    // Directory texts of 24, 25 and 30 characters (the root's is 13).
    tree.dir("abcdefghij");
    tree.file("abcdefghij/one", TODAY);
    tree.dir("abcdefghijk");
    tree.file("abcdefghijk/two", TODAY);
    tree.dir("abcdefghijklmnop");
    tree.file("abcdefghijklmnop/a_very_long_file_name.txt", TODAY);
    tree.file("caf\xC3\xA9.txt", {2001, 1, 2, 9, 5});
    tree.file(" lead", TODAY);
    go_to(tree.root());
    sim::set_args({"9999", "a"});
    ASSERT_EQ(-1, sim::run([&] {
        START_MODULES();
        START_UP();
        DRIVE_ROOT.assign(tree.root().c_str());
        WALK();
    }));

    const std::vector<std::string> got = entries();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], entry(tree.root() + "/ ", " lead", "26/03/05", "14:07"));
    EXPECT_EQ(got[1], entry(tree.path("abcdefghij") + " ", "one", "26/03/05", "14:07"));
    EXPECT_EQ(got[2], entry(tree.path("abcdefghijk"), "two", "26/03/05", "14:07"));
    EXPECT_EQ(got[3], entry(tree.path("abcdefghijklmnop").substr(0, 25), "a_very_long_f", "26/03/05", "14:07"));
    // The name is shown in code page 437; the path keeps the real bytes.
    // The year 2001 is 01: the date fills columns 40-47, the time 49-53.
    EXPECT_EQ(got[4], entry(tree.root() + "/ ", "caf\x82.txt", "01/01/02", "09:05"));
    EXPECT_EQ(got[4].substr(39, 8), "01/01/02");
    EXPECT_EQ(got[4].substr(48, 5), "09:05");
    EXPECT_EQ(path_text(FILE_INFO[5].path), tree.path("caf\xC3\xA9.txt"));
    EXPECT_EQ(path_text(FILE_INFO[4].path),
              tree.path("abcdefghijklmnop/a_very_long_file_name.txt"));
    for (const std::string& e : got) EXPECT_EQ(e.size(), 58u);
}

// The progress line shows at most 79 characters of a directory text, so it
// never reaches past row 5 however long the host's paths are.
TEST_F(Walk, ProgressLineShowsTheFirst79CharactersOfALongDirectory) {
    const std::string name(86, 'n');  // a directory text of 100 characters
    tree.dir(name);
    go_to(tree.root());
    sim::set_args({"1", "a"});
    ASSERT_EQ(-1, sim::run([&] {
        START_MODULES();
        START_UP();
        DRIVE_ROOT.assign(tree.root().c_str());
        WALK();
    }));
    const std::string shown = tree.path(name).substr(0, 79);
    EXPECT_EQ(sim::text(31, 4, 50), "===> " + shown.substr(0, 45));
    EXPECT_EQ(sim::text(1, 5, 40), shown.substr(45) + " <===" + "\xC4");  // then the box's top edge
}

// Each directory's line clears columns 22-60 of row 4 and writes its text
// from column 31, wrapping to row 5: what a longer line left past column 60
// stays.  Directories in walk order: one wrapping far into row 5, one below
// it showing the same 79 characters, one ending on row 5, one with a
// two-byte character, a shorter one, and one whose subdirectory's line
// differs from it only on row 5.
TEST_F(Walk, ProgressLinesLeaveWhatTheConsoleLeaves) {
    const std::string longest = "a" + std::string(70, 'L'), mid = "b" + std::string(40, 'M'),
                      last = "e" + std::string(55, 'E');
    for (const std::string& d : {longest, longest + "/s", mid, std::string("c\xcf\x80x"), std::string("d"), last,
                                 last + "/x"})
        tree.dir(d);
    const std::vector<std::string> shown = {tree.root(),        tree.path(longest), tree.path(longest + "/s"),
                                            tree.path(mid),     tree.path("c\xe3x"), tree.path("d"),
                                            tree.path(last),    tree.path(last + "/x")};
    go_to(tree.root());
    sim::set_args({"1", "a"});
    std::string rows;  // rows 4 and 5 as the walk finds them, then as each line leaves them
    ASSERT_EQ(-1, sim::run([&] {
        START_MODULES();
        START_UP();
        DRIVE_ROOT.assign(tree.root().c_str());
        rows = sim::text(1, 4, 80) + sim::text(1, 5, 80);
        WALK();
    }));
    for (const std::string& dir : shown) {
        rows.replace(21, 39, std::string(39, ' '));
        const std::string text = "===> " + dir.substr(0, 79) + " <===";
        rows.replace(30, text.size(), text);
    }
    EXPECT_EQ(sim::text(1, 4, 80), rows.substr(0, 80));
    EXPECT_EQ(sim::text(1, 5, 80), rows.substr(80));
}

TEST_F(Walk, RootOfTheFilesystemIsTheEmptyText) {
    go_to("/");
    sim::set_args({"-9999"});  // exactly 9999 days: almost surely nothing
    ASSERT_EQ(-1, start_and_walk());
    EXPECT_EQ(CUR_DIR.length(), 0u);
    EXPECT_EQ(DRIVE_ROOT.length(), 0u);
    EXPECT_EQ(sim::text(22, 4, 20), "         ===>  <=== ");
    for (const std::string& e : entries()) EXPECT_EQ(e.substr(0, 25), pad("/ ", 25));
}

TEST_F(Walk, ListKeepsSixHundredEntriesAndRecordsTheOverflow) {
    for (int n : {600, 601}) {
        SCOPED_TRACE(n);
        TempTree many;
        for (int i = 0; i < n; ++i) {
            char name[16];
            snprintf(name, sizeof name, "f%04d", i);
            many.file(name, TODAY);
        }
        go_to(many.root());
        sim::reset();
        sim::set_clock(2026, 3, 5);
        ASSERT_EQ(-1, start_and_walk());
        release_screens();
        EXPECT_EQ(FILE_COUNT, 601);
        EXPECT_EQ(OVERFLOWED, n > 600);
        EXPECT_EQ(FILE_LIST[600].data()[25], 'f');
        EXPECT_EQ(std::string(FILE_LIST[600].data() + 25, 5), "f0599");
        EXPECT_EQ(path_text(FILE_INFO[600].path), many.path("f0599"));
    }
}

// One progress mark per directory, 43 to a row from row 19 on; the mark that
// fills row 22 scrolls the text area up by one row.
TEST_F(Walk, ProgressMarksFillTheTextAreaAndScrollIt) {
    for (int i = 0; i < 171; ++i) {
        char name[16];
        snprintf(name, sizeof name, "d%03d", i);
        tree.dir(name);
    }
    go_to(tree.root());
    sim::set_args({"1", "a"});
    ASSERT_EQ(-1, sim::run([&] {
        START_MODULES();
        START_UP();
        DRIVE_ROOT.assign(tree.root().c_str());
        WALK();
    }));
    const std::string marks(43, '\x04');
    EXPECT_EQ(sim::text(19, 7, 43), pad("If you use it and find it worth keeping,", 43));
    for (int row = 18; row <= 21; ++row) EXPECT_EQ(sim::text(19, row, 43), marks) << row;
    EXPECT_EQ(sim::text(19, 22, 43), std::string(43, ' '));
    // The box around the text area is untouched.
    EXPECT_EQ(sim::ch(15, 19), 0xB3);
    EXPECT_EQ(sim::ch(65, 22), 0xB3);
    EXPECT_EQ(sim::ch(18, 21), ' ');
    EXPECT_EQ(sim::ch(62, 21), ' ');
    EXPECT_EQ(sim::cursor().row, 21);
    EXPECT_EQ(sim::cursor().col, 18);
}

// A very deep tree walks without exhausting the stack, and a directory
// whose path the host cannot name is passed over, not cut.
TEST_F(Walk, DeepTreeWalksToThePathLimit) {
    // The root's 13 characters and "/a" per level: level 2041 is 4,095 bytes
    // long, the limit; level 2042 would not fit.
    const int levels = 2045;
    int fd = open(tree.root().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 1; level <= levels; ++level) {
        ASSERT_EQ(0, mkdirat(fd, "a", 0755)) << level;
        int next = openat(fd, "a", O_RDONLY | O_DIRECTORY);
        ASSERT_GE(next, 0) << level;
        close(fd);
        fd = next;
        if (level == 2040) {
            // 4,093 bytes: "/f" still fits, "/gg" does not.
            for (const char* name : {"f", "gg"}) close(openat(fd, name, O_CREAT | O_WRONLY, 0644));
        }
    }
    close(fd);

    go_to(tree.root());
    sim::set_args({"1", "a"});
    ASSERT_EQ(-1, sim::run([&] {
        START_MODULES();
        START_UP();
        DRIVE_ROOT.assign(tree.root().c_str());
        WALK();
    }));

    ASSERT_EQ(FILE_COUNT, 2);
    EXPECT_EQ(FILE_INFO[1].path.length(), 4095u);
    EXPECT_EQ(path_text(FILE_INFO[1].path).substr(4093), "/f");
    EXPECT_EQ(std::string(FILE_LIST[1].data(), 25), tree.root() + "/a/a/a/a/a/a");
    // 2,042 directories read, the root included: 47 full rows and 21 marks.
    // The text area scrolled, so the last marks stand on row 22.
    EXPECT_EQ(sim::text(19, 22, 43), pad(std::string(21, '\x04'), 43));
    EXPECT_EQ(sim::text(19, 21, 43), std::string(43, '\x04'));
}

}  // namespace
