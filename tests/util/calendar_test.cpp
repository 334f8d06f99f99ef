// Day numbers, dates back from day numbers, differences and date texts.
#include <gtest/gtest.h>

#include <string>

#include "util/calendar.h"

namespace {

// Checks the calendar functions against tables of known dates and by a round trip over the whole
// range. Dates become day numbers counted from 1 March 1900, which is day 0; differences are taken
// between such days, and DAY_TO_DATE turns a number back into a date and weekday. Invalid input is
// reported through -1, zeros or an empty text, depending on the function.
struct DayCase {
    uint16_t year, month, day;
    int32_t number;
};

// Day 306 is 1 January 1901, the ten months from March to December after day 0. Years below 100
// have 1900 added, so 89 means 1989, while 100 is taken as it stands and lies before day 0.
TEST(DayNumber, KnownDatesAndInvalidOnes) {
    const DayCase cases[] = {
        {1900, 3, 1, 0},      {1901, 1, 1, 306},    {1980, 1, 1, 29160},
        {1989, 3, 5, 32511},  {2000, 1, 1, 36465},  {2099, 12, 31, 72989},
        {89, 3, 5, 32511},    {0, 3, 1, 0},          // two-digit years are 19xx
        {1988, 2, 29, 32141}, {2100, 2, 29, 73049},  // every fourth year leaps
        {1900, 2, 28, -1},    {1900, 2, 29, -1},    {1900, 1, 1, -1},
        {1899, 12, 31, -1},   {100, 3, 1, -1},      {1989, 2, 29, -1},
        {1989, 4, 31, -1},    {1989, 13, 1, -1},    {1989, 0, 1, -1},
        {1989, 3, 0, -1},     {1989, 1, 32, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(util::DAY_NUMBER(c.year, c.month, c.day), c.number)
            << c.year << "-" << c.month << "-" << c.day;
}

// The weekday counts from Sunday as 0; an out-of-range number expects zeros in all four results.
struct DateCase {
    int32_t n;
    uint16_t year, month, day, weekday;
};

TEST(DayToDate, KnownDaysAndOutOfRange) {
    const DateCase cases[] = {
        {0, 1900, 3, 1, 4},      {72989, 2099, 12, 31, 4}, {65536, 2079, 8, 5, 6},
        {33602, 1992, 2, 29, 6}, {306, 1901, 1, 1, 2},     {32511, 1989, 3, 5, 0},
        {-1, 0, 0, 0, 0},        {72990, 0, 0, 0, 0},      {-100000, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting from 9 proves that the zeros for an out-of-range number are written by the
        // call.
        uint16_t y = 9, m = 9, d = 9, w = 9;
        util::DAY_TO_DATE(c.n, y, m, d, w);
        EXPECT_EQ(y, c.year) << c.n;
        EXPECT_EQ(m, c.month) << c.n;
        EXPECT_EQ(d, c.day) << c.n;
        EXPECT_EQ(w, c.weekday) << c.n;
    }
}

// Day 0 was a Thursday, weekday 4, which gives the formula (n + 4) % 7; for 32511 it yields 0, a
// Sunday. The assertions stop at the first wrong day instead of reporting thousands.
TEST(DayToDate, RoundTripsEveryDayOfTheRange) {
    for (int32_t n = 0; n <= 72989; ++n) {
        uint16_t y, m, d, w;
        util::DAY_TO_DATE(n, y, m, d, w);
        ASSERT_EQ(util::DAY_NUMBER(y, m, d), n) << y << "-" << m << "-" << d;
        ASSERT_EQ(w, (n + 4) % 7);
    }
}

// The result is the second date minus the first, so it is negative when they are reversed. An
// invalid date also gives -1, so that value alone does not tell it from a second date one day
// earlier.
TEST(DaysBetween, DifferencesAndInvalidDates) {
    EXPECT_EQ(util::DAYS_BETWEEN(1989, 2, 28, 1989, 3, 1), 1);
    EXPECT_EQ(util::DAYS_BETWEEN(1988, 2, 28, 1988, 3, 1), 2);
    EXPECT_EQ(util::DAYS_BETWEEN(1989, 3, 5, 1989, 3, 5), 0);
    EXPECT_EQ(util::DAYS_BETWEEN(1989, 3, 6, 1989, 3, 5), -1);
    EXPECT_EQ(util::DAYS_BETWEEN(1989, 3, 15, 1989, 3, 5), -10);
    EXPECT_EQ(util::DAYS_BETWEEN(1989, 2, 30, 1989, 3, 5), -1);
    EXPECT_EQ(util::DAYS_BETWEEN(1989, 3, 5, 1989, 2, 30), -1);
    EXPECT_EQ(util::DAYS_BETWEEN(1900, 3, 1, 2099, 12, 31), 72989);
}

struct TextCase {
    uint16_t year, month, day, style;
    const char* text;
};

// Styles 0 to 3 pad the day to two digits, giving 05, while style 4 writes 5. A style above 4
// gives an empty text, as an invalid date does.
TEST(DateText, StylesAndInvalidDates) {
    const TextCase cases[] = {
        {1989, 3, 5, 0, "03/05/89"},   {1989, 3, 5, 1, "05-03-89"},
        {1989, 3, 5, 2, "03/05/1989"}, {1989, 3, 5, 3, "05 Mar 89"},
        {1989, 3, 5, 4, "March 5, 1989"},
        {89, 12, 25, 3, "25 Dec 89"},
        {2000, 1, 1, 0, "01/01/00"},   {2000, 1, 1, 2, "01/01/2000"},
        {2000, 1, 1, 4, "January 1, 2000"},
        {1989, 9, 30, 4, "September 30, 1989"}, {1989, 9, 30, 3, "30 Sep 89"},
        {1988, 2, 29, 3, "29 Feb 88"},
        {1900, 2, 29, 0, "02/29/00"},  // no year test here, unlike the day number
        {1989, 2, 29, 0, ""},          {1989, 2, 29, 3, ""},
        {1989, 2, 29, 4, ""},
        {1989, 4, 31, 0, ""},          {1989, 0, 1, 0, ""},
        {1989, 13, 1, 0, ""},          {1989, 3, 0, 0, ""},
        {1989, 3, 5, 5, ""},           {1989, 3, 5, 65535, ""},
    };
    for (const auto& c : cases) {
        MaxString s = util::DATE_TEXT(c.year, c.month, c.day, c.style);
        EXPECT_EQ(std::string(s.data(), s.length()), c.text)
            << c.year << "-" << c.month << "-" << c.day << " style " << c.style;
    }
}

}  // namespace
