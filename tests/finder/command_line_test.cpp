// The command line, the cutoff date, the selection rule and the scanning
// message.
#include "walk_fixture.h"

namespace {

using namespace finder;
using walk_test::FinderTest;

class CommandLine : public FinderTest {
protected:
    // A failed ASSERT_EQ leaves only this helper, so the calling test still goes on to its own
    // checks.
    static void read(const std::vector<std::string>& args) {
        sim::set_args(args);
        ASSERT_EQ(-1, sim::run([] {
            START_MODULES();
            THIS_DIR_ONLY = true;  // as START_UP sets it before reading
            READ_COMMAND_LINE();
        }));
    }
};

// The words of one command line, and the three settings that must come out of them.
struct ArgsCase {
    std::vector<std::string> args;
    int days;
    bool exact;
    bool this_dir_only;
};

TEST_F(CommandLine, ReadsDaysExactAndModeRowForRow) {
    // The length of the first word counts before its value: -999 has four characters and gives 999
    // exact, while -1234 has five and gives 9999 without exact, just as hello does. A short word
    // that is no number leaves 1 day. A minus sign means exact only if the number is below zero,
    // so -0 does not, and $A is read as hexadecimal 10.
    const ArgsCase cases[] = {
        {{}, 1, false, true},
        {{"7"}, 7, false, true},
        {{"-7"}, 7, true, true},
        {{"7", "a"}, 7, false, false},
        {{"-3", "A"}, 3, true, false},
        {{"a"}, 1, false, false},
        {{"a", "14"}, 1, false, false},
        {{"x"}, 1, false, true},
        {{"7x"}, 1, false, true},
        {{"12345"}, 9999, false, true},
        {{"hello"}, 9999, false, true},
        {{"-0"}, 0, false, true},
        {{"+5"}, 5, false, true},
        {{"$A"}, 10, false, true},
        {{"5", "b"}, 5, false, true},
        // the edges around them
        {{"-"}, 1, false, true},
        {{"+"}, 1, false, true},
        {{"0"}, 0, false, true},
        {{"9999"}, 9999, false, true},
        {{"-999"}, 999, true, true},
        {{"-1234"}, 9999, false, true},  // five characters, sign included
        {{"A", "A"}, 1, false, false},
        {{"aa"}, 1, false, true},
        {{"", "a"}, 1, false, false},
        {{"3", "a", "x"}, 3, false, false},  // further words are ignored
    };
    for (const ArgsCase& c : cases) {
        std::string line;
        // Brackets keep an empty word visible in the trace: the words "" and "a" show as [] [a].
        for (const auto& a : c.args) line += "[" + a + "] ";
        SCOPED_TRACE(line);
        read(c.args);
        EXPECT_EQ(DAYS, c.days);
        EXPECT_EQ(EXACT, c.exact);
        EXPECT_EQ(THIS_DIR_ONLY, c.this_dir_only);
    }
}

// The rows cross a month end, a leap day and a year end: 5 March less 7 days is 26 February in
// 1989, and 3 January 2026 less 5 is 29 December 2025. The sign of -7 changes the exact setting
// but not the cutoff.
TEST_F(CommandLine, CutoffIsTodayMinusTheDaysInStyleThree) {
    struct {
        int year, month, day;
        const char* arg;
        const char* cutoff;
    } cases[] = {
        {1989, 3, 5, "7", "26 Feb 89"},
        {1989, 3, 5, "-7", "26 Feb 89"},
        {1992, 3, 1, "1", "29 Feb 92"},
        {1989, 3, 5, "0", "05 Mar 89"},
        {2026, 1, 3, "5", "29 Dec 25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        sim::reset();
        // Clock and argument have to be in place before START_UP runs, as it takes today's date
        // and the number of days from them.
        sim::set_clock(c.year, c.month, c.day);
        sim::set_args({c.arg});
        ASSERT_EQ(-1, sim::run([] {
            START_MODULES();
            START_UP();
        }));
        release_screens();
        // The text is taken by its stored length, so the comparison needs no closing zero and
        // ignores whatever follows in the buffer.
        EXPECT_EQ(std::string(CUTOFF_TEXT.data(), CUTOFF_TEXT.length()), c.cutoff);
        EXPECT_EQ(TODAY_YEAR, c.year);
        EXPECT_EQ(TODAY_MONTH, c.month);
        EXPECT_EQ(TODAY_DAY, c.day);
    }
}

// Counting a file's age in days back from today, the plain rule selects an age below DAYS and the
// exact rule an age equal to it. 27 February is 6 days old and passes for 7; 26 February is 7 days
// old and passes only as exact. A date after today has a negative age, so it passes even for 0
// days but is never exact.
TEST_F(CommandLine, SelectionRuleEdges) {
    struct {
        int days;
        bool exact;
        int year, month, day;
        bool selected;
    } cases[] = {
        // within the last 7 days of 5 March 1989: after the cutoff of 26 February
        {7, false, 1989, 2, 27, true},
        {7, false, 1989, 2, 26, false},
        {7, false, 1989, 3, 5, true},
        {7, false, 1990, 1, 1, true},   // after today
        // exactly 7 days ago: the cutoff day only
        {7, true, 1989, 2, 26, true},
        {7, true, 1989, 2, 27, false},
        {7, true, 1989, 2, 25, false},
        // one day: today only, and a day after today
        {1, false, 1989, 3, 5, true},
        {1, false, 1989, 3, 4, false},
        {1, false, 1989, 3, 6, true},
        {1, true, 1989, 3, 6, false},
        {1, true, 1989, 3, 4, true},
        // no day: only what lies after today
        {0, false, 1989, 3, 5, false},
        {0, false, 1989, 3, 6, true},
        // a date the calendar cannot count is newer than today
        {0, false, 1899, 12, 31, true},
        {3, true, 1899, 12, 31, false},
        {1, true, 89, 3, 4, false},  // the year 89, not 1989
    };
    // SELECTED works from these globals together with DAYS and EXACT, so the rule can be tried
    // without START_UP or the clock.
    TODAY_YEAR = 1989;
    TODAY_MONTH = 3;
    TODAY_DAY = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.days << (c.exact ? " exact " : " within ") << c.year << "-"
                                        << c.month << "-" << c.day);
        DAYS = static_cast<int16_t>(c.days);
        EXACT = c.exact;
        EXPECT_EQ(SELECTED(c.year, c.month, c.day), c.selected);
    }
}

