// The browse screen: its layout cell for cell, the command loop's view kept
// across commands, and leaving it.
#include "browse_fixture.h"

namespace {

using namespace browse_test;

const char HEADING[] = " Directory               Filename       Date     Time       ";
const char SORT_KEYS[] = "F3=Sort by Path & Name         F4=Sort by Date & Time";

// The text comes to 76 characters; callers pad it to 79, so column 80 of row 25 is left out. In
// the screen's code page 18h and 19h are the up and down arrows, and 11h with D9h draws the Enter
// key.
std::string message_line() {
    std::string m = " ESC=Exit";
    m += std::string(16, ' ') + "Use: \x18 \x19 PgUp PgDn Home End \x11\xD9" + std::string(4, ' ') + "F2=Save" +
         std::string(3, ' ') + "F1=Help";
    return m;
}

class BrowseScreen : public BrowseTest {
protected:
    // The screen the browse screen should show on its first turn, built over
    // the screen before it.
    Image expected_first_turn(bool colour) {
        const int rows = finder::FILE_COUNT < 17 ? finder::FILE_COUNT : 17;
        const uint8_t main = main_attr(), reverse = reverse_attr();
        // On colour the bar swaps the two halves of the main attribute: the low three foreground
        // bits become the background, the background becomes the foreground, and bit 3 makes it
        // bright. A main attribute of 1Bh gives 30h + 1 + 8 = 39h, the value the bar_row calls
        // below look for.
        const uint8_t bar = colour ? static_cast<uint8_t>(((main & 7) << 4) | ((main >> 4) & 7) | 8) : 0x70;
        Image want;
        want.put(1, 25, pad(message_line(), 79), reverse);
        if (colour) want.put(1, 1, "*", main);
        want.put(11, 4, HEADING, main);
        want.put(11, 5, " " + std::string(59, '-'), main);
        // The list starts on row 6, so the bottom border lies just under its last row: row 23 for
        // 17 rows, row 11 for 5.
        const int bottom = 6 + rows;
        want.put(10, 3, "\xC9" + std::string(61, '\xCD') + "\xBB", main);
        want.put(10, bottom, "\xC8" + std::string(61, '\xCD') + "\xBC", main);
        for (int r = 4; r < bottom; ++r) {
            want.put(10, r, "\xBA", main);
            want.put(72, r, "\xBA", main);
        }
        // The sort keys lie on the bottom border and so must come after it; they cover columns 15
        // to 67 and leave both corners visible.
        want.put(15, bottom, SORT_KEYS, reverse);
        want.fill(11, 6, 71, 5 + rows, ' ', main);
        // With nothing selected no count is expected, so row 24 keeps what it held before.
        if (!finder::NO_ITEMS) {
            std::string count = std::to_string(finder::FILE_COUNT);
            want.put(18, 24,
                     finder::EXACT ? "  " + count + " items created exactly " + std::to_string(finder::DAYS) +
                                         " days ago (26 Feb 89)"
                                   : "       " + count + " items created after 26 Feb 89",
                     main);
        }
        for (int r = 0; r < rows; ++r) want.put(12, 6 + r, entry_text(static_cast<unsigned>(r + 1)), main);
        // The bar recolours the 58 columns of the first entry, and has to follow the loop that
        // writes that entry in the main colour.
        want.put_attr(12, 6, 58, bar);
        // As rows is the smaller of FILE_COUNT and 17, the two differ only when entries lie below
        // the window. With 30 entries the down arrow stands at row 22, beside the last visible
        // one.
        if (finder::FILE_COUNT != static_cast<unsigned>(rows)) want.put(74, 5 + rows, "\x19", colour ? main : 0x07);
        return want;
    }
};

TEST_F(BrowseScreen, DrawsItsScreenCellForCell) {
    struct Case {
        const char* what;
        sim::Display display;
        int files;  // 0: nothing selected
        bool exact;
    };
    const Case cases[] = {
        {"17 rows of 30 entries", sim::Display::colour, 30, false},
        {"exactly 17 entries", sim::Display::colour, 17, false},
        {"5 entries: the box shrinks", sim::Display::colour, 5, false},
        {"exact age", sim::Display::colour, 30, true},
        {"nothing selected", sim::Display::colour, 0, false},
        {"monochrome", sim::Display::mono, 30, false},
        {"monochrome, 3 entries", sim::Display::mono, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.display);
        if (c.files == 0)
            set_no_items();
        else
            set_files(numbered_files(c.files));
        finder::EXACT = c.exact;
        // On colour an asterisk must replace this letter; on monochrome the letter must survive,
        // which a blank cell could not show.
        sim::video()[0] = 'Q';  // what the title screen holds at row 1, column 1
        Image want = expected_first_turn(c.display == sim::Display::colour);
        browse_until_idle({});
        EXPECT_TRUE(want.matches());
    }
}

// Five entries take rows 6 to 10, so the border falls on row 11 and row 12 must be untouched.
TEST_F(BrowseScreen, FiveEntriesPutTheSortKeyLineOnRowEleven) {
    set_files(numbered_files(5));
    browse_until_idle({});
    EXPECT_EQ(sim::text(10, 11, 5), "\xC8\xCD\xCD\xCD\xCD");
    EXPECT_EQ(sim::text(15, 11, 53), SORT_KEYS);
    EXPECT_EQ(sim::ch(72, 11), 0xBC);
    EXPECT_EQ(sim::ch(10, 12), ' ');
    EXPECT_EQ(finder::WIN_ROWS, 5);
}

// BROWSE_ITEM is the number of the first visible entry and BROWSE_ROW the bar's row counted from
// 0, so their sum is the entry under the bar: 14 + 16 = 30.
TEST_F(BrowseScreen, KeepsTheViewAndTheBarAcrossCommands) {
    // End shows entries 14 to 30 with the bar on 30; the viewer, the dump and
    // the help each come back to that view.
    for (uint16_t command : {bios_key::ENTER, bios_key::F2, bios_key::F1}) {
        SCOPED_TRACE(command);
        start(sim::Display::colour);
        if (command == bios_key::F1)
            browse_until_idle({bios_key::END, bios_key::F1, bios_key::SPACE, bios_key::SPACE});
        else
            browse_until_idle({bios_key::END, command});
        EXPECT_EQ(shown(17), range(14, 30));
        EXPECT_EQ(bar_row(17, 0x39), 16);
        EXPECT_EQ(finder::BROWSE_ITEM, 14);
        EXPECT_EQ(finder::BROWSE_ROW, 16);
    }
}

TEST_F(BrowseScreen, EnterHandsTheEntryUnderTheBarToTheViewer) {
    // A shell script stands in for the viewer and stores its first argument; printf adds no
    // newline, so the path can be compared exactly.
    std::ofstream(root / "bin" / "show.com") << "#!/bin/sh\nprintf '%s' \"$1\" > '" + (root / "seen").string() + "'\n";
    browse({bios_key::PGDN, bios_key::PGDN, bios_key::UP, bios_key::UP, bios_key::ENTER, bios_key::ESC});
    // PgDn twice: entries 14 to 30 with the bar on 30; two rows up: 28.
    EXPECT_EQ(read_file(root / "seen"), "/work/f028.txt");
}

// PgDn and Up first move the view and the bar away from the top, so a sort that left either alone
// would fail. Names and dates of the numbered files run in the same order, so entries 1 to 17 are
// right for both keys.
TEST_F(BrowseScreen, AfterASortTheListShowsFromItsFirstEntry) {
    for (uint16_t sort : {bios_key::F3, bios_key::F4}) {
        start(sim::Display::colour);
        browse_until_idle({bios_key::PGDN, bios_key::UP, sort});
        EXPECT_EQ(shown(17), range(1, 17));
        EXPECT_EQ(bar_row(17, 0x39), 0);
        EXPECT_EQ(finder::BROWSE_ITEM, 1);
        EXPECT_EQ(finder::BROWSE_ROW, 0);
    }
}

TEST_F(BrowseScreen, LeavingPutsBackTheScreenBeforeIt) {
    // Esc, Alt+X, and Esc with a key typed after it, which is dropped.
    const std::vector<std::vector<uint16_t>> scripts = {
        {bios_key::ESC},
        {bios_key::PGDN, bios_key::ALT_X},
        {bios_key::DOWN, bios_key::F4, bios_key::ESC, sim::key_for_char('y')},
    };
    for (const auto& keys : scripts) {
        start(sim::Display::colour);
        Image want;  // the screen before, with the message line the browse screen wrote first
        want.put(1, 25, pad(message_line(), 79), reverse_attr());
        for (uint16_t k : keys) sim::push_key(k);
        // A result of -1 means that BROWSE_SCREEN returned to its caller instead of ending the
        // program with a status.
        EXPECT_EQ(-1, sim::run([] { finder::BROWSE_SCREEN(); }));
        EXPECT_EQ(0u, sim::keys_left());
        EXPECT_TRUE(want.matches());
    }
}

// Only the two Down keys may count: the bar ends on row 2, neither reset nor moved by the keys
// between them.
TEST_F(BrowseScreen, OtherKeysOnlyStartTheNextTurn) {
    browse_until_idle({bios_key::DOWN, bios_key::F5, sim::key_for_char('x'), bios_key::F10, bios_key::DOWN});
    EXPECT_EQ(shown(17), range(1, 17));
    EXPECT_EQ(bar_row(17, 0x39), 2);
}

}  // namespace
