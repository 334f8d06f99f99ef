// VORNAX.EXE as `make dos` ships it, in DOSBox at 80 x 25 under a fixed date
// (5 March 1989, 12:00): the browse screen cell for cell, the sorts, the
// dump, the help pages, the whole-drive walk, the list's limit, the viewer
// and leaving (hostile_test.cpp: what DOS itself may do to them).
#include <gtest/gtest.h>

#include <algorithm>

#include "dosbox_session.h"

namespace dostest {
namespace {

// A file list entry as the screen and the dump show it: the directory field
// (25), the name field (13), " yy/mm/dd hh:mm", blanks to 58.
std::string entry(const std::string& dir, const std::string& name, const std::string& stamp) {
    std::string e = dir;
    e.resize(25, ' ');
    e += name;
    e.resize(38, ' ');
    e += " " + stamp;
    e.resize(58, ' ');
    return e;
}

std::string row_of(const std::string& text) {
    std::string r = text;
    r.resize(80, ' ');
    return r;
}

const std::string NOTES = entry("C:\\DATA", "NOTES.DOC", "89/03/01 10:30");
const std::string README = entry("C:\\DATA", "README.TXT", "89/03/04 10:30");
const std::string ZEBRA = entry("C:\\DATA", "ZEBRA.TXT", "89/02/28 09:05");

constexpr uint8_t ROWS = 0x1B, BAR = 0x39, REVERSE = 0x31;

class Vornax : public ::testing::Test {
protected:
    void SetUp() override {
        if (!dosbox_unavailable().empty()) GTEST_SKIP() << "DOSBox cannot run: " << dosbox_unavailable();
        s.put_build_file("VORNAX.EXE", "VORNAX.EXE");
        s.put_file("DATA\\ZEBRA.TXT", "z", "1989-02-28 09:05");
        s.put_file("DATA\\README.TXT", "read me", "1989-03-04 10:30");
        s.put_file("DATA\\NOTES.DOC", "notes", "1989-03-01 10:30");
        s.put_file("DATA\\OLD.TXT", "old", "1989-01-01 08:00");
        s.put_file("DATA\\SUB\\DEEP.TXT", "deep", "1989-03-05 08:00");
        s.put_file("ROOT.TXT", "root", "1989-03-03 07:45");
    }
    // The list rows 6 to 5 + n.
    static std::vector<std::string> list(const Screen& screen, int n) {
        std::vector<std::string> v;
        for (int r = 6; r < 6 + n; ++r) v.push_back(screen.text(r, 12, 58));
        return v;
    }
    Session s;
};

TEST_F(Vornax, ShowsTheBrowseScreenCellForCell) {
    s.keys = {key::ESC};
    s.commands = {"CD DATA", "C:\\VORNAX 7"};
    ASSERT_TRUE(s.run()) << s.failure;
    std::vector<Screen> w = s.waits();
    ASSERT_EQ(w.size(), 1u);
    const Screen& b = w[0];
    // DOSBox delivers a directory's names in alphabetical order.
    const std::vector<std::string> want = {
        row_of("*                                 VORNAX 1.1                   DATE: 89/03/05"),
        row_of("                                by Vornax Works                      12:00 PM"),
        row_of("         \xC9" + std::string(61, '\xCD') + "\xBB"),
        row_of("         \xBA Directory               Filename       Date     Time        \xBA"),
        row_of("         \xBA " + std::string(59, '-') + " \xBA"),
        row_of("         \xBA " + NOTES + "  \xBA"),
        row_of("         \xBA " + README + "  \xBA"),
        row_of("         \xBA " + ZEBRA + "  \xBA"),
        row_of("         \xC8\xCD\xCD\xCD\xCD" "F3=Sort by Path & Name         F4=Sort by Date & Time" "\xCD\xCD\xCD\xCD\xBC"),
    };
    for (int r = 1; r <= 25; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        if (r <= 9) {
            EXPECT_EQ(b.text(r), want[r - 1]);
        } else if (r == 24) {
            EXPECT_EQ(b.text(r), row_of("                        3 items created after 26 Feb 89"));
        } else if (r == 25) {
            EXPECT_EQ(b.text(r), " ESC=Exit                Use: \x18 \x19 PgUp PgDn Home End \x11\xD9    F2=Save   F1=Help    ");
        } else {
            EXPECT_EQ(b.text(r), row_of(""));
        }
    }
    EXPECT_EQ(b.attr_run(12, 6, 58), BAR);
    EXPECT_EQ(b.attr_run(12, 7, 58), ROWS);
    EXPECT_EQ(b.attr_run(10, 4, 63), ROWS);
    EXPECT_EQ(b.attr_run(15, 9, 53), REVERSE);
    EXPECT_EQ(b.attr_run(1, 25, 79), REVERSE);
    EXPECT_EQ(b.attr_run(1, 24, 80), ROWS);
    EXPECT_EQ(b.cursor_first & 0x20, 0x20);  // the cursor hidden

    // Esc: the DOS screen back as it was, the cursor under the command.
    ASSERT_EQ(s.exits(), std::vector<int>{0});
    const Screen& end = s.screens.back();
    int prompt = 0;
    for (int r = 1; r <= 25; ++r)
        if (end.text(r).rfind("C:\\DATA>C:\\VORNAX 7", 0) == 0) prompt = r;
    ASSERT_GT(prompt, 0);
    EXPECT_EQ(end.cursor_row + 1, prompt);  // DOS's line end follows
    EXPECT_EQ(end.cursor_col, 0);
    EXPECT_EQ(end.cursor_first & 0x20, 0);
    EXPECT_EQ(end.attr_run(1, prompt, 80), 0x07);
    EXPECT_FALSE(s.keys_overrun());
}

TEST_F(Vornax, SortsDumpsAndShowsHelp) {
    s.put_file("DATA\\VORNAX.DAT", "an older dump", "1989-01-01 00:00");
    s.keys = {key::F4, key::F3, key::F2, key::F1, ' ', ' ', key::ESC};
    s.commands = {"CD DATA", "C:\\VORNAX 7"};
    ASSERT_TRUE(s.run()) << s.failure;
    std::vector<Screen> w = s.waits();
    ASSERT_EQ(w.size(), 7u);
    EXPECT_EQ(list(w[1], 3), (std::vector<std::string>{ZEBRA, NOTES, README}));  // F4: by date
    EXPECT_EQ(list(w[2], 3), (std::vector<std::string>{NOTES, README, ZEBRA}));  // F3: by name
    EXPECT_EQ(w[2].attr_run(12, 6, 58), BAR);
    EXPECT_TRUE(w[3] == w[2]);  // F2 leaves the screen as it was
    EXPECT_EQ(s.file("DATA\\VORNAX.DAT"), " Vornax - files created since 26 Feb 89\r\n\r\n" + NOTES + "\r\n" +
                                              README + "\r\n" + ZEBRA + "\r\n");
    // The new dump replaced the old one whole: no file of its making is left.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(s.drive() / "DATA"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"NOTES.DOC", "OLD.TXT", "README.TXT", "SUB", "VORNAX.DAT", "ZEBRA.TXT"}));
    // F1: two pages, then the browse screen back.
    bool usage = false, continued = false;
    for (int r = 1; r <= 25; ++r) {
        usage = usage || w[4].text(r).find("Usage for VORNAX :") != std::string::npos;
        continued = continued || w[5].text(r).find("Help for Vornax (Continued)") != std::string::npos;
    }
    EXPECT_TRUE(usage);
    EXPECT_TRUE(continued);
    EXPECT_EQ(w[4].cursor_first & 0x20, 0x20);  // the cursor hidden on both pages
    EXPECT_EQ(w[5].cursor_first & 0x20, 0x20);
    EXPECT_TRUE(w[6] == w[3]);
    EXPECT_EQ(s.exits(), std::vector<int>{0});
}

TEST_F(Vornax, WalksTheWholeDriveWithA) {
    s.keys = {key::ESC};
    s.commands = {"CD DATA", "C:\\VORNAX 7 A"};
    ASSERT_TRUE(s.run()) << s.failure;
    std::vector<Screen> w = s.waits();
    ASSERT_EQ(w.size(), 1u);
    // The root's volume label is listed too: DOSBox dates it 0, not a valid
    // date, which is always selected.
    std::vector<std::string> shown = list(w[0], 6);
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{entry("C:\\ ", "C_DRIVE", "80/00/00 00:00"),
                                               entry("C:\\ ", "ROOT.TXT", "89/03/03 07:45"),
                                               entry("C:\\DATA", "NOTES.DOC", "89/03/01 10:30"),
                                               entry("C:\\DATA", "README.TXT", "89/03/04 10:30"),
                                               entry("C:\\DATA", "ZEBRA.TXT", "89/02/28 09:05"),
                                               entry("C:\\DATA\\SUB", "DEEP.TXT", "89/03/05 08:00")}));
    EXPECT_EQ(w[0].text(24, 25, 32), "6 items created after 26 Feb 89 ");
}

