// The console rules: window-relative coordinates, ignored placements, wrap,
// last-cell scroll, colours, keys and lines.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/bioskeys.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "platform/sim/sim.h"

namespace {

// The tests draw, read keys or make sounds through the con calls, then look at the outcome through
// sim, which keeps the screen cells, tones and milliseconds slept. The sim queries take screen
// columns and rows counted from 1, while con::gotoxy counts from the window's corner. Code that
// waits for keys runs inside sim::run, and its return value tells how that code ended.
class Console : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        con::start();
    }
};

TEST_F(Console, CoordinatesAreColumnFirstAndWindowRelative) {
    con::window(19, 7, 61, 22);
    con::gotoxy(2, 3);
    con::write("X");
    EXPECT_EQ(sim::ch(20, 9), 'X');
    EXPECT_EQ(con::wherex(), 3);
    EXPECT_EQ(con::wherey(), 3);
}

TEST_F(Console, PlacementOutsideTheWindowIsIgnored) {
    con::window(19, 7, 61, 22);
    con::gotoxy(5, 5);
    con::gotoxy(1, 24);   // row 24 lies outside the 16-row window
    con::gotoxy(44, 1);   // column 44 lies outside the 43-column window
    con::gotoxy(0, 1);
    // The cursor is still at 5,5, so Y lands at 19 + 4 = 23, 7 + 4 = 11; a placement clamped to
    // the window's edge would put it elsewhere.
    con::write("Y");
    EXPECT_EQ(sim::ch(23, 11), 'Y');
}

TEST_F(Console, WritingWrapsAtTheRightEdgeAndTheLastCellScrolls) {
    con::window(19, 7, 61, 22);
    con::gotoxy(43, 16);  // the window's last cell
    con::gotoxy(1, 1);
    con::write("top");
    con::gotoxy(42, 16);
    con::write("ab");     // "b" goes into the last cell: the window scrolls
    EXPECT_EQ(sim::ch(60, 21), 'a');
    EXPECT_EQ(sim::ch(61, 21), 'b');
    EXPECT_EQ(sim::text(19, 22, 43), std::string(43, ' '));
    EXPECT_EQ(sim::ch(19, 7), ' ');  // "top" scrolled out of the window
    EXPECT_EQ(sim::ch(18, 7), ' ');  // nothing outside the window moved
    EXPECT_EQ(con::wherex(), 1);
    EXPECT_EQ(con::wherey(), 16);

    // Columns 40 to 43 hold four letters; the other three continue at column 1 of window row 3,
    // which is screen row 9.
    con::gotoxy(40, 2);
    con::write("wrapped");
    EXPECT_EQ(sim::text(58, 8, 4), "wrap");
    EXPECT_EQ(sim::text(19, 9, 3), "ped");
}

// write_char puts a character as write() puts a text of one: inside the
// window, into its last cell (which scrolls it), at the right edge, from a
// cursor right of the window, and a control character.
TEST_F(Console, WriteCharIsWriteOfOne) {
    struct Case {
        int row, col;  // the BIOS cursor, from 0
        char c;
    };
    const Case cases[] = {{9, 25, 'x'}, {21, 60, 'y'}, {12, 60, 'z'}, {10, 70, 'w'}, {10, 30, '\n'}, {10, 30, '\x04'}};
    for (const Case& k : cases) {
        std::string screens[2];
        int cursors[2][2];
        for (int way = 0; way < 2; ++way) {
            sim::reset();
            con::start();
            con::window(19, 7, 61, 22);
            con::gotoxy(1, 1);
            con::write("top");
            pc::bios_set_cursor_position(static_cast<uint8_t>(k.row), static_cast<uint8_t>(k.col));
            if (way == 0) con::write(&k.c, 1);
            else con::write_char(k.c);
            for (int y = 1; y <= 25; ++y) screens[way] += sim::text(1, y, 80);
            cursors[way][0] = con::wherex();
            cursors[way][1] = con::wherey();
        }
        EXPECT_EQ(screens[1], screens[0]) << k.row << "," << k.col;
        EXPECT_EQ(cursors[1][0], cursors[0][0]) << k.row << "," << k.col;
        EXPECT_EQ(cursors[1][1], cursors[0][1]) << k.row << "," << k.col;
    }
}

// write_at: whole-screen cells, whatever the window; the window and the
// cursor stay.
TEST_F(Console, WriteAtWrapsAtColumnEightyAndLeavesTheCursor) {
    con::window(19, 7, 61, 22);
    con::gotoxy(3, 2);
    con::textcolor(14);
    con::write_at(78, 4, "abcde\n", 6);
    EXPECT_EQ(sim::text(78, 4, 3), "abc");
    EXPECT_EQ(sim::text(1, 5, 3), "de\n");  // every byte a glyph, the line feed too
    EXPECT_EQ(sim::attr(2, 5), 0x0E);
    con::write_at(79, 25, "xyz", 3);  // stops at the screen's end
    EXPECT_EQ(sim::text(79, 25, 2), "xy");
    EXPECT_EQ(sim::ch(1, 1), ' ');
    EXPECT_EQ(con::wherex(), 3);
    EXPECT_EQ(con::wherey(), 2);
    con::write("W");  // still the window's cursor
    EXPECT_EQ(sim::ch(21, 8), 'W');
}