// The singular is used for 1 alone, so 0 takes "days"; -0 is not exact and gets the "within the
// last" wording.
TEST_F(CommandLine, ScanningMessageNamesTheModeAndTheDays) {
    struct {
        std::vector<std::string> args;
        const char* first;
        const char* second;
    } cases[] = {
        {{}, "Scanning this directory for files created", "within the last 1 day ...standby..."},
        {{"-1"}, "Scanning this directory for files created", "EXACTLY 1 day ago ...standby..."},
        {{"0"}, "Scanning this directory for files created", "within the last 0 days ...standby..."},
        {{"-0"}, "Scanning this directory for files created", "within the last 0 days ...standby..."},
        {{"-7", "a"}, "Scanning all directories for files created", "EXACTLY 7 days ago ...standby..."},
        {{"9999", "A"}, "Scanning all directories for files created", "within the last 9999 days ...standby..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        sim::reset();
        sim::set_args(c.args);
        ASSERT_EQ(-1, sim::run([] {
            START_MODULES();
            THIS_DIR_ONLY = true;
            READ_COMMAND_LINE();
            // START_UP is not run here, so the window is set by hand. It is 43 columns wide, and
            // the longest line, the first one for all directories, has 42 characters and does not
            // wrap.
            con::window(19, 7, 61, 22);
            SCANNING_MESSAGE();
        }));
        // Padding to the full width of the window also checks that nothing stands after the
        // message.
        EXPECT_EQ(sim::text(19, 7, 43), pad(c.first, 43));
        EXPECT_EQ(sim::text(19, 8, 43), pad(c.second, 43));
        // each line ends with a line break: the cursor waits on the next row
        EXPECT_EQ(sim::cursor().row, 8);
        // The cursor is counted from 0 while text() counts from 1: row 8 and column 18 are screen
        // row 9 and column 19, the window's left edge.
        EXPECT_EQ(sim::cursor().col, 18);
    }
}

}  // namespace
