// The text left on the normal screen when a program ends.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "platform/pc.h"
#include "platform/host/screen_echo.h"

namespace {

// The echo function returns the number of bytes it stored, and the string is built from that
// count, so the buffer needs no terminating zero.
std::string screen_text(const uint8_t* video) {
    char text[host::SCREEN_TEXT_MAX];
    return std::string(text, host::screen_text(video, text));
}

// A blank 80-column text screen: each cell is a character byte followed by its attribute byte.
struct Screen {
    uint8_t video[pc::SCREEN_BYTES];
    Screen() {
        for (unsigned i = 0; i < pc::SCREEN_BYTES; i += 2) {
            video[i] = ' ';
            video[i + 1] = 0x1B;
        }
    }
    // Stops at a zero byte, so a 00h cell has to be stored directly.
    void put(int row, int col, const char* text) {
        for (size_t i = 0; i < strlen(text); ++i) video[(row * 80 + col + i) * 2] = static_cast<uint8_t>(text[i]);
    }
};

TEST(ScreenEcho, BlankScreenGivesNothing) {
    Screen s;
    EXPECT_EQ(screen_text(s.video), "");
    s.put(10, 5, "\0");
    s.video[(10 * 80 + 5) * 2] = 0;  // 00h shows as a blank
    EXPECT_EQ(screen_text(s.video), "");
}

TEST(ScreenEcho, RowsWithoutTrailingBlanksOrTrailingBlankRows) {
    Screen s;
    s.put(0, 0, "illegal colorset");
    s.put(2, 3, "\xC9\xCD\xBB  x");
    s.video[(2 * 80 + 4) * 2] = 0;
    EXPECT_EQ(screen_text(s.video), "illegal colorset\n\n   \xE2\x95\x94 \xE2\x95\x97  x\n");
}

TEST(ScreenEcho, FullLastRow) {
    Screen s;
    for (int col = 0; col < 80; ++col) s.video[(24 * 80 + col) * 2] = 'a' + col % 26;
    std::string text = screen_text(s.video);
    // 24 blank rows give a line feed each, then 80 characters and their own: 105 bytes.
    ASSERT_EQ(text.size(), 24u + 81u);
    EXPECT_EQ(text.substr(24, 3), "abc");
    EXPECT_EQ(text.back(), '\n');
}

}  // namespace
