// The list browser on its own: moving, paging and scrolling, the keys it
// returns, its colours, its indicators and its retrace-timed writes.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "finder/browser/browse_list.h"
#include "finder/finder.h"
#include "platform/bioskeys.h"
#include "platform/pc.h"
#include "platform/sim/sim.h"

namespace {

constexpr int TOP_ROW = 6;
constexpr int LEFT_COL = 12;
constexpr int WIDTH = 58;
constexpr uint8_t LIST_ATTR = 0x1B;  // light cyan on blue

std::string entry_text(int k) {
    char buf[16];
    snprintf(buf, sizeof buf, "entry %03d", k);
    std::string s = buf;
    s.resize(WIDTH, '.');
    return s;
}

struct Result {
    int16_t highlight, key, item;
};

class BrowseList : public ::testing::Test {
protected:
    void SetUp() override { prepare(sim::Display::colour, 20); }

    void prepare(sim::Display display, int count) {
        sim::reset();
        sim::set_display(display);
        list.assign(static_cast<size_t>(count), finder::Entry{});
        for (int k = 1; k <= count; ++k) list[static_cast<size_t>(k - 1)].assign(entry_text(k).c_str());
        // The cell the browser takes its colours from, and the window cleared
        // to them, as the browse screen leaves them.
        uint8_t* v = sim::video();
        v[1] = LIST_ATTR;
        for (int r = TOP_ROW; r < TOP_ROW + 17; ++r)
            for (int c = LEFT_COL; c < LEFT_COL + WIDTH; ++c) v[((r - 1) * 80 + c - 1) * 2 + 1] = LIST_ATTR;
        sim::set_cursor(0, 0, 6, 7);
    }

    Result browse(int16_t highlight, int16_t item, int16_t rows, std::initializer_list<uint16_t> keys) {
        sim::push_keys(keys);
        Result r{highlight, 0, item};
        const int16_t count = static_cast<int16_t>(list.size());
        EXPECT_EQ(-1, sim::run([&] {
            browser::BROWSE_LIST(r.highlight, r.key, r.item, TOP_ROW, LEFT_COL, count, WIDTH, rows,
                                 list.data());
        }));
        EXPECT_EQ(0u, sim::keys_left());
        return r;
    }

    // The entry a window row shows (0 when the row shows none of the list).
    static int shown(int row) {
        std::string t = sim::text(LEFT_COL, TOP_ROW + row, WIDTH);
        for (int k = 1; k <= 999; ++k)
            if (t == entry_text(k)) return k;
        return 0;
    }
    // The window row whose cells all carry attr, -1 when none or several.
    static int row_with(uint8_t attr, int rows) {
        int found = -1;
        for (int r = 0; r < rows; ++r) {
            bool all = true;
            for (int c = 0; c < WIDTH; ++c) all = all && sim::attr(LEFT_COL + c, TOP_ROW + r) == attr;
            if (all) {
                if (found >= 0) return -1;
                found = r;
            }
        }
        return found;
    }
    static uint8_t upper() { return sim::ch(74, 6); }
    static uint8_t lower(int rows) { return sim::ch(74, rows + 5); }

