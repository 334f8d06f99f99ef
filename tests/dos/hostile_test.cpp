// VORNAX.EXE and TINTEX.EXE on DOS's own terms, in DOSBox: hostile viewers
// (ESP's upper half, the direction flag, video modes, fonts, pages),
// Ctrl-Break as the BIOS makes it and Ctrl-C as DOS meets it, a critical
// error that DOS will not let fail, little memory, an old DOS, the dump's
// new file and its replacement, a read-only VORNAX.EXE, a stuck status port.
#include <gtest/gtest.h>

#include <algorithm>

#include "dosbox_session.h"

namespace dostest {
namespace {

bool screen_has(const Screen& screen, const std::string& text) {
    for (int r = 1; r <= 25; ++r)
        if (screen.text(r).find(text) != std::string::npos) return true;
    return false;
}

// The files of drive C, their paths from its root.
std::vector<std::string> drive_files(const Session& s) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(s.drive()))
        if (e.is_regular_file()) names.push_back(std::filesystem::relative(e.path(), s.drive()).string());
    std::sort(names.begin(), names.end());
    return names;
}

class Hostile : public ::testing::Test {
protected:
    void SetUp() override {
        if (!dosbox_unavailable().empty()) GTEST_SKIP() << "DOSBox cannot run: " << dosbox_unavailable();
        fixture(s);
    }
    static void fixture(Session& t) {
        t.put_build_file("VORNAX.EXE", "VORNAX.EXE");
        t.put_build_file("tests/DOSPROBE.EXE", "DOSPROBE.EXE");
        t.put_file("DATA\\ZEBRA.TXT", "z", "1989-02-28 09:05");
        t.put_file("DATA\\README.TXT", "read me", "1989-03-04 10:30");
        t.put_file("DATA\\NOTES.DOC", "notes", "1989-03-01 10:30");
        t.put_file("DATA\\OLD.TXT", "old", "1989-01-01 08:00");
    }
    Session s;
};

// VORNAX 7 in DATA between two runs of DOSPROBE V: PROBE.TXT, what DOS
// and the BIOS hold after, against BEFORE.TXT, what they held before.
std::vector<std::string> probed_run() {
    return {"DOSPROBE V", "COPY PROBE.TXT BEFORE.TXT > NUL", "CD DATA", "C:\\VORNAX 7", "CD \\", "DOSPROBE V"};
}

// The end as the break handler makes it: the program's own screen left, the
// cursor's shape as found (6, 7) on the bottom row, and afterwards DOSPROBE V
// finds int 23h, 24h and 1Bh, the cursor, the BIOS's break flag and keyboard
// buffer as before.
void expect_break_end(const Session& t, const Screen& end) {
    EXPECT_EQ(end.kind, 'X');
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.cursor_first, 6);
    EXPECT_EQ(end.cursor_last, 7);
    EXPECT_EQ(end.cursor_row, 24);
    EXPECT_EQ(end.cursor_col, 0);
    EXPECT_FALSE(screen_has(end, "C:\\DATA>C:\\VORNAX 7"));  // not the DOS screen back
    EXPECT_NE(t.file("BEFORE.TXT").find("vector 27"), std::string::npos);
    EXPECT_NE(t.file("BEFORE.TXT").find("break 0 buffered 0"), std::string::npos);
    EXPECT_EQ(t.file("PROBE.TXT"), t.file("BEFORE.TXT"));
}

// Ctrl-Break as the BIOS makes it (the flag at 0040h:0071h, int 1Bh, 0000h
// in the keyboard buffer), during the walk and at the list, with DOS's
// BREAK off and on: the program ends at once, as its break handler ends it,
// and leaves no 0000h word for DOS to read as "^C".
TEST_F(Hostile, CtrlBreakByTheBiosFlagEndsTheWalkAndTheList) {
    struct Case {
        const char* what;
        const char* fault;
        std::vector<uint16_t> keys;
        size_t waits;  // vornax's key waits before the break
    };
    const Case cases[] = {{"during the walk", "B 3", {}, 0}, {"at the list", "", {key::BIOS_BREAK}, 1}};
    for (const Case& c : cases) {
        for (const char* brk : {"0", "1"}) {
            SCOPED_TRACE(std::string(c.what) + ", BREAK " + brk);
            Session t;
            fixture(t);
            t.keyfeed_fault = c.fault;
            t.keys = c.keys;
            t.commands = probed_run();
            t.commands.insert(t.commands.begin(), std::string("DOSPROBE B ") + brk);
            ASSERT_TRUE(t.run()) << t.failure;
            EXPECT_EQ(t.waits().size(), c.waits);
            EXPECT_EQ(t.exits(), (std::vector<int>{0, 0, 0, 0}));
            ASSERT_EQ(t.screens.size(), 4 + c.waits);
            const Screen& end = t.screens[2 + c.waits];
            expect_break_end(t, end);
            if (c.waits == 0) {
                EXPECT_TRUE(screen_has(end, "===> C:\\DATA <==="));  // the notice stays
            } else {
                EXPECT_TRUE(end == t.waits()[0]);  // the list stays
            }
        }
    }
}

