// The static screen of tintex: title, heading, colour grid, message line,
// on a colour and on a monochrome display, as the first selection shows it.
#include "tintex_fixture.h"

namespace tintex_test {
namespace {

class ScreenTest : public TintexTest, public ::testing::WithParamInterface<sim::Display> {};

TEST_P(ScreenTest, StaticScreenCellForCell) {
    sim::set_display(GetParam());
    ASSERT_TRUE(tintex_to_key_wait());
    const bool colour = GetParam() == sim::Display::colour;

    // Title centred on row 1, in the colours at start.
    EXPECT_EQ(sim::row_text(1), std::string(21, ' ') + "Vornax 1.1 Color Configuration Screen" +
                                    std::string(22, ' '));
    for (int c = 22; c < 22 + 37; ++c) EXPECT_EQ(sim::attr(c, 1), 0x07) << "column " << c;

    // The heading, yellow, columns 4-48 of row 4.
    EXPECT_EQ(sim::text(1, 4, 50),
              "   <------------ FOREGROUND COLORS ------------>  ");
    for (int c = 4; c <= 48; ++c) EXPECT_EQ(sim::attr(c, 4), 0x0E) << "column " << c;

    // Every pair, the same on both displays.
    for (int b = 0; b <= 7; ++b) {
        for (int f = 0; f <= 15; ++f) {
            EXPECT_EQ(sim::ch(3 * f + 3, 2 * b + 6), 'X') << f << " on " << b;
            EXPECT_EQ(sim::attr(3 * f + 3, 2 * b + 6), attr_of(f, b)) << f << " on " << b;
        }
    }
    // Nothing else on the grid's rows but the frame around the first cell.
    std::string grid_row(50, ' ');
    for (int f = 0; f <= 15; ++f) grid_row[3 * f + 2] = 'X';
    EXPECT_EQ(sim::text(1, 12, 50), grid_row);
    EXPECT_EQ(sim::text(1, 13, 50), std::string(50, ' '));

    // The message line with the four arrows, in the reverse colours; the
    // last cell of the row is not written.
    const std::string message =
        " ESC=Exit   F1=Help   F2=Zoom        Use: \x18 \x19\x1A \x1B to move BOX";
    EXPECT_EQ(sim::text(1, 25, 79), message + std::string(79 - message.size(), ' '));
    const uint8_t reverse = colour ? 0x71 : 0x70;  // blue, or black, on light gray
    for (int c = 1; c <= 79; ++c) EXPECT_EQ(sim::attr(c, 25), reverse) << "column " << c;
    EXPECT_EQ(sim::attr(80, 25), 0x07);

    EXPECT_EQ(colorcfg::MONO, !colour);
    EXPECT_TRUE(sim::cursor_hidden());
}

INSTANTIATE_TEST_SUITE_P(Displays, ScreenTest,
                         ::testing::Values(sim::Display::colour, sim::Display::mono),
                         [](const auto& info) {
                             return info.param == sim::Display::colour ? "Colour" : "Mono";
                         });

TEST_F(TintexTest, ColourNamesAreCutAtTenCharacters) {
    ASSERT_TRUE(tintex_to_key_wait());
    const char* names[16] = {"Black",    "Blue",      "Green",      "Cyan",
                             "Red",      "Magenta",   "Brown",      "LightGray",
                             "DarkGray", "LightBlue", "LightGreen", "LightCyan",
                             "LightRed", "LightMagen", "Yellow",    "White"};
    for (int c = 0; c < 16; ++c) EXPECT_TRUE(colorcfg::COLAR[c].equals(names[c])) << c;
}

}  // namespace
}  // namespace tintex_test
