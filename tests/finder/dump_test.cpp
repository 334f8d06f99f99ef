// F2: the bytes of VORNAX.DAT, its order after a sort, and a file that
// cannot be written.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "browse_fixture.h"

namespace {

using namespace browse_test;

class Dump : public BrowseTest {
protected:
    fs::path dump_path() const { return root / "here" / "VORNAX.DAT"; }
    static void dump() { EXPECT_EQ(-1, sim::run([] { finder::DUMP_LIST(); })); }

    // The file as it should read: the header, an empty line, the slots.
    static std::string expected_file(const char* header) {
        std::string s = std::string(header) + "\r\n\r\n";
        for (unsigned k = 1; k <= finder::FILE_COUNT; ++k) s += entry_text(k) + "\r\n";
        return s;
    }
    // What the directory holds besides the dump: nothing half-written.
    std::vector<std::string> others() const {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(root / "here"))
            if (e.path().filename() != "VORNAX.DAT") v.push_back(e.path().filename().string());
        return v;
    }
};

TEST_F(Dump, WritesTheHeaderAnEmptyLineAndEveryEntryWithCrLf) {
    set_files(numbered_files(3));
    dump();
    const std::string want =
        " Vornax - files created since 26 Feb 89\r\n"
        "\r\n" +
        entry_text(1) + "\r\n" + entry_text(2) + "\r\n" + entry_text(3) + "\r\n";
    EXPECT_EQ(read_file(dump_path()), want);
    EXPECT_EQ(entry_text(1), "/work  " + std::string(18, ' ') + "f001.txt     " + " 89/03/01 00:01     ");

    finder::EXACT = true;
    dump();
    EXPECT_EQ(read_file(dump_path()), expected_file(" Vornax - files created on 26 Feb 89"));
}

TEST_F(Dump, ThePlaceholderIsDumpedLikeAnEntry) {
    set_no_items();
    dump();
    EXPECT_EQ(read_file(dump_path()), " Vornax - files created since 26 Feb 89\r\n\r\n" + std::string(15, ' ') +
                                          ">>>>> NO NEW ITEMS <<<<<" + std::string(19, ' ') + "\r\n");
}

TEST_F(Dump, SixHundredEntriesGiveSixHundredAndTwoLines) {
    set_files(numbered_files(600));
    dump();
    const std::string text = read_file(dump_path());
    EXPECT_EQ(text, expected_file(" Vornax - files created since 26 Feb 89"));
    size_t lines = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) lines += text[i] == '\r' && text[i + 1] == '\n';
    EXPECT_EQ(lines, 602u);
    const size_t header = 24 + 6 + 9 + 2;
    EXPECT_EQ(text.size(), header + 2 + 36000u);
    EXPECT_NE(text.back(), '\x1A');
}

TEST_F(Dump, NamesOutsideAsciiAreWrittenAsUtf8) {
    set_files(numbered_files(1));
    finder::FILE_LIST[1].set_at(26, '\x82');  // e acute in the screen's code page
    finder::FILE_LIST[1].set_at(27, '\xE1');  // sharp s
    finder::FILE_LIST[1].set_at(28, '\x15');  // section sign: a glyph below 20h
    finder::FILE_LIST[1].set_at(29, '\x01');  // smiling face
    finder::FILE_LIST[1].set_at(30, '\x7F');  // house
    dump();
    std::string line = entry_text(1);
    line.replace(29, 1, "\xE2\x8C\x82")
        .replace(28, 1, "\xE2\x98\xBA")
        .replace(27, 1, "\xC2\xA7")
        .replace(26, 1, "\xC3\x9F")
        .replace(25, 1, "\xC3\xA9");
    EXPECT_EQ(read_file(dump_path()), " Vornax - files created since 26 Feb 89\r\n\r\n" + line + "\r\n");
}

TEST_F(Dump, F2FollowsTheListsOrderOfTheMoment) {
    std::vector<File> walk = numbered_files(25);
    std::reverse(walk.begin(), walk.end());
    set_files(walk);
    const std::string walk_order = expected_file(" Vornax - files created since 26 Feb 89");

    browse({bios_key::F2, bios_key::DOWN, bios_key::F2, bios_key::ESC});
    EXPECT_EQ(read_file(dump_path()), walk_order);  // twice: the same file

    browse({bios_key::F4, bios_key::F2, bios_key::ESC});
    const std::string by_date = read_file(dump_path());
    EXPECT_EQ(by_date, expected_file(" Vornax - files created since 26 Feb 89"));
    EXPECT_NE(by_date, walk_order);
    EXPECT_EQ(entry_text(1).substr(25, 8), "f001.txt");

    set_files(walk);
    browse({bios_key::F3, bios_key::F2, bios_key::ESC});
    EXPECT_EQ(read_file(dump_path()), by_date);  // names in the same order as their dates here
    EXPECT_TRUE(others().empty());
}

