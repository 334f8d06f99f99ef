// The start-up notice, cell for cell, on both kinds of display.
#include "walk_fixture.h"

namespace {

using namespace finder;
using walk_test::attr_of;
using walk_test::FinderTest;
using walk_test::Screen;

const std::string PATTERN =
    "User Supported Software ! User Supported Software ! User Supported Software ! "
    "User Supported Software";

struct NoticeColours {
    uint8_t clear, pattern, title, text, amount, author;
};

// The screen START_UP leaves before the walk, in the given colours.
Screen expected_notice(const NoticeColours& c) {
    Screen s(c.clear);
    for (int row = 1; row <= 24; ++row) s.put(1, row, PATTERN.substr(row - 1, 79), c.pattern);
    s.put(34, 3, " VORNAX 1.1 ", c.title);

    s.fill(15, 5, 65, 23, ' ', c.text);
    s.fill(16, 5, 64, 5, '\xC4', c.text);
    s.fill(16, 23, 64, 23, '\xC4', c.text);
    s.fill(15, 6, 15, 22, '\xB3', c.text);
    s.fill(65, 6, 65, 22, '\xB3', c.text);
    s.put(15, 5, "\xDA", c.text);
    s.put(65, 5, "\xBF", c.text);
    s.put(15, 23, "\xC0", c.text);
    s.put(65, 23, "\xD9", c.text);

    s.put(19, 7, "This program is user-supported software.", c.text);
    s.put(19, 8, "If you use it and find it worth keeping,", c.text);
    s.put(19, 9, "please send a contribution of", c.text);
    s.put(19, 10, "            $$$ ANY AMOUNT $$$", c.amount);
    s.put(19, 11, "to the address below. Your support keeps", c.text);
    s.put(19, 12, "new versions coming. Thank you!", c.text);
    s.put(19, 13, "              Vornax Works", c.author);
    s.put(19, 14, "              12 Quarry Lane", c.author);
    s.put(19, 15, "              Eastbrook 40712", c.author);
    s.put(19, 17, "Scanning this directory for files created", c.text);
    s.put(19, 18, "within the last 1 day ...standby...", c.text);
    return s;
}

class Notice : public FinderTest {
protected:
    static void start_on(sim::Display display) {
        sim::reset();
        sim::set_display(display);
        ASSERT_EQ(-1, sim::run([] {
            START_MODULES();
            START_UP();
        }));
    }
};

TEST_F(Notice, ColourDisplayPaintsWithTheColourBlock) {
    start_on(sim::Display::colour);
    // As built: main 11 on 1, reverse lines 1 on 3, "User Supported" 0,
    // the amount 14 blinking, the author's lines TC2 (14).
    EXPECT_TRUE(expected_notice({attr_of(11, 1), attr_of(0, 1), attr_of(1, 3), attr_of(11, 1),
                                 attr_of(14 + 128, 1), attr_of(14, 1)})
                    .matches());
    EXPECT_EQ(sim::cursor().row, 18);  // column 19, row 19: the first mark's place
    EXPECT_EQ(sim::cursor().col, 18);
    EXPECT_TRUE(sim::cursor_hidden());
    // The growing box waits 90, 40 and 50 ms.
    EXPECT_EQ(sim::slept_ms(), 180u);
}

TEST_F(Notice, MonochromeDisplayKeepsTheConsoleColours) {
    start_on(sim::Display::mono);
    // The console's 07h stays for the pattern and the clear; reverse is 0 on
    // 15 (shown as 7), the amount bright white blinking, the author's lines 15.
    EXPECT_TRUE(expected_notice({0x07, 0x07, attr_of(0, 15), attr_of(7, 0), attr_of(15 + 128, 0),
                                 attr_of(15, 0)})
                    .matches());
    EXPECT_TRUE(sim::cursor_hidden());
}

TEST_F(Notice, OtherAmountColourOnColour) {
    // "MARKA" 11 03 01 14 04 00 09 "MARKB": the dollar line light blue, blinking.
    static const uint8_t block[25] = {24, 'M', 'A', 'R', 'K', 'A', '1', '1', '0', '3', '0', '1', '1',
                                      '4', '0', '4', '0', '0', '0', '9', 'M', 'A', 'R', 'K', 'B'};
    COLOR_SOURCE = block;
    start_on(sim::Display::colour);
    EXPECT_EQ(sim::attr(31, 10), attr_of(9 + 128, 1));
    EXPECT_EQ(sim::attr(48, 10), attr_of(9 + 128, 1));
}

}  // namespace