// TINTEX at its grid: a Ctrl-Break by the BIOS ends it the same way, its
// VORNAX.EXE untouched.
TEST_F(Hostile, CtrlBreakByTheBiosFlagEndsTintex) {
    s.put_build_file("TINTEX.EXE", "TINTEX.EXE");
    const std::string before = s.file("VORNAX.EXE");
    s.keys = {key::RIGHT, key::BIOS_BREAK};
    s.commands = {"TINTEX"};
    ASSERT_TRUE(s.run()) << s.failure;
    ASSERT_EQ(s.waits().size(), 2u);
    ASSERT_EQ(s.exits(), std::vector<int>{0});
    const Screen& end = s.screens.back();
    EXPECT_TRUE(end == s.waits()[1]);  // the grid stays
    EXPECT_EQ(end.cursor_first, 6);
    EXPECT_EQ(end.cursor_row, 24);
    EXPECT_EQ(s.file("VORNAX.EXE"), before);
}

// A colour block that does not read as colours: "illegal colorset", and the
// cursor that the program had hidden comes back in its shape.
TEST_F(Hostile, IllegalColorsetGivesTheCursorBack) {
    std::string exe = s.file("VORNAX.EXE");
    const size_t at = exe.find("\x18MARKA");
    ASSERT_NE(at, std::string::npos);
    exe.replace(at + 6, 2, "x1");
    s.put_file("VORNAX.EXE", exe, "1985-01-01 00:00");
    s.commands = {"CD DATA", "C:\\VORNAX 7"};
    ASSERT_TRUE(s.run()) << s.failure;
    ASSERT_EQ(s.exits(), std::vector<int>{1});
    const Screen& end = s.screens.back();
    EXPECT_TRUE(screen_has(end, "illegal colorset"));
    EXPECT_EQ(end.cursor_first, 6);
    EXPECT_EQ(end.cursor_last, 7);
}

// Ctrl-C as DOS meets it with BREAK ON, inside a call of the walk: DOS calls
// int 23h, the handler puts the screen right and lets DOS end the program.
TEST_F(Hostile, CtrlCThatDosMeetsEndsTheWalk) {
    s.keyfeed_fault = "C 3";
    s.commands = probed_run();
    ASSERT_TRUE(s.run()) << s.failure;
    EXPECT_EQ(s.waits().size(), 0u);
    ASSERT_EQ(s.exits(), (std::vector<int>{0, 0, 0}));
    expect_break_end(s, s.screens[1]);
}

// A critical error (drive not ready) where DOS allows Retry and Ignore but
// not Fail, inside a call of the walk: the program's clean-up runs before
// the Abort that DOS then makes of it.
TEST_F(Hostile, CriticalErrorWithoutFailEndsWithTheCleanUp) {
    s.keyfeed_fault = "E 3";
    s.commands = probed_run();
    ASSERT_TRUE(s.run()) << s.failure;
    EXPECT_EQ(s.waits().size(), 0u);
    ASSERT_EQ(s.screens.size(), 3u);
    const Screen& end = s.screens[1];
    EXPECT_EQ(end.kind, 'A');  // ended by DOS's Abort
    EXPECT_EQ(end.cursor_first, 6);
    EXPECT_EQ(end.cursor_last, 7);
    EXPECT_EQ(end.cursor_row, 24);
    EXPECT_EQ(s.file("PROBE.TXT"), s.file("BEFORE.TXT"));  // 23h, 24h, 1Bh and the cursor
}

// A viewer that ends with ESP's upper half set and the direction flag set:
// the list comes back and takes its keys.
TEST_F(Hostile, ViewerThatLeavesEspsUpperHalfSet) {
    s.put_build_file("tests/SHOWESP.COM", "DATA\\SHOW.COM");
    s.keys = {key::ENTER, key::DOWN, key::ESC};
    s.commands = {"CD DATA", "PATH C:\\NONE", "C:\\VORNAX 7"};
    ASSERT_TRUE(s.run()) << s.failure;
    EXPECT_EQ(s.file("SHOWTAIL.TXT"), "C:\\DATA\\NOTES.DOC\r\n");
    std::vector<Screen> w = s.waits();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_TRUE(w[1] == w[0]);
    EXPECT_EQ(w[2].text(7, 12, 10), "C:\\DATA   ");
    EXPECT_EQ(w[2].attr(12, 7), 0x39);  // the bar moved down
    EXPECT_EQ(s.exits(), (std::vector<int>{0, 0}));
}

