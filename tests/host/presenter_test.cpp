// The presenter: how attributes and cursor shapes are shown, what reaches the
// terminal, and how little a small change sends.
#include <gtest/gtest.h>
#include <string.h>

#include "platform/host/machine_state.h"
#include "platform/host/presenter.h"
#include "test_terminal.h"

namespace {

// Feeds the presenter attribute bytes, cursor shapes and whole 80 x 25 screen images, then looks
// at what the terminal library holds and how many bytes went out. The tests that draw or ask for
// styles first open a test terminal and then call presenter_attach(), since the palette depends on
// the terminal type. Styles are checked through cell_style() and pair_colours(); pictures are
// built in a Blank, passed to present() and read back with shown(). The library's screen is global
// state, so these steps must keep their order.
struct Colours {
    short fg, bg;
    bool operator==(const Colours&) const = default;
};

Colours pair_colours(short pair) {
    // No expected colour is negative, so if pair_content() fails and leaves these values, the
    // comparison fails too.
    short fg = -1, bg = -1;
    pair_content(pair, &fg, &bg);
    return {fg, bg};
}

// A screen image as text-mode video memory: two bytes a cell, the character first and its
// attribute after it. Row 24, column 79 is cell 1999, so its character is byte 3998 and its
// attribute byte 3999.
struct Blank {
    uint8_t video[pc::SCREEN_BYTES];
    Blank() {
        for (unsigned i = 0; i < pc::SCREEN_BYTES; i += 2) {
            video[i] = ' ';
            video[i + 1] = 0x07;
        }
    }
    // Does not clip: text past column 79 runs on into the next row, and the caller keeps it inside
    // the buffer. A NUL ends the text, so a cell holding 00h has to be set through video directly.
    void put(int row, int col, const char* text, uint8_t attr) {
        for (int i = 0; text[i]; ++i) {
            video[(row * 80 + col + i) * 2] = static_cast<uint8_t>(text[i]);
            video[(row * 80 + col + i) * 2 + 1] = attr;
        }
    }
    // Leaves the characters alone, which is how a highlight bar moves over existing text.
    void paint(int row, int col, int n, uint8_t attr) {
        for (int i = 0; i < n; ++i) video[(row * 80 + col + i) * 2 + 1] = attr;
    }
};

// The last two values are the pair that CursorShapes expects to be invisible.
const host::BiosCursor HIDDEN{0, 0, 0x20, 0x00};

// The character the terminal library holds for a cell of the screen.
wchar_t shown(int row, int col) {
    // Reads the library's own window, not the bytes sent to the terminal. A failed read gives 0,
    // which differs from the space expected of an empty cell.
    cchar_t cell;
    if (mvwin_wch(stdscr, row, col, &cell) == ERR) return 0;
    wchar_t text[CCHARW_MAX + 1];
    attr_t attrs;
    short pair;
    getcchar(&cell, text, &attrs, &pair, nullptr);
    return text[0];
}

// An attribute has the foreground in its low four bits, the background in bits 4-6 and blinking in
// bit 7. The PC counts blue as 1 and red as 4, the terminal the other way round, so 4Eh must
// become bright yellow on terminal colour 1.
TEST(Presenter, SixteenColourTerminal) {
    TestTerminal t("xterm-256color");
    ASSERT_TRUE(t.ok());
    host::presenter_attach(true);
    ASSERT_EQ(host::presenter_palette(), host::Palette::colours16);
    struct {
        uint8_t attr;
        Colours colours;  // terminal colours: 1 red, 4 blue, 8-15 bright
        attr_t attrs;
    } cases[] = {
        {0x07, {COLOR_WHITE, COLOR_BLACK}, A_NORMAL},
        {0x00, {COLOR_BLACK, COLOR_BLACK}, A_NORMAL},
        {0x1B, {COLOR_CYAN + 8, COLOR_BLUE}, A_NORMAL},
        {0x4E, {COLOR_YELLOW + 8, COLOR_RED}, A_NORMAL},
        {0x39, {COLOR_BLUE + 8, COLOR_CYAN}, A_NORMAL},
        {0x71, {COLOR_BLUE, COLOR_WHITE}, A_NORMAL},
        {0x8F, {COLOR_WHITE + 8, COLOR_BLACK}, A_BLINK},
        {0x6C, {COLOR_RED + 8, COLOR_YELLOW}, A_NORMAL},
    };
    for (const auto& c : cases) {
        host::CellStyle s = host::cell_style(c.attr, false);
        EXPECT_EQ(pair_colours(s.pair), c.colours) << std::hex << int(c.attr);
        EXPECT_EQ(s.attrs, c.attrs) << std::hex << int(c.attr);
        EXPECT_FALSE(s.invisible);
    }
    // Pair 0 is the library's default pair, so ordinary text needs no pair of its own.
    EXPECT_EQ(host::cell_style(0x07, false).pair, 0);
}

// Brightness moves out of the colour into A_BOLD: CEh is blinking, background 4 (red) and
// foreground 14, which becomes yellow plus bold.
TEST(Presenter, EightColourTerminalUsesBoldForBrightColours) {
    TestTerminal t("xterm");
    ASSERT_TRUE(t.ok());
    host::presenter_attach(true);
    ASSERT_EQ(host::presenter_palette(), host::Palette::colours8);
    struct {
        uint8_t attr;
        Colours colours;
        attr_t attrs;
    } cases[] = {
        {0x07, {COLOR_WHITE, COLOR_BLACK}, A_NORMAL},
        {0x0F, {COLOR_WHITE, COLOR_BLACK}, A_BOLD},
        {0x08, {COLOR_BLACK, COLOR_BLACK}, A_BOLD},
        {0x1B, {COLOR_CYAN, COLOR_BLUE}, A_BOLD},
        {0x14, {COLOR_RED, COLOR_BLUE}, A_NORMAL},
        {0xCE, {COLOR_YELLOW, COLOR_RED}, A_BOLD | A_BLINK},
    };
    for (const auto& c : cases) {
        host::CellStyle s = host::cell_style(c.attr, false);
        // Eight foregrounds times eight backgrounds make 64 pairs, numbered 0 to 63.
        EXPECT_LT(s.pair, 64);
        EXPECT_EQ(pair_colours(s.pair), c.colours) << std::hex << int(c.attr);
        EXPECT_EQ(s.attrs, c.attrs) << std::hex << int(c.attr);
    }
}

// Without colours, bits 0-2 and 4-6 choose the look, and bits 3 and 7 add bold and blinking. 88h
// has only those two extra bits set, so it stays as invisible as 00h and gets neither.
TEST(Presenter, MonochromeAttributes) {
    TestTerminal t("xterm-mono");
    ASSERT_TRUE(t.ok());
    host::presenter_attach(false);
    EXPECT_EQ(host::presenter_palette(), host::Palette::none);
    struct {
        uint8_t attr;
        attr_t attrs;
        bool invisible;
    } cases[] = {
        {0x07, A_NORMAL, false},
        {0x70, A_REVERSE, false},
        {0x0F, A_BOLD, false},
        {0x01, A_UNDERLINE, false},
        {0x09, A_UNDERLINE | A_BOLD, false},
        {0x87, A_BLINK, false},
        {0xF0, A_REVERSE | A_BLINK, false},
        {0x78, A_REVERSE | A_BOLD, false},
        {0x00, A_NORMAL, true},
        {0x88, A_NORMAL, true},
    };
    for (const auto& c : cases) {
        host::CellStyle s = host::cell_style(c.attr, true);
        EXPECT_EQ(s.attrs, c.attrs) << std::hex << int(c.attr);
        EXPECT_EQ(s.invisible, c.invisible) << std::hex << int(c.attr);
    }
}

TEST(Presenter, CursorShapes) {
    struct {
        uint8_t first, last;
        bool mono;
        int visibility;
    } cases[] = {
        {6, 7, false, 1},     {11, 12, true, 1},   // the two-line shapes
        {0, 13, false, 2},    {0, 13, true, 2},    // whole cell
        {3, 7, false, 2},     {4, 7, false, 1},    // more or less than half the cell
        {13, 13, false, 0},                        // below the colour cell
        {0x40, 0x40, true, 0}, {0x20, 0x00, false, 0},  // the hide bits
        {0x26, 0x07, false, 0}, {7, 6, false, 0},  // first after last
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::cursor_visibility(c.first, c.last, c.mono), c.visibility)
            << int(c.first) << "," << int(c.last) << (c.mono ? " mono" : " colour");
}

TEST(Presenter, GlyphsOfCodePage437) {
    TestTerminal t("xterm-256color");
    ASSERT_TRUE(t.ok());
    host::presenter_attach(true);
    Blank screen;
    screen.put(0, 0, "\xC9\xCD\xBB\x01\x18\x7F", 0x1B);
    screen.video[12] = 0;  // cell 6: 00h
    screen.put(24, 79, "X", 0x07);
    host::present(screen.video, HIDDEN, false);
    EXPECT_EQ(shown(0, 0), L'\u2554');
    EXPECT_EQ(shown(0, 1), L'\u2550');
    EXPECT_EQ(shown(0, 2), L'\u2557');
    EXPECT_EQ(shown(0, 3), L'\u263A');
    EXPECT_EQ(shown(0, 4), L'\u2191');
    EXPECT_EQ(shown(0, 5), L'\u2302');
    EXPECT_EQ(shown(0, 6), L' ');
    // The library cannot advance its cursor past the lower right corner and may report an error
    // for a character written there, so this cell is checked separately.
    EXPECT_EQ(shown(24, 79), L'X');  // the last cell too
}

// Moving a highlight bar one row changes the attributes of two rows: that
// is all that goes out, not the screen.
TEST(Presenter, SmallChangeSendsLittle) {
    TestTerminal t("xterm-256color");
    ASSERT_TRUE(t.ok());
    host::presenter_attach(true);
    Blank screen;
    for (int row = 0; row < 25; ++row) {
        screen.paint(row, 0, 80, 0x1B);
        screen.put(row, 10, "/home/user/projects   notes.txt        21/12/26 10:00", 0x1B);
    }
    // The bar covers columns 10-67, a little more than the 53 characters of text.
    screen.paint(5, 10, 58, 0x39);
    host::present(screen.video, HIDDEN, false);
    long full = t.written();
    EXPECT_GT(full, 25 * 52);  // every row's text

    host::present(screen.video, HIDDEN, false);
    EXPECT_LT(t.written() - full, 16) << "nothing changed";

    // Taken anew because the unchanged present() above may have sent a few bytes.
    long before = t.written();
    screen.paint(5, 10, 58, 0x1B);
    screen.paint(6, 10, 58, 0x39);
    host::present(screen.video, HIDDEN, false);
    long sent = t.written() - before;
    // The lower bound shows that more than one bar's worth of cells went out: the old row has to
    // lose the highlight as well as the new one gain it.
    EXPECT_GT(sent, 58);
    EXPECT_LT(sent, 400);
    EXPECT_LT(sent * 4, full);

    before = t.written();
    // Without this call the same image would count as unchanged and send next to nothing, as in
    // the second present().
    host::presenter_invalidate();
    host::present(screen.video, HIDDEN, false);
    EXPECT_GE(t.written() - before, full - 100) << "a repaint sends the whole screen";
}

TEST(Presenter, SmallTerminalGetsARequestThenTheScreen) {
    TestTerminal t("xterm-256color");
    ASSERT_TRUE(t.ok());
    host::presenter_attach(true);
    Blank screen;
    screen.put(3, 0, "Directory", 0x1B);
    // One row short of the 25 needed. Row 3 would still fit, yet it must stay blank: the request
    // replaces the screen instead of sharing it.
    resize_term(24, 80);
    host::present(screen.video, HIDDEN, false);
    EXPECT_EQ(shown(0, 0), L'P');  // "Please enlarge ..."
    EXPECT_EQ(shown(3, 0), L' ');

    // The image has not changed since the last call, but it must now be drawn in full and the
    // request wiped from row 0.
    resize_term(30, 100);
    host::present(screen.video, HIDDEN, false);
    EXPECT_EQ(shown(3, 0), L'D');
    EXPECT_EQ(shown(0, 0), L' ');
}

}  // namespace