    std::vector<finder::Entry> list;
};

// A key script and what the window then shows.
struct MoveCase {
    const char* what;
    int count, rows, highlight, item;
    std::vector<uint16_t> keys;  // before the Enter that ends browsing
    int first_shown, bar_row;
    uint8_t upper, lower;
};

TEST_F(BrowseList, MovesPagesAndScrollsAsTheKeysSay) {
    using namespace bios_key;
    const uint8_t UP_ARROW = 0x18, DOWN_ARROW = 0x19, NONE = ' ';
    const MoveCase cases[] = {
        {"Down on the last entry", 20, 17, 16, 4, {DOWN}, 4, 16, UP_ARROW, NONE},
        {"Up on the first entry", 20, 17, 0, 1, {UP}, 1, 0, NONE, DOWN_ARROW},
        {"Down past the window scrolls", 20, 17, 16, 1, {DOWN}, 2, 16, UP_ARROW, DOWN_ARROW},
        {"Down to the last top", 20, 17, 16, 3, {DOWN}, 4, 16, UP_ARROW, NONE},
        {"Up past the window scrolls back", 20, 17, 0, 3, {UP}, 2, 0, UP_ARROW, DOWN_ARROW},
        {"Up to the first top", 20, 17, 0, 2, {UP}, 1, 0, NONE, DOWN_ARROW},
        {"PgDn near the end", 40, 17, 3, 20, {PGDN}, 24, 16, UP_ARROW, NONE},
        {"PgDn in the middle", 60, 17, 3, 5, {PGDN}, 22, 16, UP_ARROW, DOWN_ARROW},
        {"PgUp near the start", 40, 17, 3, 5, {PGUP}, 1, 0, NONE, DOWN_ARROW},
        {"PgUp from the end", 60, 17, 9, 44, {PGUP}, 27, 0, UP_ARROW, DOWN_ARROW},
        {"Home", 40, 17, 9, 12, {HOME}, 1, 0, NONE, DOWN_ARROW},
        {"End", 40, 17, 2, 3, {END}, 24, 16, UP_ARROW, NONE},
        {"Left and Right do nothing", 40, 17, 5, 7, {LEFT, RIGHT}, 7, 5, NONE, DOWN_ARROW},
        {"Bar moved within the window", 40, 17, 5, 7, {DOWN, DOWN, UP, DOWN}, 7, 7, NONE, DOWN_ARROW},
        {"Short window", 9, 4, 0, 1, {DOWN, DOWN, DOWN, DOWN, DOWN, DOWN}, 4, 3, UP_ARROW, DOWN_ARROW},
        {"Exact fit: PgDn", 5, 5, 0, 1, {PGDN}, 1, 4, NONE, NONE},
        {"Exact fit: End", 5, 5, 0, 1, {END}, 1, 4, NONE, NONE},
        {"Exact fit: PgUp", 5, 5, 3, 1, {PGUP}, 1, 0, NONE, NONE},
        {"Exact fit: Home", 5, 5, 3, 1, {HOME}, 1, 0, NONE, NONE},
        {"Exact fit: Down at the end", 5, 5, 4, 1, {DOWN}, 1, 4, NONE, NONE},
        {"Exact fit: Up at the start", 5, 5, 0, 1, {UP}, 1, 0, NONE, NONE},
        {"One entry", 1, 1, 0, 1, {DOWN, UP, PGDN, END}, 1, 0, NONE, NONE},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        prepare(sim::Display::colour, c.count);
        for (uint16_t k : c.keys) sim::push_key(k);
        Result r = browse(static_cast<int16_t>(c.highlight), static_cast<int16_t>(c.item),
                          static_cast<int16_t>(c.rows), {ENTER});
        for (int row = 0; row < c.rows; ++row) EXPECT_EQ(shown(row), c.first_shown + row) << "row " << row;
        EXPECT_EQ(row_with(0x39, c.rows), c.bar_row);
        EXPECT_EQ(upper(), c.upper);
        EXPECT_EQ(lower(c.rows), c.lower);
        EXPECT_EQ(r.key, 13);
        EXPECT_EQ(r.item, c.first_shown + c.bar_row);
        EXPECT_EQ(r.highlight, (TOP_ROW - 1) * 160 + 2 * LEFT_COL - 1 + 160 * c.bar_row);
    }
}

TEST_F(BrowseList, StartsOnTheGivenViewWithoutTheUpArrow) {
    prepare(sim::Display::colour, 40);
    Result r = browse(16, 14, 17, {bios_key::ENTER});
    for (int row = 0; row < 17; ++row) EXPECT_EQ(shown(row), 14 + row);
    EXPECT_EQ(row_with(0x39, 17), 16);
    EXPECT_EQ(upper(), ' ');   // not drawn at set-up, though entries lie above
    EXPECT_EQ(lower(17), 0x19);
    EXPECT_EQ(r.item, 30);
}

TEST_F(BrowseList, ReturnsTheKeyThatEndedBrowsing) {
    struct KeyCase {
        const char* what;
        uint16_t key;
        int16_t code;
    };
    const KeyCase cases[] = {
        {"Enter", bios_key::ENTER, 13},
        {"Ctrl+M", bios_key::pair(0x32, 0x0D), 13},
        {"F1", bios_key::F1, 59},
        {"F2", bios_key::F2, 60},
        {"F3", bios_key::F3, 61},
        {"F4", bios_key::F4, 62},
        {"F10", bios_key::F10, 68},
        {"grey plus", bios_key::pair(0x4E, '+'), 78},
        {"semicolon", sim::key_for_char(';'), 59},
        {"equals", sim::key_for_char('='), 61},
        {"a letter", sim::key_for_char('q'), 'q'},
        {"Alt+X", bios_key::ALT_X, 0},
        {"Delete", bios_key::DEL, 0},
        {"Shift+F1", bios_key::SHIFT_F1, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        prepare(sim::Display::colour, 30);
        Result r = browse(2, 5, 17, {bios_key::DOWN, c.key});
        EXPECT_EQ(r.key, c.code);
        EXPECT_EQ(r.item, 8);  // not 0: only Esc cancels
    }

    prepare(sim::Display::colour, 30);
    Result esc = browse(2, 5, 17, {bios_key::DOWN, bios_key::ESC});
    EXPECT_EQ(esc.key, 0);
    EXPECT_EQ(esc.item, 0);
    EXPECT_EQ(esc.highlight, 823 + 3 * 160);
}

TEST_F(BrowseList, BarColoursOnAColourDisplayComeFromTheCursorCell) {
    // A row the caller painted differently keeps its colours: only the bar's
    // row gets attributes written.
    uint8_t* v = sim::video();
    for (int c = 0; c < WIDTH; ++c) v[((TOP_ROW + 10 - 1) * 80 + LEFT_COL - 1 + c) * 2 + 1] = 0x5A;
    browse(3, 1, 17, {bios_key::DOWN, bios_key::UP, bios_key::ESC});
    EXPECT_EQ(row_with(0x39, 17), 3);
    for (int r = 0; r < 17; ++r) {
        uint8_t want = r == 3 ? 0x39 : r == 10 ? 0x5A : LIST_ATTR;
        for (int c = 0; c < WIDTH; ++c) ASSERT_EQ(sim::attr(LEFT_COL + c, TOP_ROW + r), want) << r << "," << c;
    }
    EXPECT_EQ(sim::attr(74, 22), LIST_ATTR);  // the down arrow in the list's colours

    // Blinking white on red: the bar is light red on light gray, 7Ch (the
    // normal text colour loses its intensity, the bar never blinks).
    prepare(sim::Display::colour, 20);
    sim::video()[1] = 0xCF;
    browse(0, 1, 17, {bios_key::ESC});
    EXPECT_EQ(sim::attr(LEFT_COL, TOP_ROW), 0x7C);

    // The cell is the one under the cursor, wherever that stands: green on
    // black there gives a bar of black on green, 28h.
    prepare(sim::Display::colour, 20);
    sim::video()[((3 - 1) * 80 + 40 - 1) * 2 + 1] = 0x02;
    sim::set_cursor(2, 39, 6, 7);
    browse(0, 1, 17, {bios_key::DOWN, bios_key::ESC});
    EXPECT_EQ(sim::attr(LEFT_COL, TOP_ROW + 1), 0x28);
    EXPECT_EQ(sim::attr(LEFT_COL, TOP_ROW), 0x02);
}

TEST_F(BrowseList, MonochromeBarIsReverseVideoWhateverTheCellHeld) {
    prepare(sim::Display::mono, 20);
    sim::video()[1] = 0x1E;
    browse(0, 1, 17, {bios_key::DOWN, bios_key::ESC});
    EXPECT_EQ(row_with(0x70, 17), 1);
    for (int c = 0; c < WIDTH; ++c) EXPECT_EQ(sim::attr(LEFT_COL + c, TOP_ROW), 0x07);
}

TEST_F(BrowseList, EveryVideoByteWaitsForAHorizontalRetrace) {
    sim::clear_counts();
    browse(0, 1, 17, {bios_key::DOWN, bios_key::ESC});
    // Set-up: the page and the bar row; then one repaint per key read; the
    // Down moves the bar: two rows of attributes.
    const unsigned bytes = 17 * WIDTH + WIDTH + 2 * (17 * WIDTH) + 2 * WIDTH;
    EXPECT_EQ(sim::interrupt_disables(), bytes);
    EXPECT_GE(sim::horizontal_retraces(), bytes);  // one seen beginning for each byte
    EXPECT_LE(sim::horizontal_retraces(), bytes + 1);
    EXPECT_TRUE(sim::interrupts_enabled());
}

TEST_F(BrowseList, HidesTheCursorWhileBrowsingAndGivesItsShapeBack) {
    // Waiting for a key, the cursor is hidden.
    sim::set_cursor(0, 0, 5, 7);
    EXPECT_NONFATAL_FAILURE(
        sim::run([&] {
            int16_t highlight = 0, key = 0, item = 1;
            browser::BROWSE_LIST(highlight, key, item, TOP_ROW, LEFT_COL, 20, WIDTH, 17, list.data());
        }),
        "waited for a key");
    EXPECT_TRUE(sim::cursor_hidden());

    prepare(sim::Display::colour, 20);
    sim::set_cursor(0, 0, 5, 7);
    std::vector<finder::Entry> before = list;
    browse(0, 1, 17, {bios_key::PGDN, bios_key::END, bios_key::HOME, bios_key::ESC});
    sim::Cursor c = sim::cursor();
    EXPECT_EQ(c.first_line, 5);
    EXPECT_EQ(c.last_line, 7);
    EXPECT_FALSE(sim::cursor_hidden());
    for (size_t k = 0; k < list.size(); ++k) EXPECT_TRUE(list[k].equals(before[k]));
}

}  // namespace
