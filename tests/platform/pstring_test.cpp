// Bounded strings cut on assignment and append; slots keep their layout.
#include <gtest/gtest.h>

#include "platform/pstring.h"

namespace {

// Text too long for a PString is cut without an error, and the comparison and number helpers work
// on the same bytes and lengths.
TEST(BoundedString, AssignmentAndAppendCutAtTheMaximum) {
    PString<5> s;
    s.assign("abcdefgh");
    EXPECT_TRUE(s.equals("abcde"));
    s.assign("ab");
    s.append("cdefg");
    EXPECT_TRUE(s.equals("abcde"));
    s.assign("ab");
    s.append_fill(' ', 60);
    EXPECT_TRUE(s.equals("ab   "));
    EXPECT_EQ(s.at(1), 'a');
    EXPECT_EQ(s.at(6), '\0');
    PString<58> wide;
    wide.assign(std::string(70, 'y').c_str());
    PString<25> narrow;
    narrow.assign(wide);
    EXPECT_EQ(narrow.length(), 25u);
    PathText p;
    p.assign(std::string(5000, 'p').c_str());
    EXPECT_EQ(p.length(), pc::PATH_MAX_CHARS);
}

TEST(BoundedString, FileListSlotsAreFiftyNineBytes) {
    // One byte beyond the 58 characters and no padding after it, so neighbours in an array lie 59
    // bytes apart.
    EXPECT_EQ(sizeof(PString<58>), 59u);
    PString<58> slots[2];
    EXPECT_EQ(reinterpret_cast<char*>(&slots[1]) - reinterpret_cast<char*>(&slots[0]), 59);
}

TEST(BoundedString, ComparisonIsByUnsignedBytesShorterFirst) {
    EXPECT_LT(compare_text("abc", 3, "abd", 3), 0);
    EXPECT_LT(compare_text("ab", 2, "abc", 3), 0);
    EXPECT_EQ(compare_text("ab", 2, "ab", 2), 0);
    // 80h is above z (7Ah) as an unsigned byte; as a signed char it would be -128 and sort first.
    EXPECT_GT(compare_text("\x80", 1, "z", 1), 0);
    MaxString s;
    s.clear();
    append_two_digits(s, 5);
    s.append('/');
    append_two_digits(s, 26);
    s.append('/');
    append_decimal(s, -42);
    EXPECT_TRUE(s.equals("05/26/-42"));
}

}  // namespace
