// The help line, the alert line and reverse text.
#include <gtest/gtest-spi.h>

#include "platform/bioskeys.h"
#include "fixture.h"

namespace {

using namespace toolkit;

// Fills the screen with dots, then checks which cells the message calls overwrite, in which
// colours, and where they leave the cursor. Message text is drawn in BACKGROUND on FOREGROUND, and
// afterwards the console is switched to LIGHTFORE on BACKGROUND for whatever is written next. The
// dots make any cell written by mistake visible.
class Messages : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        for (int r = 1; r <= 25; ++r) {
            con::gotoxy(1, r);
            // Row 25 gets only 79 dots, because writing its column 80 would scroll the screen.
            con::write(repeat('.', r == 25 ? 79 : 80).c_str());
        }
        // The last cell is therefore set in memory: offset 3998 is (24 * 80 + 79) * 2, its
        // character byte.
        sim::load_screen([] {
            std::vector<uint8_t> v = sim::snapshot();
            v[3998] = '#';  // the last cell of the screen
            return v;
        }());
        // These colours match neither expected pair, so a call that left the colours alone would
        // be noticed. They are set after the dots, which keep attribute 0x07.
        con::textcolor(4);
        con::textbackground(2);
    }
    // Reverse colours with the defaults: blue on light gray (15 counts as 7).
    const uint8_t reverse = attr_of(1, 7);
    const uint8_t main_colors = attr_of(11, 1);

    // Adding 80 spaces before cutting makes the result 79 characters long for an empty string as
    // well as for one of 255.
    static std::string text79(const std::string& s) { return (s + std::string(80, ' ')).substr(0, 79); }

    // The x lands at the cursor and changes that cell, so checks of the cell after the text must
    // come first.
    void expect_main_colors_after() {
        con::write("x");
        EXPECT_EQ(con::textattr(), main_colors);
    }
};

TEST_F(Messages, DialogPaintsSeventyNineCellsOfRowTwentyFive) {
    for (const std::string& s : {std::string(""), std::string("F1 Help  Esc Quit"), std::string(100, 'm'),
                                 std::string(255, 'n')}) {
        DIALOG(s.c_str());
        EXPECT_EQ(sim::text(1, 25, 79), text79(s));
        for (int c = 1; c <= 79; ++c) ASSERT_EQ(sim::attr(c, 25), reverse) << c;
        EXPECT_EQ(sim::ch(80, 25), '#');  // the last cell is never written: no scroll
        EXPECT_EQ(sim::row_text(24), repeat('.', 80));
        EXPECT_EQ(con::wherex(), 80);
        EXPECT_EQ(con::wherey(), 25);
        EXPECT_EQ(con::textattr(), main_colors);
    }
}

TEST_F(Messages, ColoursTheProgramSetAreUsed) {
    LIGHTFORE = 14;
    BACKGROUND = 4;
    FOREGROUND = 3;
    DIALOG("hello");
    EXPECT_EQ(sim::attr(1, 25), attr_of(4, 3));
    EXPECT_EQ(con::textattr(), attr_of(14, 4));
    REVERSE_AT(5, 5, "x");
    EXPECT_EQ(sim::attr(5, 5), attr_of(4, 3));
}

TEST_F(Messages, ColourOutsideAByteIsARangeError) {
    BACKGROUND = 256;
    EXPECT_EQ(sim::run([] { DIALOG("x"); }), rt::ERR_RANGE_CHECK);
    // BACKGROUND goes back into range so that LIGHTFORE alone can cause the second error.
    BACKGROUND = 1;
    LIGHTFORE = -1;
    EXPECT_EQ(sim::run([] { REVERSE_AT(1, 1, "x"); }), rt::ERR_RANGE_CHECK);
}

