// One colour selection: the frame over the grid, its moves and wrap-around,
// the pinned axes, the repeat of the previous key, the sample window, the
// selection title, and what Enter gives.
#include "tintex_fixture.h"

namespace tintex_test {
namespace {

// The single-line frame around the cell of foreground f, background b.
void expect_frame_at(int f, int b) {
    // The cell's X stands at column 3f+3, row 2b+6, and the frame is the ring of eight cells
    // around it. For 2 on 1 the X is at column 9, row 8, so the corners lie on columns 8 and 10,
    // rows 7 and 9. The bottom row of one background is the top row of the next, so frames of
    // vertical neighbours overlap.
    const int l = 3 * f + 2, t = 2 * b + 5, r = 3 * f + 4, btm = 2 * b + 7;
    EXPECT_EQ(sim::ch(l, t), 0xDA) << f << " on " << b;
    EXPECT_EQ(sim::ch(r, t), 0xBF);
    EXPECT_EQ(sim::ch(l, btm), 0xC0);
    EXPECT_EQ(sim::ch(r, btm), 0xD9);
    EXPECT_EQ(sim::ch(l + 1, t), 0xC4);
    EXPECT_EQ(sim::ch(l + 1, btm), 0xC4);
    EXPECT_EQ(sim::ch(l, t + 1), 0xB3);
    EXPECT_EQ(sim::ch(r, t + 1), 0xB3);
    EXPECT_EQ(sim::attr(l, t), 0x0F);  // white on black
    EXPECT_EQ(sim::attr(r, btm), 0x0F);
}

// Frame characters anywhere over the grid (columns 1-50, rows 5-21).
int frame_cells_on_grid() {
    // A single whole frame counts 8: four corners and four sides. The bounds take in the outermost
    // frames, from row 5 for background 0 to row 21 for background 7, and stop short of the sample
    // window at column 51.
    int n = 0;
    for (int row = 5; row <= 21; ++row)
        for (int col = 1; col <= 50; ++col) {
            uint8_t c = sim::ch(col, row);
            if (c == 0xDA || c == 0xBF || c == 0xC0 || c == 0xD9 || c == 0xC4 || c == 0xB3) ++n;
        }
    return n;
}

// Builds the expected 27-column line of the sample window. The names come from COLAR, so call it
// only after the program has run far enough to fill that table.
std::string sample_line(int f, int b) {
    std::string line = "   ";
    line.append(colorcfg::COLAR[f].data(), colorcfg::COLAR[f].length());
    line += " on ";
    line.append(colorcfg::COLAR[b].data(), colorcfg::COLAR[b].length());
    // The subtraction is unsigned, so the line must not exceed 27. Names are cut at ten
    // characters, which gives at most 3 + 10 + 4 + 10 = 27. For 13 on 0 the text takes 22 and five
    // blanks follow.
    return line + std::string(27 - line.size(), ' ');
}

struct Move {
    const char* name;
    std::vector<uint16_t> keys;
    // The cell where the frame must stand once the keys are used up, counting from 0 on 0.
    int f, b;
};

class MoveTest : public TintexTest, public ::testing::WithParamInterface<Move> {};

TEST_P(MoveTest, FrameStandsOnTheCellAndNowhereElse) {
    for (uint16_t k : GetParam().keys) sim::push_key(k);
    ASSERT_TRUE(tintex_to_key_wait());
    expect_frame_at(GetParam().f, GetParam().b);
    // The check of the new frame alone would pass with remains of the old one still on the grid;
    // the count of 8 rules that out.
    EXPECT_EQ(frame_cells_on_grid(), 8) << "an old frame was left behind";
    EXPECT_EQ(sim::text(52, 6, 27), sample_line(GetParam().f, GetParam().b));
}

// ALT_A and ALT_X repeat the arrow before them, so DOWN and two of them end on background 3. HOME,
// a letter and F5 repeat nothing: after one RIGHT the foreground stays 1.
INSTANTIATE_TEST_SUITE_P(
    Keys, MoveTest,
    ::testing::Values(
        Move{"Start", {}, 0, 0},
        Move{"RightRightDown", {bios_key::RIGHT, bios_key::RIGHT, bios_key::DOWN}, 2, 1},
        Move{"LeftWrapsToForeground15", {bios_key::LEFT}, 15, 0},
        Move{"UpWrapsToBackground7", {bios_key::UP}, 0, 7},
        Move{"RightWrapsFrom15", {bios_key::LEFT, bios_key::RIGHT}, 0, 0},
        Move{"DownWrapsFrom7", {bios_key::UP, bios_key::DOWN}, 0, 0},
        Move{"UnknownKeyRepeatsRight", {bios_key::RIGHT, bios_key::ALT_A}, 2, 0},
        Move{"UnknownKeysRepeatDown", {bios_key::DOWN, bios_key::ALT_X, bios_key::ALT_A}, 0, 3},
        Move{"OtherKeysOnlyRedraw",
             {bios_key::RIGHT, bios_key::HOME, sim::key_for_char('q'), bios_key::F5}, 1, 0}),
    [](const auto& info) { return info.param.name; });

// Selections 3 to 5 after a main screen background of 5: the pinned axis
// stays where the pin puts it, whatever the keys.
struct Pinned {
    const char* name;
    int earlier;  // selections already confirmed after the first
    std::vector<uint16_t> keys;
    int f, b;
};

class PinnedTest : public TintexTest, public ::testing::WithParamInterface<Pinned> {};

// The first selection is confirmed as 0 on 5, and each further ENTER accepts a selection where it
// starts. The keys under test then act in the selection that follows, which is still open when the
// screen is checked.
TEST_P(PinnedTest, PinnedAxisDoesNotMove) {
    choose(0, 5);
    for (int i = 0; i < GetParam().earlier; ++i) sim::push_key(bios_key::ENTER);
    for (uint16_t k : GetParam().keys) sim::push_key(k);
    ASSERT_TRUE(tintex_to_key_wait());
    EXPECT_EQ(colorcfg::FORCED_BG, 5);
    EXPECT_EQ(colorcfg::HINT_FORCED_BG, 5);
    // Positions count from 1 here. Digits 5 and 6 hold the main screen background, so 0 on 5 puts
    // "05" there; digits 3 and 4 between it and the foreground belong to the help line background.
    EXPECT_EQ(colorcfg::COLORSTR.at(5), '0');
    EXPECT_EQ(colorcfg::COLORSTR.at(6), '5');
    expect_frame_at(GetParam().f, GetParam().b);
    EXPECT_EQ(frame_cells_on_grid(), 8);
}

// Each case with keys also moves the free axis, to show that only the pinned one is held: DOWN
// takes the help line to background 1, and LEFT wraps the amount to foreground 15 while its
// background stays 5.
INSTANTIATE_TEST_SUITE_P(
    Selections, PinnedTest,
    ::testing::Values(
        Pinned{"HelpLineStartsOnForeground5", 1, {}, 5, 0},
        Pinned{"HelpLineIgnoresLeftRight",
               1, {bios_key::LEFT, bios_key::RIGHT, bios_key::RIGHT, bios_key::DOWN}, 5, 1},
        Pinned{"SupportedStartsOnBackground5", 2, {}, 0, 5},
        Pinned{"SupportedIgnoresUpDown",
               2, {bios_key::UP, bios_key::DOWN, bios_key::DOWN, bios_key::RIGHT}, 1, 5},
        Pinned{"AmountIgnoresUpDown", 3, {bios_key::UP, bios_key::LEFT, bios_key::DOWN}, 15, 5}),
    [](const auto& info) { return info.param.name; });

TEST_F(TintexTest, SampleWindowShowsTheNamesInThePair) {
    sim::push_keys({bios_key::LEFT, bios_key::LEFT, bios_key::LEFT});  // 15, 14, 13
    ASSERT_TRUE(tintex_to_key_wait());
    for (int row = 6; row <= 19; ++row) {
        EXPECT_EQ(sim::text(52, row, 27), "   LightMagen on Black     ") << "row " << row;
        // The background is the high half of the attribute and the foreground the low half, so 13
        // on 0 is 0x0D. ASSERT ends the test at the first wrong cell instead of reporting
        // hundreds.
        for (int col = 52; col <= 78; ++col) ASSERT_EQ(sim::attr(col, row), 0x0D) << col << "," << row;
    }
    // The last row inside the frame carries no names but still takes the colours of the pair.
    EXPECT_EQ(sim::text(52, 20, 27), std::string(27, ' '));
    EXPECT_EQ(sim::attr(52, 20), 0x0D);
    // The double frame, white on black.
    EXPECT_EQ(sim::ch(51, 5), 0xC9);
    EXPECT_EQ(sim::ch(79, 5), 0xBB);
    EXPECT_EQ(sim::ch(51, 21), 0xC8);
    EXPECT_EQ(sim::ch(79, 21), 0xBC);
    EXPECT_EQ(sim::text(52, 5, 27), std::string(27, '\xCD'));
    EXPECT_EQ(sim::text(52, 21, 27), std::string(27, '\xCD'));
    for (int row = 6; row <= 20; ++row) {
        EXPECT_EQ(sim::ch(51, row), 0xBA);
        EXPECT_EQ(sim::ch(79, row), 0xBA);
    }
    EXPECT_EQ(sim::attr(51, 5), 0x0F);
    EXPECT_EQ(sim::attr(79, 21), 0x0F);
    EXPECT_EQ(sim::ch(80, 12), ' ');
}

// The title of each selection on row 2, over 52 blanks that wipe the one
// before: red on brown on a colour display, white on black on a monochrome one.
struct Title {
    int earlier;  // selections confirmed before it
    const char* text;
};

class TitleTest : public TintexTest,
                  public ::testing::WithParamInterface<std::tuple<Title, sim::Display>> {};

TEST_P(TitleTest, TitleCentredOnRow2) {
    const auto [title, display] = GetParam();
    sim::set_display(display);
    for (int i = 0; i < title.earlier; ++i) sim::push_key(bios_key::ENTER);
    ASSERT_TRUE(tintex_to_key_wait());

    const int len = static_cast<int>(strlen(title.text));
    // Integer division decides the column for odd lengths: the 27 characters of the main screen
    // title give 40 - 13 = 27. The longest title, 39 characters, runs from column 21 to 59 and so
    // stays inside the blanks.
    const int x = 40 - len / 2;
    std::string expected(52, ' ');
    // The compared stretch starts at column 14, so column x is index x - 14.
    expected.replace(static_cast<size_t>(x - 14), static_cast<size_t>(len), title.text);
    EXPECT_EQ(sim::text(14, 2, 52), expected);
    const uint8_t title_attr = display == sim::Display::colour ? 0x64 : 0x0F;
    for (int c = 14; c <= 65; ++c) {
        // Only the title's own cells take the title colours; the blanks on both sides are white on
        // black on either display.
        bool in_title = c >= x && c < x + len;
        EXPECT_EQ(sim::attr(c, 2), in_title ? title_attr : 0x0F) << "column " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Selections, TitleTest,
    ::testing::Combine(::testing::Values(Title{0, "Main Screen Color Selection"},
                                         Title{1, "Help Screen Color Selection"},
                                         Title{2, "Help Line Color Selection"},
                                         Title{3, "User Supported Software Color Selection"},
                                         Title{4, "Any Amount $$$$$ Color Selection"}),
                       ::testing::Values(sim::Display::colour, sim::Display::mono)),
    [](const auto& info) {
        return "Selection" + std::to_string(std::get<0>(info.param).earlier + 1) +
               (std::get<1>(info.param) == sim::Display::colour ? "Colour" : "Mono");
    });

// Enter: four digits appended, foreground then background, and a 55 Hz beep.
struct Pick {
    int f, b;
    const char* digits;
};

class EnterTest : public TintexTest, public ::testing::WithParamInterface<Pick> {};

// Calls DO_BOX directly, after the set-up and the grid it draws over, instead of running the whole
// program. The result starts as "ab" to show that the digits are appended: 12 on 3 must give
// "ab1203".
TEST_P(EnterTest, EnterGivesFourDigitsAndABeep) {
    choose(GetParam().f, GetParam().b);
    MaxString result;
    result.assign("ab");
    int status = sim::run([&] {
        start_ups();
        colorcfg::INIT();
        colorcfg::DO_GRID();
        colorcfg::DO_BOX(result, "Main Screen Color Selection", colorcfg::PIN_NONE);
    });
    EXPECT_EQ(status, -1);  // DO_BOX returned
    EXPECT_TRUE(result.equals((std::string("ab") + GetParam().digits).c_str()));
    ASSERT_EQ(sim::tones().size(), 1u);
    EXPECT_EQ(sim::tones()[0].hertz, 55);
    // This 55 is milliseconds slept over the whole run, apart from the pitch of 55 Hz checked
    // above.
    EXPECT_EQ(sim::slept_ms(), 55u);
    EXPECT_EQ(frame_cells_on_grid(), 0) << "the frame is erased after the last key";
}

// The pairs cover both ends of each axis and the leading zero: 7 on 0 must give "0700", not "70".
INSTANTIATE_TEST_SUITE_P(Pairs, EnterTest,
                         ::testing::Values(Pick{0, 0, "0000"}, Pick{12, 3, "1203"},
                                           Pick{7, 0, "0700"}, Pick{15, 7, "1507"}),
                         [](const auto& info) { return std::string("Digits") + info.param.digits; });

}  // namespace
}  // namespace tintex_test