// A viewer that changes the video mode, the font or the active page: the
// list comes back in the program's mode (3, 25 rows, page 0), and so does
// DOS's prompt after Esc.
TEST_F(Hostile, ViewerThatChangesTheDisplayGetsTheModeSetBack) {
    for (const char* viewer : {"SHOWM1", "SHOWM13", "SHOWM7", "SHOWF8", "SHOWP1"}) {
        SCOPED_TRACE(viewer);
        Session t;
        fixture(t);
        t.put_build_file(std::string("tests/") + viewer + ".COM", "DATA\\SHOW.COM");
        t.keys = {key::ENTER, key::ESC};
        t.commands = {"CD DATA", "PATH C:\\NONE", "C:\\VORNAX 7"};
        ASSERT_TRUE(t.run()) << t.failure;
        std::vector<Screen> w = t.waits();
        ASSERT_EQ(w.size(), 2u);
        EXPECT_TRUE(w[1] == w[0]);
        for (const Screen* screen : {&w[1], &t.screens.back()}) {
            EXPECT_EQ(screen->mode, 3);
            EXPECT_EQ(screen->page, 0);
            EXPECT_EQ(screen->rows_less_one, 24);
        }
        EXPECT_EQ(t.screens.back().cursor_first & 0x20, 0);
        EXPECT_EQ(t.exits(), (std::vector<int>{0, 0}));
    }
}

// show.com in the current directory that DOS cannot run (an executable that
// asks for more memory than there is): the failure screen names it by its
// full name, as it was run.
TEST_F(Hostile, ViewerFailureScreenNamesTheViewerInTheCurrentDirectoryByItsFullName) {
    std::string exe(32, '\0');
    exe[0] = 'M', exe[1] = 'Z', exe[2] = 32, exe[4] = 1, exe[8] = 2;
    exe[10] = exe[11] = exe[12] = exe[13] = '\xFF';  // minimum and maximum: FFFFh paragraphs
    s.put_file("DATA\\SHOW.COM", exe, "1985-01-01 00:00");
    s.keys = {key::ENTER, key::ENTER, key::ESC};
    s.commands = {"CD DATA", "PATH C:\\NONE", "C:\\VORNAX 7"};
    ASSERT_TRUE(s.run()) << s.failure;
    std::vector<Screen> w = s.waits();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[1].text(1, 1, 42), "Unsuccessfully tried to execute \"show.com\"");
    EXPECT_EQ(w[1].text(2, 1, 46), "in C:\\DATA\\show.com for C:\\DATA\\NOTES.DOC     ");
    EXPECT_EQ(w[1].text(3, 1, 14), "Dos error = 8 ");
    EXPECT_TRUE(w[2] == w[0]);
}

// With 150 KB free (a resident program holding the rest) the program and the
// storage it may take do not fit: it says so and ends with errorlevel 1
// before it draws anything.
TEST_F(Hostile, TooLittleMemoryEndsAtOnceWithAMessage) {
    s.put_build_file("tests/MEMHOLD.COM", "MEMHOLD.COM");
    s.commands = {"MEMHOLD 150", "CD DATA", "C:\\VORNAX 7 > C:\\OUT.TXT"};
    ASSERT_TRUE(s.run()) << s.failure;
    EXPECT_EQ(s.waits().size(), 0u);
    ASSERT_EQ(s.exits(), std::vector<int>{1});
    const std::string out = s.file("OUT.TXT");
    unsigned kb = 0;
    ASSERT_EQ(sscanf(out.c_str(), "VORNAX needs %u KB of free memory\r\n", &kb), 1) << out;
    EXPECT_GT(kb, 150u);
    EXPECT_LT(kb, 200u);
    const Screen& end = s.screens.back();
    EXPECT_FALSE(screen_has(end, "VORNAX 1.1"));
    EXPECT_TRUE(screen_has(end, "C:\\DATA>C:\\VORNAX 7"));  // the DOS screen untouched
    EXPECT_EQ(end.cursor_first, 6);
}

