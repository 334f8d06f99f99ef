// The display kit: device, environment block and cursor operations.
#include <string.h>

#include "platform/pc.h"
#include "fixture.h"

namespace {

using sim::Display;
namespace kit = display_kit;

// Puts the simulated machine into a known display, environment or cursor state, calls the display
// kit, and compares the kit's variables or the cursor's lines with the expected ones. A change of
// display goes through start(), which runs the kit's start-up calls again.
class DisplayKit : public ToolkitTest {};

TEST_F(DisplayKit, StartUpsFindTheDeviceAndTheEnvironment) {
    EXPECT_EQ(kit::CURDEVICE, kit::COLOR);
    start(Display::mono);
    EXPECT_EQ(kit::CURDEVICE, kit::MONO);

    sim::set_environment({"PATH=/bin", "HOME=/root"});
    kit::SUP_START();
    EXPECT_EQ(kit::ENVSEG, pc::environment_segment());
    EXPECT_NE(kit::ENVSEG, 0u);
}

TEST_F(DisplayKit, ReadCursorCountsFromOneAndKeepsTheLowFourBits) {
    // The simulator takes row before column, both from zero, so row 4 and column 9 come back as 5
    // and 10.
    sim::set_cursor(4, 9, 0x26, 0x47);
    uint8_t col = 0, row = 0, first = 0, last = 0;
    kit::READ_CURSOR(col, row, first, last);
    EXPECT_EQ(col, 10);
    EXPECT_EQ(row, 5);
    EXPECT_EQ(first, 6);
    EXPECT_EQ(last, 7);
}

// Both lines are limited to the cell, and a last line above the first is moved down to it, so 5
// and 2 give 5 and 5. Bits 0x20 and 0x40 of the old first line survive: 0x26 with a new first line
// of 1 gives 0x21.
TEST_F(DisplayKit, SetCursorLinesLimitsToTheCellAndKeepsTheHideBits) {
    const struct {
        Display display;
        int before;  // first-line value before the call
        uint8_t first, last;
        int want_first, want_last;
    } cases[] = {
        {Display::colour, 6, 6, 7, 6, 7},
        {Display::colour, 6, 0, 13, 0, 7},   // limited to the 8-line cell
        {Display::colour, 6, 12, 13, 7, 7},
        {Display::colour, 6, 5, 2, 5, 5},    // the last not below the first
        {Display::colour, 0x26, 1, 2, 0x21, 2},
        {Display::colour, 13, 6, 7, 6, 7},   // after the colour "no cursor" shape
        {Display::mono, 11, 11, 12, 11, 12},
        {Display::mono, 11, 0, 15, 0, 13},   // limited to the 14-line cell
        {Display::mono, 0x40, 11, 12, 0x4B, 12},
    };
    for (const auto& c : cases) {
        start(c.display);
        sim::set_cursor(0, 0, c.before, 7);
        kit::SET_CURSOR_LINES(c.first, c.last);
        EXPECT_EQ(sim::cursor().first_line, c.want_first) << c.before << " " << int(c.first);
        EXPECT_EQ(sim::cursor().last_line, c.want_last) << c.before << " " << int(c.last);
    }
}

TEST_F(DisplayKit, CursorTypeConShowsTheCursorAndKeepsItsShape) {
    for (Display d : {Display::colour, Display::mono}) {
        start(d);
        uint8_t col, row, first, last;
        kit::READ_CURSOR(col, row, first, last);
        // The shape is read beforehand because CURSOR_OFF overwrites it. On the monochrome display
        // it also sets 0x40, which SET_CURSOR_LINES keeps, so the CON call is needed to show the
        // cursor again.
        toolkit::CURSOR_OFF();
        kit::SET_CURSOR_LINES(first, last);
        kit::SET_CURSOR_TYPE(kit::CON);
        EXPECT_FALSE(sim::cursor_hidden());
        EXPECT_EQ(sim::cursor().first_line, first);
        EXPECT_EQ(sim::cursor().last_line, last);
    }
    sim::set_cursor(0, 0, 0x2B, 12);
    kit::SET_CURSOR_TYPE(kit::CON);
    EXPECT_EQ(sim::cursor().first_line, 0x0B);
    EXPECT_EQ(sim::cursor().last_line, 12);
}

}  // namespace