TEST_F(Vornax, KeepsSixHundredOf601Files) {
    for (int i = 1; i <= 601; ++i) {
        char name[16];
        snprintf(name, sizeof name, "MANY\\F%04d.TXT", i);
        s.put_file(name, "", "1989-03-04 10:00");
    }
    s.keys = {' ', key::END, key::ESC};
    s.commands = {"CD MANY", "C:\\VORNAX 7"};
    ASSERT_TRUE(s.run()) << s.failure;
    std::vector<Screen> w = s.waits();
    ASSERT_EQ(w.size(), 3u);
    // The alert stands in the notice's text area (columns 19-61), from the
    // cursor behind the progress marks, in the reverse colours.
    std::string area;
    for (int r = 7; r <= 22; ++r) area += w[0].text(r, 19, 43);
    size_t at = area.find("Too many files - some will be dropped...!");
    ASSERT_NE(at, std::string::npos) << area;
    EXPECT_EQ(w[0].attr(19 + static_cast<int>(at % 43), 7 + static_cast<int>(at / 43)), REVERSE);
    EXPECT_EQ(w[0].cursor_first & 0x20, 0x20);  // the cursor hidden
    EXPECT_EQ(w[1].text(24, 25, 34), "600 items created after 26 Feb 89 ");
    EXPECT_EQ(s.exits(), std::vector<int>{0});
}

