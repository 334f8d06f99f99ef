// Reading the colour block: the digits as built, pairs that are no colour
// number, and which display reads it at all.
#include "walk_fixture.h"

namespace {

using namespace finder;
using walk_test::FinderTest;

class Colors : public FinderTest {};

// A block as the executable holds it, with the fourteen digits given.
struct Block {
    uint8_t bytes[25];
    explicit Block(const char* digits, const char* closing = "MARKB") {
        bytes[0] = 24;
        memcpy(bytes + 1, "MARKA", 5);
        memcpy(bytes + 6, digits, 14);
        memcpy(bytes + 20, closing, 5);
    }
};

TEST_F(Colors, ColourBlockAsBuilt) {
    EXPECT_EQ(COLOR_BLOCK[0], 24);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(const_cast<const uint8_t*>(COLOR_BLOCK)) + 1, 24),
              "MARKA11030114040014MARKB");
    ASSERT_EQ(-1, sim::run([] {
        START_MODULES();
        START_UP();
    }));
    EXPECT_EQ(MAIN_FG, 11);
    EXPECT_EQ(HELPLINE_BG, 3);
    EXPECT_EQ(MAIN_BG, 1);
    EXPECT_EQ(HELP_FG, 14);
    EXPECT_EQ(HELP_BG, 4);
    EXPECT_EQ(SUPPORTED_FG, 0);
    EXPECT_EQ(AMOUNT_FG, 14);
}

TEST_F(Colors, ParsesEachPairOrRefusesTheBlock) {
    struct {
        const char* digits;
        const char* closing;
        bool legal;
        uint8_t colors[7];
    } cases[] = {
        {"11030114040014", "MARKB", true, {11, 3, 1, 14, 4, 0, 14}},
        {"11030114040014", "XXXXX", true, {11, 3, 1, 14, 4, 0, 14}},  // markers are not examined
        {"99000000000000", "MARKB", true, {99, 0, 0, 0, 0, 0, 0}},   // 16 and more pass as they are
        {" 7 0 1 9 4 0 9", "MARKB", true, {7, 0, 1, 9, 4, 0, 9}},   // a blank before a digit
        {"11030 14040014", "MARKB", false, {}},                     // a digit before a blank
        {"1103014x040014", "MARKB", false, {}},                     // a digit and a letter
        {"110301-4040014", "MARKB", false, {}},                     // a minus sign
        {"1103010-040014", "MARKB", false, {}},                     // a lone minus
        {"+7030114040014", "MARKB", true, {7, 3, 1, 14, 4, 0, 14}}, // a plus sign is accepted
        {"1103011404-014", "MARKB", true, {11, 3, 1, 14, 4, 0, 14}}, // "-0" reads as 0, a colour number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        Block b(c.digits, c.closing);
        uint8_t got[7] = {};
        ASSERT_EQ(PARSE_COLORS(b.bytes, got), c.legal);
        if (c.legal) {
            for (int k = 0; k < 7; ++k) EXPECT_EQ(got[k], c.colors[k]) << k;
        }
    }
}

TEST_F(Colors, IllegalColorsetEndsTheRunOnColourOnly) {
    static Block bad("1103014x040014");
    COLOR_SOURCE = bad.bytes;

    // Colour: the line at the cursor on the uncleared screen, status 1.
    sim::load_screen(std::vector<uint8_t>(4000, 0x07));
    sim::set_cursor(3, 0, 6, 7);
    EXPECT_EQ(1, sim::run([] { MAIN(); }));
    release_screens();
    EXPECT_EQ(sim::text(1, 4, 17), "illegal colorset\x07");
    EXPECT_EQ(sim::text(1, 3, 3), "\x07\x07\x07");  // nothing else was drawn
    EXPECT_EQ(sim::text(1, 5, 3), "\x07\x07\x07");
    EXPECT_EQ(sim::cursor().row, 4);

    // Monochrome: the block is not looked at; the notice is drawn.
    sim::reset();
    sim::set_display(sim::Display::mono);
    ASSERT_EQ(-1, sim::run([] {
        START_MODULES();
        START_UP();
    }));
    EXPECT_EQ(sim::text(34, 3, 12), " VORNAX 1.1 ");
    EXPECT_EQ(toolkit::LIGHTFORE, 7);
    EXPECT_EQ(toolkit::BACKGROUND, 0);
    EXPECT_EQ(toolkit::FOREGROUND, 15);
}

}  // namespace
