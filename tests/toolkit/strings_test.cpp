// Upper-casing in place.
#include "fixture.h"

namespace {

// Upper-cases strings in place and compares the bytes, including the characters just outside both
// letter ranges.
TEST(UpString, OnlyAsciiLettersChange) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"a:\\work", "A:\\WORK"},
        {"azAZ09 -.{}`@[", "AZAZ09 -.{}`@["},
        {"\x81\x82\x84\xA4 caf\x82", "\x81\x82\x84\xA4 CAF\x82"},  // accented letters stay
    };
    for (const auto& c : cases) {
        MaxString s;
        s.assign(c.in);
        toolkit::UP_STRING(s);
        EXPECT_EQ(std::string(s.data(), s.length()), c.out);
    }
}

// Cutting to 3 shortens the length but leaves the old characters stored, so all eight can be read
// to show that d to h stay untouched.
TEST(UpString, KeepsTheLengthAndWhatLiesPastIt) {
    PString<8> s;
    s.assign("abcdefgh");
    s.cut(3);
    toolkit::UP_STRING(s);
    EXPECT_EQ(s.length(), 3u);
    EXPECT_EQ(std::string(s.data(), 8), "ABCdefgh");
}

}  // namespace
