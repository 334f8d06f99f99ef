// The date and time lines.
#include "fixture.h"

namespace {

using namespace toolkit;

// Sets the simulated clock, draws the date or time line through the toolkit, then reads screen
// cells, attributes and cursor back. The tests start from the fixture's fresh colour display,
// where the clock stands at 5 March 1989.
class DateTime : public ToolkitTest {};

TEST_F(DateTime, DateLineHasTwoDigitFields) {
    const struct {
        int year, month, day;
        const char* line;
    } cases[] = {
        {1989, 3, 7, "DATE: 89/03/07"},
        {2005, 1, 15, "DATE: 05/01/15"},
        {2000, 12, 31, "DATE: 00/12/31"},
        {1999, 10, 1, "DATE: 99/10/01"},
    };
    for (const auto& c : cases) {
        sim::set_clock(c.year, c.month, c.day);
        SHOW_DATE(64, 1);
        EXPECT_EQ(sim::text(64, 1, 14), c.line);
        // The 14 characters fill columns 64 to 77; these are the three cells left in the row.
        EXPECT_EQ(sim::text(78, 1, 3), "   ");
        EXPECT_EQ(con::wherex(), 1);  // the line end
        EXPECT_EQ(con::wherey(), 2);
    }
}

// Hours from 13 lose 12, so 13:30 gives 1:30, and 12 itself counts as PM, but midnight stays 0:30.
// Left padding keeps AM and PM in the same columns.
TEST_F(DateTime, TimeLineOnTwelveHours) {
    const struct {
        int hour, minute;
        const char* line;
    } cases[] = {
        {9, 5, "       9:05 AM"},  {13, 30, "       1:30 PM"}, {12, 10, "      12:10 PM"},
        {0, 30, "       0:30 AM"}, {11, 59, "      11:59 AM"}, {23, 0, "      11:00 PM"},
        {10, 0, "      10:00 AM"},
    };
    for (const auto& c : cases) {
        sim::set_clock(1989, 3, 5, c.hour, c.minute, 42);
        SHOW_TIME(64, 2);
        EXPECT_EQ(sim::text(64, 2, 14), c.line) << c.hour << ":" << c.minute;
        EXPECT_EQ(con::wherey(), 3);
    }
}

TEST_F(DateTime, LinesTakeTheCurrentColours) {
    con::textcolor(14);
    con::textbackground(1);
    SHOW_DATE(64, 1);
    SHOW_TIME(64, 2);
    EXPECT_EQ(sim::attr(64, 1), attr_of(14, 1));
    EXPECT_EQ(sim::attr(77, 2), attr_of(14, 1));
}

// Window row 3 is screen row 12, so the line end scrolls the text up to row 11 while wherey stays
// 3.
TEST_F(DateTime, LineEndOnTheLastRowScrollsTheWindow) {
    con::window(1, 10, 80, 12);
    SHOW_DATE(64, 3);
    EXPECT_EQ(sim::text(64, 11, 14), "DATE: 89/03/05");
    EXPECT_EQ(sim::row_text(12), std::string(80, ' '));
    EXPECT_EQ(con::wherey(), 3);
}

TEST_F(DateTime, PositionOutsideAByteIsARangeError) {
    EXPECT_EQ(sim::run([] { SHOW_DATE(256, 1); }), rt::ERR_RANGE_CHECK);
    EXPECT_EQ(sim::run([] { SHOW_TIME(1, -1); }), rt::ERR_RANGE_CHECK);
    EXPECT_EQ(sim::run([] { SHOW_TIME(0, 200); }), -1);  // ignored placement
}

}  // namespace
