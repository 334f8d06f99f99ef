// Code page 437: the glyph table, and host names turned into its bytes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/pc.h"
#include "platform/posix/codepage.h"

namespace {

std::string display(const std::string& text, unsigned cap = 64) {
    char out[64];
    unsigned n = pc::to_display(text.data(), static_cast<unsigned>(text.size()), out, cap);
    return std::string(out, n);
}

TEST(CodePage, GlyphsOfTheControlRangeAndAbove) {
    struct Case {
        uint8_t c;
        uint32_t glyph;
    } cases[] = {
        {0x00, 0x0020}, {0x01, 0x263A}, {0x04, 0x2666}, {0x11, 0x25C4}, {0x18, 0x2191}, {0x19, 0x2193},
        {0x1A, 0x2192}, {0x1B, 0x2190}, {0x41, 0x0041}, {0x7F, 0x2302}, {0x80, 0x00C7}, {0x82, 0x00E9},
        {0xB3, 0x2502}, {0xC9, 0x2554}, {0xDB, 0x2588}, {0xE1, 0x00DF}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
    };
    for (const auto& c : cases) EXPECT_EQ(pc::cp437_glyph(c.c), c.glyph) << std::hex << int(c.c);

    char buf[4];
    EXPECT_EQ(pc::cp437_to_utf8(0x01, buf), 3u);
    EXPECT_EQ(std::string(buf, 3), "\xE2\x98\xBA");
    EXPECT_EQ(pc::cp437_to_utf8(0x82, buf), 2u);
    EXPECT_EQ(std::string(buf, 2), "\xC3\xA9");
    EXPECT_EQ(pc::cp437_to_utf8(0x00, buf), 1u);
    EXPECT_EQ(buf[0], ' ');
}

// Every byte's glyph is distinct (00h and 20h both show a blank) and comes
// back as that byte, except the console's control bytes, which become "?".
TEST(CodePage, EveryGlyphRoundTrips) {
    std::set<uint32_t> seen;
    for (unsigned b = 1; b < 256; ++b) {
        EXPECT_TRUE(seen.insert(pc::cp437_glyph(static_cast<uint8_t>(b))).second) << std::hex << b;
        char utf8[4];
        unsigned n = pc::cp437_to_utf8(static_cast<uint8_t>(b), utf8);
        bool control = b == 0x07 || b == 0x08 || b == 0x0A || b == 0x0D;
        EXPECT_EQ(display(std::string(utf8, n)), control ? "?" : std::string(1, static_cast<char>(b)))
            << std::hex << b;
    }
}

TEST(CodePage, ToDisplay) {
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"README.TXT", "README.TXT"},
        {"caf\xC3\xA9", "caf\x82"},                 // é
        {"\xE2\x98\xBA", "\x01"},                   // ☺
        {"a\nb\rc", "a?b?c"},                        // never a line feed or return
        {"\t\x01\x7F", "???"},                       // C0 controls and DEL
        {"\xE2\x80\xA2\xE2\x97\x99\xE2\x99\xAA", "???"},  // •, ◙, ♪ would be 07h, 0Ah, 0Dh
        {"\xE2\x82\xAC", "?"},                       // € is not in the code page
        {"\xF0\x9F\x98\x80!", "?!"},                 // nor is an emoji
        {"\xFF" "a", "?a"},                          // not UTF-8
        {"\xC3", "?"},                               // cut short at the end
        {"\xE2\x98x", "?x"},                         // cut short before a letter
        {"\xC0\xAF", "??"},                          // overlong
        {"\xED\xA0\x80", "???"},                     // a surrogate
        {"\xF4\x90\x80\x80", "????"},                // past U+10FFFF
        {"\xC2\xA0\xE2\x95\x94", "\xFF\xC9"},        // no-break space, ╔
    };
    for (const auto& c : cases) EXPECT_EQ(display(c.text), c.shown) << c.text;
    EXPECT_EQ(display("abcdef", 3), "abc");
    EXPECT_EQ(display("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\x82\x82");
}

// Names are taken eight bytes at a time while they are plain: a byte that
// is not, wherever it stands in a long name, and a cap anywhere.
TEST(CodePage, ToDisplayAtEveryPosition) {
    struct Odd {
        const char* text;
        const char* shown;
    } odds[] = {{"\x1F", "?"}, {"\x7F", "?"}, {"\x01", "?"}, {" ", " "}, {"~", "~"}, {"\xC3\xA9", "\x82"}, {"\xFF", "?"}};
    for (const auto& odd : odds)
        for (unsigned at = 0; at <= 20; ++at) {
            std::string text = std::string(at, 'a') + odd.text + std::string(20 - at, 'b');
            std::string shown = std::string(at, 'a') + odd.shown + std::string(20 - at, 'b');
            EXPECT_EQ(display(text), shown) << at << " " << odd.shown;
        }
    const std::string name = "abcdefghijklmnopqrstuvwxyz";
    for (unsigned cap = 0; cap <= name.size(); ++cap) EXPECT_EQ(display(name, cap), name.substr(0, cap)) << cap;
}

}  // namespace