TEST_F(Messages, AlertWritesRowTwentyFourBeepsAndWaitsForOneKey) {
    for (uint16_t key : {bios_key::ESC, bios_key::ENTER, sim::key_for_char('y'), bios_key::F1}) {
        // Each pass needs an empty tone list and key queue. The reset also removes the dots, hence
        // the blank with attribute 0x07 in column 80.
        sim::reset();
        con::start();
        sim::push_keys({key, bios_key::ENTER});
        const uint32_t slept = sim::slept_ms();
        ALERT("File list full");
        EXPECT_EQ(sim::text(1, 24, 79), text79("File list full"));
        EXPECT_EQ(sim::attr(1, 24), reverse);
        EXPECT_EQ(sim::attr(79, 24), reverse);
        EXPECT_EQ(sim::ch(80, 24), ' ');
        EXPECT_EQ(sim::attr(80, 24), 0x07);
        ASSERT_EQ(sim::tones().size(), 1u);
        EXPECT_EQ(sim::tones()[0].hertz, 250);
        // The tone starts at the time noted before the call, so nothing delays it, and the 250 ms
        // wait follows.
        EXPECT_EQ(sim::tones()[0].at_ms, slept);
        EXPECT_EQ(sim::slept_ms(), slept + 250);
        EXPECT_EQ(sim::keys_left(), 1u);  // one key taken, the next left alone
        EXPECT_EQ(con::textattr(), main_colors);
    }
}

TEST_F(Messages, AlertWithoutAKeyWaits) {
    // The simulator reports a test failure when a program waits with no key queued; the macro
    // expects that failure, which proves that ALERT asks for a key.
    EXPECT_NONFATAL_FAILURE(sim::run([] { toolkit::ALERT("x"); }), "waited for a key");
}

TEST_F(Messages, AlertInsideASmallWindowWrapsOverSeveralRows) {
    con::window(19, 7, 61, 22);  // 43 columns
    con::gotoxy(1, 1);
    sim::push_key(bios_key::ENTER);
    ALERT("Too many files");
    // Row 24 lies outside the window: the 79 characters start at the cursor.
    const std::string line = text79("Too many files");
    // The window spans columns 19 to 61, so the 79 characters split into 43 on row 7 and 36 on row
    // 8, ending at column 54. The dots from 55 on must survive.
    EXPECT_EQ(sim::text(19, 7, 43), line.substr(0, 43));
    EXPECT_EQ(sim::text(19, 8, 36), line.substr(43));
    EXPECT_EQ(sim::attr(19, 8), reverse);
    EXPECT_EQ(sim::text(55, 8, 7), repeat('.', 7));
    EXPECT_EQ(sim::row_text(24), repeat('.', 80));
    EXPECT_EQ(sim::text(1, 7, 18), repeat('.', 18));
    EXPECT_EQ(sim::text(62, 7, 19), repeat('.', 19));
}

TEST_F(Messages, ReverseAtWritesTheTextUnchangedAndWraps) {
    REVERSE_AT(10, 3, "Sorted by name");
    EXPECT_EQ(sim::text(9, 3, 16), ".Sorted by name.");
    EXPECT_EQ(sim::attr(10, 3), reverse);
    EXPECT_EQ(sim::attr(23, 3), reverse);
    EXPECT_EQ(sim::attr(24, 3), 0x07);
    EXPECT_EQ(con::wherex(), 24);
    expect_main_colors_after();

    // Six characters fit in columns 75 to 80 and the other four continue on row 6. Unlike the help
    // line, the text is neither cut nor padded.
    REVERSE_AT(75, 5, "0123456789");
    EXPECT_EQ(sim::text(75, 5, 6), "012345");
    EXPECT_EQ(sim::text(1, 6, 5), "6789.");
    EXPECT_EQ(sim::attr(4, 6), reverse);
}

TEST_F(Messages, ReverseAtOutsideAByteIsARangeError) {
    EXPECT_EQ(sim::run([] { REVERSE_AT(256, 1, "x"); }), rt::ERR_RANGE_CHECK);
    EXPECT_EQ(sim::run([] { REVERSE_AT(1, -1, "x"); }), rt::ERR_RANGE_CHECK);
    // Zero fits a byte, so it passes the range check although it is no screen position.
    EXPECT_EQ(sim::run([] { REVERSE_AT(0, 0, "x"); }), -1);
}

}  // namespace