// DOS older than 3.0: both programs say what they need and end with
// errorlevel 1, the screen untouched.
TEST_F(Hostile, OlderDosEndsAtOnceWithAMessage) {
    s.put_build_file("TINTEX.EXE", "TINTEX.EXE");
    s.commands = {"ver set 2 11", "VORNAX 7 > C:\\OUT1.TXT", "TINTEX > C:\\OUT2.TXT"};
    ASSERT_TRUE(s.run()) << s.failure;
    EXPECT_EQ(s.waits().size(), 0u);
    EXPECT_EQ(s.exits(), (std::vector<int>{1, 1}));
    EXPECT_EQ(s.file("OUT1.TXT"), "VORNAX needs DOS 3.0 or later\r\n");
    EXPECT_EQ(s.file("OUT2.TXT"), "TINTEX needs DOS 3.0 or later\r\n");
    EXPECT_FALSE(screen_has(s.screens.back(), "VORNAX 1.1"));
}

// F2 with an old dump: the new file is made in the current directory (the
// create-unique-file call gets it ending in "\"), and a Ctrl-C that DOS meets
// in the delete of the old file is held off until the new one has its name.
TEST_F(Hostile, DumpMakesItsNewFileHereAndHoldsABreakOffUntilItIsInPlace) {
    s.put_file("DATA\\VORNAX.DAT", "an older dump", "1989-01-01 00:00");
    s.keyfeed_fault = "C 1 41";
    s.keys = {key::F2, key::ESC};
    s.commands = {"CD DATA", "C:\\VORNAX 7"};
    ASSERT_TRUE(s.run()) << s.failure;
    const std::string temps = s.file("TEMPS.TXT");
    EXPECT_EQ(temps.rfind("C:\\DATA\\", 0), 0u) << temps;
    EXPECT_EQ(temps.find('?'), std::string::npos) << temps;
    EXPECT_EQ(s.file("DATA\\VORNAX.DAT").rfind(" Vornax - files created since 26 Feb 89\r\n", 0), 0u);
    EXPECT_EQ(drive_files(s), (std::vector<std::string>{"DATA/NOTES.DOC", "DATA/OLD.TXT", "DATA/README.TXT",
                                                        "DATA/VORNAX.DAT", "DATA/ZEBRA.TXT", "DOSPROBE.EXE",
                                                        "KEYFEED.COM", "KEYS.BIN", "SCREENS.BIN", "TEMPS.TXT",
                                                        "VORNAX.EXE"}));
    ASSERT_EQ(s.waits().size(), 1u);  // the break ended the program after the dump
    ASSERT_EQ(s.screens.size(), 2u);
    EXPECT_EQ(s.screens[1].kind, 'X');
    EXPECT_EQ(s.screens[1].cursor_row, 24);
    EXPECT_TRUE(s.screens[1] == s.screens[0]);
}

// F2 where the disk fills up and DOSBox's last flush, at the close, loses its
// error: the new file is shorter than what was written, so the old dump
// stays, and the bottom line says so.
TEST_F(Hostile, DumpCutShortAtTheCloseLeavesTheOldOne) {
    if (!small_folder_unavailable().empty()) GTEST_SKIP() << small_folder_unavailable();
    for (int i = 1; i <= 100; ++i) {
        char name[24];
        snprintf(name, sizeof name, "FULL\\F%04d.TXT", i);
        s.put_file(name, "", "1989-03-04 10:00");
    }
    s.put_file("FULL\\VORNAX.DAT", "an older dump", "1989-01-01 00:00");
    s.small_folder = "FULL";
    s.small_folder_kb = 8;  // the old dump's page and one more: 4 KB for the new
    s.keys = {key::F2, ' ', key::ESC};
    s.commands = {"CD FULL", "C:\\VORNAX 7"};
    ASSERT_TRUE(s.run()) << s.failure;
    std::vector<Screen> w = s.waits();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[1].text(25, 1, 61), " Unable to write VORNAX.DAT - Dos error = 101 - hit any key  ");
    EXPECT_EQ(s.file("FULL\\VORNAX.DAT"), "an older dump");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.drive() / "FULL"),
                            std::filesystem::directory_iterator()),
              101);  // the old dump and the listed files: no new file left
}

// A status port that never shows a retrace (DOSBox's monochrome machine has
// no port 3DAh: it reads FFh), under the toolkit's retrace-timed restore: the
// restore ends all the same.
TEST_F(Hostile, RetraceWaitsEndOnAPortThatNeverRetraces) {
    s.machine = "hercules";
    s.commands = {"DOSPROBE R"};
    ASSERT_TRUE(s.run()) << s.failure;
    EXPECT_EQ(s.file("PROBE.TXT"), "restored\r\n");
}

}  // namespace
}  // namespace dostest