TEST_F(Dump, AFileThatCannotBeWrittenIsReportedAndLeftAsItWas) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> arrange;
        int dos_error;
    };
    const Case cases[] = {
        {"read-only VORNAX.DAT",
         [](const fs::path& dat) {
             std::ofstream(dat) << "old list\r\n";
             fs::permissions(dat, fs::perms(0444));
         },
         5},
        {"a directory of that name", [](const fs::path& dat) { fs::create_directory(dat); }, 5},
        {"refused by the system",
         [](const fs::path& dat) {
             std::ofstream(dat) << "old list\r\n";
             sim::fail_next_open(4);
         },
         4},
        {"a full disk",
         [](const fs::path& dat) {
             std::ofstream(dat) << "old list\r\n";
             sim::disk_full_after(100);
         },
         101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(sim::Display::colour);
        fs::remove_all(dump_path());
        c.arrange(dump_path());
        const bool was_file = fs::is_regular_file(dump_path());

        // The message stands on row 25 in the reverse colours, with a beep,
        // until a key.
        browse_until_idle({bios_key::DOWN, bios_key::F2});
        const std::string message =
            " Unable to write VORNAX.DAT - Dos error = " + std::to_string(c.dos_error) + " - hit any key";
        EXPECT_EQ(sim::text(1, 25, 79), pad(message, 79));
        for (int col = 1; col <= 79; ++col) ASSERT_EQ(sim::attr(col, 25), reverse_attr()) << col;
        ASSERT_EQ(sim::tones().size(), 1u);
        EXPECT_EQ(sim::tones()[0].hertz, 250);
        EXPECT_GE(sim::slept_ms(), 250u);

        // After a key the browse screen goes on, its message line back and
        // the bar where it was; the old file is unchanged, nothing is left
        // half-written.
        start(sim::Display::colour);
        if (c.dos_error == 4) sim::fail_next_open(4);
        if (c.dos_error == 101) sim::disk_full_after(100);
        browse_until_idle({bios_key::DOWN, bios_key::F2, bios_key::F5});
        EXPECT_EQ(sim::text(1, 25, 20), " ESC=Exit           ");
        EXPECT_EQ(bar_row(17, 0x39), 1);
        EXPECT_EQ(shown(17), range(1, 17));
        if (was_file) {
            EXPECT_EQ(read_file(dump_path()), "old list\r\n");
        }
        EXPECT_EQ(fs::is_directory(dump_path()), !was_file);
        EXPECT_TRUE(others().empty());
        sim::clear_faults();
    }
}

// The file that F2 replaces keeps what it was: as root its owner, group and
// every mode bit; a file with a second name is written in place, so that
// both names hold the new list (cut to its length, or grown to it); a
// symbolic link of that name is replaced by the list, the file it names left
// alone.
TEST_F(Dump, TheReplacedFileKeepsItsOwnerModeAndNames) {
    set_files(numbered_files(3));
    const std::string want = expected_file(" Vornax - files created since 26 Feb 89");
    const auto stat_of = [](const fs::path& p) {
        struct stat st {};
        lstat(p.c_str(), &st);
        return st;
    };
    if (geteuid() == 0) {
        for (mode_t mode : {0640, 02664, 04755}) {
            SCOPED_TRACE(mode);
            std::ofstream(dump_path()) << "old list\r\n";
            ASSERT_EQ(chown(dump_path().c_str(), 1234, 5678), 0);
            ASSERT_EQ(chmod(dump_path().c_str(), mode), 0);
            dump();
            const struct stat st = stat_of(dump_path());
            EXPECT_EQ(st.st_uid, 1234u);
            EXPECT_EQ(st.st_gid, 5678u);
            EXPECT_EQ(st.st_mode & 07777, mode);
            EXPECT_EQ(read_file(dump_path()), want);
        }
    }

    const fs::path other = root / "list.txt";
    for (const std::string& old : {std::string(10, 'o'), std::string(100000, 'o')}) {
        SCOPED_TRACE(old.size());
        fs::remove(dump_path());
        std::ofstream(dump_path()) << old;
        fs::permissions(dump_path(), fs::perms(0640));
        fs::remove(other);
        fs::create_hard_link(dump_path(), other);
        const ino_t inode = stat_of(dump_path()).st_ino;
        dump();
        EXPECT_EQ(read_file(dump_path()), want);
        EXPECT_EQ(read_file(other), want) << "the second name keeps the old list";
        EXPECT_EQ(stat_of(dump_path()).st_ino, inode);
        EXPECT_EQ(stat_of(dump_path()).st_nlink, 2u);
        EXPECT_EQ(stat_of(dump_path()).st_mode & 07777, 0640u);
        EXPECT_TRUE(others().empty());
    }

    fs::remove(dump_path());
    std::ofstream(other) << "someone's file";
    fs::create_symlink(other, dump_path());
    dump();
    EXPECT_FALSE(fs::is_symlink(dump_path()));
    EXPECT_EQ(read_file(dump_path()), want);
    EXPECT_EQ(read_file(other), "someone's file");
    EXPECT_TRUE(others().empty());
}

TEST_F(Dump, TheProgramGoesOnToAnEndAfterAFailedDump) {
    std::ofstream(dump_path()) << "old list\r\n";
    fs::permissions(dump_path(), fs::perms(0444));
    browse({bios_key::F2, sim::key_for_char('x'), bios_key::DOWN, bios_key::ESC});
    EXPECT_EQ(read_file(dump_path()), "old list\r\n");
    // Once the file may be written again, F2 writes it.
    fs::permissions(dump_path(), fs::perms(0644));
    browse({bios_key::F2, bios_key::ESC});
    EXPECT_EQ(read_file(dump_path()), expected_file(" Vornax - files created since 26 Feb 89"));
}

}  // namespace