TEST_F(Console, ColoursUseLowBitsAndBlinkFromSixteen) {
    struct Case {
        int fg, bg;
        uint8_t attr;
    } cases[] = {{11, 1, 0x1B}, {14 + 128, 1, 0x9E}, {16, 0, 0x80}, {143, 0, 0x8F},
                 {1, 14, 0x61}, {0, 15, 0x70}, {31, 9, 0x9F}};
    // The attribute is the foreground's low four bits, the background's low three bits times 16,
    // and 80h once the foreground is 16 or more: 142 on 1 gives 0Eh + 10h + 80h = 9Eh.
    for (const auto& c : cases) {
        con::textcolor(c.fg);
        con::textbackground(c.bg);
        EXPECT_EQ(con::textattr(), c.attr) << c.fg << " on " << c.bg;
    }
}

TEST_F(Console, ClearsUseTheCurrentAttribute) {
    con::textcolor(14);
    con::textbackground(4);
    con::window(8, 5, 73, 22);
    con::clrscr();
    EXPECT_EQ(sim::attr(8, 5), 0x4E);
    EXPECT_EQ(sim::attr(73, 22), 0x4E);
    EXPECT_EQ(sim::attr(7, 5), 0x07);
    EXPECT_EQ(sim::attr(74, 22), 0x07);
    con::window(1, 1, 60, 25);
    con::gotoxy(22, 4);
    con::textbackground(1);
    // The foreground is still 14 from above, so the cleared cells get 1Eh, up to the window's
    // right edge at column 60.
    con::clreol();
    EXPECT_EQ(sim::attr(22, 4), 0x1E);
    EXPECT_EQ(sim::attr(60, 4), 0x1E);
    EXPECT_EQ(sim::attr(61, 4), 0x07);
}

TEST_F(Console, ControlsActAndOtherBytesAreGlyphs) {
    con::write("ab\rc\n\x04\x18");
    EXPECT_EQ(sim::text(1, 1, 2), "cb");
    EXPECT_EQ(sim::ch(2, 2), 0x04);
    EXPECT_EQ(sim::ch(3, 2), 0x18);

    con::gotoxy(1, 4);
    con::write("ab\bc\b\b\bd");  // backspace stops at the window's left edge
    EXPECT_EQ(sim::text(1, 4, 2), "dc");

    // A cursor the BIOS left right of the window: the first character goes
    // where it is, the next starts the window's next row.
    con::window(1, 1, 40, 25);
    pc::bios_set_cursor_position(5, 50);
    con::write("xyz");
    EXPECT_EQ(sim::ch(51, 6), 'x');
    EXPECT_EQ(sim::text(1, 7, 2), "yz");
}

TEST_F(Console, ReadkeyGivesZeroThenTheScanCode) {
    sim::push_keys({bios_key::F1, sim::key_for_char('a')});
    int status = sim::run([] {
        EXPECT_TRUE(con::keypressed());
        EXPECT_EQ(con::readkey(), 0);
        // The scan code of F1 is still owed after the zero, so a key counts as pressed.
        EXPECT_TRUE(con::keypressed());
        EXPECT_EQ(con::readkey(), 0x3B);
        EXPECT_EQ(con::readkey(), 'a');
        EXPECT_FALSE(con::keypressed());
    });
    EXPECT_EQ(status, -1);
}

TEST_F(Console, ReadlnEchoesAndEndsAtEnter) {
    sim::push_text("xy");
    sim::push_keys({bios_key::BACKSPACE, bios_key::F3});
    sim::push_text("z\r");
    MaxString line;
    sim::run([&] { con::readln(line); });
    EXPECT_TRUE(line.equals("xz"));
    EXPECT_EQ(sim::text(1, 1, 3), "xz ");
    EXPECT_EQ(con::wherey(), 2);
    EXPECT_EQ(con::wherex(), 1);
}

TEST_F(Console, AWaitWithoutKeysFailsTheRunInsteadOfHanging) {
    int status = 0;
    // The macro absorbs the expected failure, so this test fails if the run reports none.
    EXPECT_NONFATAL_FAILURE(status = sim::run([] { con::readkey(); }), "waited for a key");
    EXPECT_EQ(status, -2);
}

TEST_F(Console, SoundBelowNineteenHertzStartsNoTone) {
    con::sound(18);
    con::sound(250);
    con::delay(250);
    con::nosound();
    ASSERT_EQ(sim::tones().size(), 1u);
    EXPECT_EQ(sim::tones()[0].hertz, 250);
    EXPECT_EQ(sim::slept_ms(), 250u);
}

}  // namespace
