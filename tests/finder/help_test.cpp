// The help pages: their lines at their places in the help colours inside a
// box in the main colours, page turning, and the browse screen afterwards.
#include "browse_fixture.h"

namespace {

using namespace browse_test;

// A page line: leading blanks and the text from its first non-blank on.
struct Line {
    int blanks;
    const char* text;
};

const Line PAGE_1[17] = {
    {0, ""},
    {22, "Usage for VORNAX :"},
    {0, ""},
    {0, "at the DOS prompt > type:"},
    {0, ""},
    {1, "\"VORNAX nn\", where nn is the number of days old that"},
    {10, "is used to determine which files are selected."},
    {28, "- or -"},
    {1, "\"VORNAX -nn where specifying a minus sign selects all files"},
    {11, "that are EXACTLY nn days old"},
    {28, "- or -"},
    {1, "\"VORNAX nn a\", where a or A specifies to search for"},
    {10, "ALL DIRECTORIES"},
    {0, ""},
    {1, "Note: if you do not specify nn, it defaults to 1."},
    {0, ""},
    {21, "Hit any key to continue"},
};

const Line PAGE_2[17] = {
    {0, ""},
    {15, "Help for Vornax (Continued)"},
    {0, ""},
    {0, "You may sort the order of displayed files as follows:"},
    {0, ""},
    {1, "F3 will sort the window by Path name, then by file name."},
    {1, "F4 will sort the window in Date & Time sequence."},
    {28, "- or -"},
    {1, "F2 will \"dump\" the list of files to an ASCII text file"},
    {1, "named \"VORNAX.DAT\", stored in the current directory."},
    {0, ""},
    {1, "Included along with this release is a program called"},
    {1, "\"TINTEX.EXE\", which can be used to change the default"},
    {1, "colors for Vornax."},
    {0, ""},
    {0, ""},
    {21, "Hit any key to continue"},
};

class Help : public BrowseTest {
protected:
    // The help box over the screen as it stands: the frame in the main
    // colours, the inside in the help colours holding the page.
    static Image expected_page(const Line (&page)[17], uint8_t help, uint8_t main) {
        Image want;
        want.put(7, 4, "\xDA" + std::string(66, '\xC4') + "\xBF", main);
        want.put(7, 23, "\xC0" + std::string(66, '\xC4') + "\xD9", main);
        for (int r = 5; r <= 22; ++r) {
            want.put(7, r, "\xB3", main);
            want.put(74, r, "\xB3", main);
        }
        want.fill(8, 5, 73, 22, ' ', help);
        for (int i = 0; i < 17; ++i) want.put(8 + page[i].blanks, 5 + i, page[i].text, help);
        return want;
    }
    // 60 entries: after PgDn and Up the browse screen has the bar in the
    // middle of the window and both indicators.
    void begin(sim::Display display) {
        start(display);
        set_files(numbered_files(60));
    }
    static std::vector<uint8_t> browse_view() {
        browse_until_idle({bios_key::PGDN, bios_key::UP});
        EXPECT_EQ(sim::ch(74, 6), 0x18);
        EXPECT_EQ(sim::ch(74, 22), 0x19);
        return sim::snapshot();
    }
};

TEST_F(Help, ShowsBothPagesInTheHelpColoursInsideABoxInTheMainColours) {
    for (sim::Display display : {sim::Display::colour, sim::Display::mono}) {
        const bool colour = display == sim::Display::colour;
        SCOPED_TRACE(colour ? "colour" : "monochrome");
        begin(display);
        browse_view();
        // Yellow on red by default on a colour display; the browse screen's
        // own colours on a monochrome one.
        const uint8_t help = colour ? 0x4E : main_attr();
        EXPECT_EQ(colour ? 0x1B : 0x07, main_attr());
        const Image page1 = expected_page(PAGE_1, help, main_attr());
        const Image page2 = expected_page(PAGE_2, help, main_attr());

        begin(display);
        browse_until_idle({bios_key::PGDN, bios_key::UP, bios_key::F1});
        EXPECT_TRUE(page1.matches());
        begin(display);
        browse_until_idle({bios_key::PGDN, bios_key::UP, bios_key::F1, sim::key_for_char('k')});
        EXPECT_TRUE(page2.matches());
    }
}

TEST_F(Help, AnyKeyTurnsAPageAndTheScreenComesBackExactly) {
    begin(sim::Display::colour);
    const std::vector<uint8_t> before = browse_view();
    const std::vector<std::vector<uint16_t>> turns = {
        {bios_key::F1, bios_key::ESC},
        {bios_key::ENTER, bios_key::SPACE},
        {bios_key::F5, bios_key::F6},
        {bios_key::DOWN, sim::key_for_char('q')},
    };
    for (const auto& keys : turns) {
        begin(sim::Display::colour);
        sim::push_keys({bios_key::PGDN, bios_key::UP, bios_key::F1});
        for (uint16_t k : keys) sim::push_key(k);
        EXPECT_NONFATAL_FAILURE(sim::run([] { finder::BROWSE_SCREEN(); }), "waited for a key");
        EXPECT_EQ(0u, sim::keys_left());
        EXPECT_TRUE(Image::compare(before, sim::snapshot()));
        // The colours and the window are the browse screen's again.
        EXPECT_EQ(con::textattr(), main_attr());
    }
}

TEST_F(Help, AFunctionKeyIsTakenWhole) {
    // F5's second code does not turn the second page as well.
    begin(sim::Display::colour);
    browse_view();
    const Image want = expected_page(PAGE_2, 0x4E, main_attr());
    begin(sim::Display::colour);
    browse_until_idle({bios_key::PGDN, bios_key::UP, bios_key::F1, bios_key::F5});
    EXPECT_TRUE(want.matches());
}

}  // namespace