TEST_F(Vornax, EnterRunsShowComWithTheEntrysFullPath) {
    s.put_build_file("tests/SHOW.COM", "DATA\\SUB\\SHOW.COM");
    s.put_file("DATA\\SUB\\A.TXT", "a", "1989-03-02 11:11");
    s.keys = {key::DOWN, key::ENTER, key::ESC};
    s.commands = {"CD DATA\\SUB", "PATH C:\\NONE", "C:\\VORNAX 7"};
    ASSERT_TRUE(s.run()) << s.failure;
    EXPECT_EQ(s.file("SHOWTAIL.TXT"), "C:\\DATA\\SUB\\DEEP.TXT\r\n");
    std::vector<Screen> w = s.waits();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_TRUE(w[2] == w[1]);  // the list back as it was, the bar on the same entry
    EXPECT_EQ(w[2].attr_run(12, 7, 58), BAR);
    EXPECT_EQ(s.exits(), (std::vector<int>{0, 0}));  // the viewer's end, then vornax's

    // While the viewer runs, vornax holds its PSP, code, data and stack (the
    // MZ header's image and minimum), its environment's copy and at most
    // 80,000 bytes of heap; DOS has the rest for the viewer.
    unsigned parent = 0, free = 0;
    ASSERT_EQ(sscanf(s.file("SHOWMEM.TXT").c_str(), "parent %x free %x", &parent, &free), 2)
        << s.file("SHOWMEM.TXT");
    const std::string exe = s.file("VORNAX.EXE");
    auto word = [&](size_t at) { return static_cast<unsigned>(static_cast<uint8_t>(exe[at]) | static_cast<uint8_t>(exe[at + 1]) << 8); };
    const unsigned image = word(4) * 512 - (word(2) ? 512 - word(2) : 0) - word(8) * 16;
    const unsigned program = 256 + image + word(10) * 16;
    EXPECT_EQ(word(10), word(12));  // it asks DOS for no more than it needs
    EXPECT_LE(parent * 16, program + 80000 + 2048) << "program " << program;
    EXPECT_GE(free * 16, 400u * 1024);
}

TEST_F(Vornax, WithoutShowComSaysItCouldNotLocateIt) {
    s.keys = {key::ENTER, 'x', key::ENTER, key::ESC};
    s.commands = {"CD DATA", "PATH C:\\NONE;C:\\", "C:\\VORNAX 7"};
    ASSERT_TRUE(s.run()) << s.failure;
    std::vector<Screen> w = s.waits();
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[1].text(1), row_of("Could not locate show.com along path"));
    EXPECT_EQ(w[1].text(5), row_of("Hit enter to continue."));
    EXPECT_EQ(w[2].text(6, 1, 1), "x");  // echoed and ignored
    EXPECT_TRUE(w[3] == w[0]);
}

TEST_F(Vornax, OnAMonochromeDisplayWritesTextMemoryAtB000h) {
    s.machine = "hercules";
    s.keys = {key::ESC};
    s.commands = {"CD DATA", "C:\\VORNAX 7"};
    ASSERT_TRUE(s.run()) << s.failure;
    std::vector<Screen> w = s.waits();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].text(6, 12, 58), NOTES);
    EXPECT_EQ(w[0].attr_run(12, 6, 58), 0x70);  // the bar in reverse
    EXPECT_NE(w[0].text(1, 1, 1), "*");
}

}  // namespace
}  // namespace dostest
