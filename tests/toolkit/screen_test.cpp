// Start-up defaults, screen save and restore, and the fixed cursor shapes.
#include <string.h>

#include "fixture.h"

namespace {

using sim::Display;
using namespace toolkit;

// Each test begins on the colour display that the base class starts; those that need monochrome
// call start again, which resets the simulator and its counts.
class Screen : public ToolkitTest {
protected:
    // A screen on which every cell differs in character or attribute.
    static std::vector<uint8_t> pattern(int seed) {
        std::vector<uint8_t> v(4000);
        // The term i / 256 shifts each further run of 256 bytes by one: byte 0 holds seed and byte
        // 256 holds seed + 1. Data copied from 256 bytes too far on would therefore show.
        for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 7 + seed + i / 256);
        return v;
    }
};

TEST_F(Screen, StartUpSetsDefaultsByDisplayAndFillsTheLineStrings) {
    EXPECT_FALSE(MONO);
    EXPECT_EQ(LIGHTFORE, 11);
    EXPECT_EQ(BACKGROUND, 1);
    EXPECT_EQ(FOREGROUND, 15);
    EXPECT_EQ(TC2, 14);
    start(Display::mono);
    EXPECT_TRUE(MONO);
    EXPECT_EQ(LIGHTFORE, 7);
    EXPECT_EQ(BACKGROUND, 0);
    EXPECT_EQ(FOREGROUND, 15);
    EXPECT_EQ(TC2, 15);

    // The lengths are asserted first because the comparisons below read 80 characters whatever the
    // length is.
    ASSERT_EQ(BLINE.length(), 80u);
    ASSERT_EQ(BLINE2.length(), 80u);
    ASSERT_EQ(BLINE4.length(), 80u);
    EXPECT_EQ(std::string(BLINE.data(), 80), repeat('\xC4', 80));
    EXPECT_EQ(std::string(BLINE2.data(), 80), repeat('\xCD', 80));
    EXPECT_EQ(std::string(BLINE4.data(), 80), repeat(' ', 80));
}

TEST_F(Screen, GetAdapterAsksTheKitEveryTime) {
    bool mono = true;
    GET_ADAPTER(mono);
    EXPECT_FALSE(mono);
    // Only the kit's variable changes here, with no new toolkit start, so a remembered answer
    // would still say colour.
    display_kit::CURDEVICE = display_kit::MONO;
    GET_ADAPTER(mono);
    EXPECT_TRUE(mono);
}

TEST_F(Screen, SaveAndRestoreRoundTripOnBothDisplays) {
    for (Display d : {Display::colour, Display::mono}) {
        start(d);
        // The seeds differ by display, so an image left from the first round cannot pass in the
        // second.
        const std::vector<uint8_t> before = pattern(d == Display::mono ? 3 : 5);
        sim::load_screen(before);
        FBT image;
        SAVE_SCREEN(image);
        std::vector<uint8_t> saved(4000);
        // Reading the stored block directly checks the save by itself; otherwise a save and a
        // restore with matching mistakes could cancel out.
        pc::store_read(image.block, 0, saved.data(), 4000);
        EXPECT_EQ(saved, before);
        // Another pattern covers the screen, so the final comparison passes only if RESTORE_SCREEN
        // really writes the cells back.
        sim::load_screen(pattern(99));
        RESTORE_SCREEN(image);
        EXPECT_EQ(sim::snapshot(), before);
    }
}

TEST_F(Screen, ColourCopiesWaitForEightRetracesWithInterruptsOffPerBlock) {
    FBT image;
    SAVE_SCREEN(image);
    EXPECT_EQ(sim::vertical_retraces(), 8u);
    EXPECT_EQ(sim::interrupt_disables(), 8u);
    EXPECT_TRUE(sim::interrupts_enabled());
    // Clearing the counts lets the restore be checked for its own 8 waits; without it the total
    // would be 16.
    sim::clear_counts();
    RESTORE_SCREEN(image);
    EXPECT_EQ(sim::vertical_retraces(), 8u);
    EXPECT_EQ(sim::interrupt_disables(), 8u);
    EXPECT_TRUE(sim::interrupts_enabled());
}

TEST_F(Screen, MonochromeCopiesDoNotWait) {
    start(Display::mono);
    FBT image;
    SAVE_SCREEN(image);
    RESTORE_SCREEN(image);
    EXPECT_EQ(sim::vertical_retraces(), 0u);
    EXPECT_EQ(sim::interrupt_disables(), 0u);
}

// The copies follow the kit's device; the cursor shapes follow the port word.
TEST_F(Screen, CopiesAndCursorShapesTestTheDisplayIndependently) {
    start(Display::mono);  // port word 3B4h
    display_kit::CURDEVICE = display_kit::COLOR;
    FBT image;
    SAVE_SCREEN(image);
    EXPECT_EQ(sim::vertical_retraces(), 8u);
    CURSOR_SMALL();
    EXPECT_EQ(sim::cursor().first_line, 11);

    start(Display::colour);  // port word 3D4h
    display_kit::CURDEVICE = display_kit::MONO;
    SAVE_SCREEN(image);
    EXPECT_EQ(sim::vertical_retraces(), 0u);
    CURSOR_SMALL();
    EXPECT_EQ(sim::cursor().first_line, 6);
}

TEST_F(Screen, CursorShapesOnBothControllers) {
    struct Case {
        Display display;
        void (*shape)();
        int first, last;
        bool hidden;
    } cases[] = {
        {Display::colour, CURSOR_BIG, 0, 13, false},
        {Display::colour, CURSOR_SMALL, 6, 7, false},
        {Display::colour, CURSOR_OFF, 0x20, 0, true},  // bit 5: hidden on every adapter
        {Display::mono, CURSOR_BIG, 0, 13, false},
        {Display::mono, CURSOR_SMALL, 11, 12, false},
        {Display::mono, CURSOR_OFF, 0x20, 0, true},
    };
    for (const auto& c : cases) {
        start(c.display);
        c.shape();
        EXPECT_EQ(sim::cursor().first_line, c.first);
        EXPECT_EQ(sim::cursor().last_line, c.last);
        EXPECT_EQ(sim::cursor_hidden(), c.hidden);
    }
}

}  // namespace
