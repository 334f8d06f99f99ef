// The two pop-ups of a selection: the full-screen preview (F2) and the help
// page (F1), and the screen each gives back.
#include "tintex_fixture.h"

namespace tintex_test {
namespace {

const std::string SENTENCE =
    "Here is a sample of what this color selection will look like on a full screen.";

struct Preview {
    const char* name;
    std::vector<uint16_t> keys;  // before F2
    uint8_t attr;
};

class PreviewTest : public TintexTest, public ::testing::WithParamInterface<Preview> {};

TEST_P(PreviewTest, SentenceOnRows1To24InThePairPromptReadable) {
    for (uint16_t k : GetParam().keys) sim::push_key(k);
    sim::push_key(bios_key::F2);
    ASSERT_TRUE(tintex_to_key_wait());  // waiting for the line that ends the preview
    for (int row = 1; row <= 24; ++row) {
        EXPECT_EQ(sim::row_text(row), SENTENCE + "  ") << "row " << row;
        for (int col = 1; col <= 80; ++col)
            ASSERT_EQ(sim::attr(col, row), GetParam().attr) << col << "," << row;
    }
    const std::string prompt = "                 Hit ENTER to continue...";
    EXPECT_EQ(sim::text(1, 25, 79), prompt + std::string(79 - prompt.size(), ' '));
    for (int col = 1; col <= 79; ++col) EXPECT_EQ(sim::attr(col, 25), 0x71) << col;
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, PreviewTest,
    ::testing::Values(Preview{"BlackOnBlack", {}, 0x00},
                      Preview{"YellowOnBlue",
                              {bios_key::LEFT, bios_key::LEFT, bios_key::DOWN}, 0x1E}),
    [](const auto& info) { return info.param.name; });

TEST_F(TintexTest, PreviewEndsOnEnterAndGivesTheSameScreenBack) {
    sim::push_keys({bios_key::RIGHT, bios_key::RIGHT, bios_key::DOWN});
    ASSERT_TRUE(tintex_to_key_wait());
    const auto before = sim::snapshot();

    sim::reset();
    sim::push_keys({bios_key::RIGHT, bios_key::RIGHT, bios_key::DOWN, bios_key::F2});
    sim::push_text("ab");
    sim::push_key(bios_key::ENTER);
    ASSERT_TRUE(tintex_to_key_wait());
    EXPECT_EQ(sim::snapshot(), before);  // the typed letters moved nothing

    // And the selection goes on from there.
    sim::reset();
    sim::push_keys({bios_key::RIGHT, bios_key::RIGHT, bios_key::DOWN, bios_key::F2});
    sim::push_text("ab\r");
    sim::push_key(bios_key::ENTER);
    ASSERT_TRUE(tintex_to_key_wait());
    EXPECT_EQ(std::string(colorcfg::COLORSTR.data(), 6), "020001");  // 2 on 1
}

const char* const HELP_TEXT[17] = {
    "",
    "               Color Selection for VORNAX v1.1:",
    "",
    " Use the Up / Down arrow keys to select the background color.",
    "",
    " Use the Left / Right arrow keys to select the foreground color",
    "",
    " For the Help Line, User Supported, and Dollar Amount messages",
    " the background color is the same as the Main Screen background.",
    "",
    " The window on the right shows a sample of the selected colors.",
    "",
    " Hitting F2 from the main screen will give you a full page",
    " preview of how the current color combination will look.",
    "",
    ">>> NOTE: This program only works on Vornax version 1.1 <<<",
    "                     Hit any key to continue"};

class HelpTest : public TintexTest, public ::testing::WithParamInterface<sim::Display> {};

TEST_P(HelpTest, SeventeenLinesInTheFrame) {
    sim::set_display(GetParam());
    const bool colour = GetParam() == sim::Display::colour;
    sim::push_key(bios_key::F1);
    ASSERT_TRUE(tintex_to_key_wait());

    EXPECT_EQ(sim::ch(7, 4), 0xDA);
    EXPECT_EQ(sim::ch(74, 4), 0xBF);
    EXPECT_EQ(sim::ch(7, 23), 0xC0);
    EXPECT_EQ(sim::ch(74, 23), 0xD9);
    EXPECT_EQ(sim::text(8, 4, 66), std::string(66, '\xC4'));
    for (int row = 5; row <= 22; ++row) EXPECT_EQ(sim::ch(74, row), 0xB3) << row;

    for (int line = 1; line <= 17; ++line) {
        std::string expected = HELP_TEXT[line - 1];
        expected.resize(66, ' ');
        EXPECT_EQ(sim::text(8, 4 + line, 66), expected) << "line " << line;
    }
    EXPECT_EQ(sim::text(8, 22, 66), std::string(66, ' '));

    // White on blue, the note red, the last line black; on a monochrome
    // display everything in the colours of the moment (white on black).
    const uint8_t text_attr = colour ? 0x1F : 0x0F;
    EXPECT_EQ(sim::attr(8 + 15, 6), text_attr);
    EXPECT_EQ(sim::attr(8, 20), colour ? 0x14 : 0x0F);
    EXPECT_EQ(sim::attr(8, 21), colour ? 0x10 : 0x0F);
    EXPECT_EQ(sim::attr(73, 21), text_attr);  // cleared before the colour changes
    EXPECT_EQ(sim::attr(73, 22), text_attr);
    EXPECT_EQ(sim::attr(8, 5), text_attr);
}

INSTANTIATE_TEST_SUITE_P(Displays, HelpTest,
                         ::testing::Values(sim::Display::colour, sim::Display::mono),
                         [](const auto& info) {
                             return info.param == sim::Display::colour ? "Colour" : "Mono";
                         });

// An arrow that closes the help is taken whole: the frame does not move, and
// the screen comes back as it was, the sample window's frame now in the main
// colours.
TEST_F(TintexTest, HelpClosedByAnArrowLeavesTheFrameWhereItWas) {
    sim::push_keys({bios_key::RIGHT});
    ASSERT_TRUE(tintex_to_key_wait());
    const auto before = sim::snapshot();

    sim::reset();
    sim::push_keys({bios_key::RIGHT, bios_key::F1, bios_key::RIGHT});
    ASSERT_TRUE(tintex_to_key_wait());
    const auto after = sim::snapshot();
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            const size_t i = static_cast<size_t>(((row - 1) * 80 + (col - 1)) * 2);
            const bool sample_frame =
                (col >= 51 && col <= 79 && (row == 5 || row == 21)) ||
                ((col == 51 || col == 79) && row >= 5 && row <= 21);
            EXPECT_EQ(after[i], before[i]) << col << "," << row;
            if (sample_frame)
                EXPECT_EQ(after[i + 1], 0x1B) << col << "," << row;  // light cyan on blue
            else
                EXPECT_EQ(after[i + 1], before[i + 1]) << col << "," << row;
        }
    }
}

TEST_F(TintexTest, HelpClosedByALetterLeavesTheNextKeyToTheSelection) {
    sim::push_keys({bios_key::F1, sim::key_for_char('x'), bios_key::DOWN});
    ASSERT_TRUE(tintex_to_key_wait());
    EXPECT_EQ(sim::ch(2, 7), 0xDA);  // frame on 0 on 1
    EXPECT_EQ(sim::row_text(6).find("Color Selection"), std::string::npos);  // the help is gone
    EXPECT_EQ(sim::ch(9, 6), 'X');
}

}  // namespace
}  // namespace tintex_test
