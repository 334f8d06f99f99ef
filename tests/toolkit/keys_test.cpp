// Key codes from key presses, the repeat after an unknown key, and the tone.
#include "platform/bioskeys.h"
#include "fixture.h"

namespace {

using namespace toolkit;
namespace bk = bios_key;

// The tests feed one simulated key at a time and compare the code the toolkit makes of it.
// ToolkitTest starts the machine afresh for each test with KEY at NULLKEY, which matters because
// an unknown key gives the previous code again.
class Keys : public ToolkitTest {
protected:
    // k starts as a code the unknown-key tests do not expect, so a WHICHKEY that left it unset
    // would fail there. An empty key queue afterwards proves that the key was consumed and cannot
    // leak into the next call.
    static KEYS which(uint16_t key) {
        sim::push_key(key);
        KEYS k = CTRL_PGDN;
        WHICHKEY(k);
        EXPECT_EQ(sim::keys_left(), 0u);
        return k;
    }
};

TEST_F(Keys, EveryKeyOfTheTable) {
    const struct {
        uint16_t key;
        KEYS code;
    } cases[] = {
        {bk::F1, F1}, {bk::F2, F2}, {bk::F5, F5}, {bk::F9, F9}, {bk::F10, F10},
        {bk::SHIFT_F1, SHF1}, {bk::ENTER, CR}, {bk::pair(0x32, 13), CR},  // Ctrl-M
        {bk::TAB, TAB}, {bk::pair(0x17, 9), TAB},                          // Ctrl-I
        {bk::SHIFT_TAB, SHIFTTAB},
        {bk::BACKSPACE, BKSP}, {bk::pair(0x23, 8), BKSP},                  // Ctrl-H
        {bk::UP, UP}, {bk::DOWN, DOWN}, {bk::RIGHT, RIGHT}, {bk::LEFT, LEFT},
        {bk::DEL, DEL}, {bk::INS, INS}, {bk::HOME, HOME}, {bk::END, ENDKEY},
        {bk::ESC, ESC}, {bk::pair(0x1A, 27), ESC},                         // Ctrl-[
        {bk::PGUP, PGUP}, {bk::PGDN, PGDN},
        {bk::CTRL_HOME, CTRL_HOME}, {bk::CTRL_END, CTRL_END},
        {bk::CTRL_PGUP, CTRL_PGUP}, {bk::CTRL_PGDN, CTRL_PGDN},
        {sim::key_for_char('a'), TEXTKEY}, {sim::key_for_char('A'), TEXTKEY},
        {sim::key_for_char('z'), TEXTKEY}, {sim::key_for_char('+'), TEXTKEY},
        {sim::key_for_char(','), TEXTKEY}, {sim::key_for_char('!'), TEXTKEY},
        {sim::key_for_char('/'), TEXTKEY}, {sim::key_for_char(':'), TEXTKEY},
        {sim::key_for_char('-'), NUMBER}, {sim::key_for_char('.'), NUMBER},
        {sim::key_for_char('0'), NUMBER}, {sim::key_for_char('9'), NUMBER},
        {bk::SPACE, SPACE},
        {bk::pair(0, 127), TEXTKEY}, {bk::pair(0, 128), TEXTKEY}, {bk::pair(0, 254), TEXTKEY},
    };
    for (const auto& c : cases) {
        // Without this, an unrecognised key could repeat the code of the row before and pass, as
        // two rows running expect CR.
        KEY = NULLKEY;
        EXPECT_EQ(which(c.key), c.code) << std::hex << c.key;
    }
}

TEST_F(Keys, AnUnknownKeyRepeatsThePreviousCode) {
    const uint16_t unknown[] = {
        bk::pair(0x73, 0),  // Ctrl-Left
        bk::ALT_A,
        bk::pair(0x55, 0),  // Shift-F2
        bk::pair(0, 255),
        bk::pair(0x1E, 1),  // Ctrl-A
        bk::pair(0x1C, 10), // Ctrl-Enter
        bk::pair(0x1B, 29), // Ctrl-]
    };
    // Two different previous keys show that the code is carried over, not fixed. The unknown keys
    // follow one another without a known key between, so the repeated code must outlast them too.
    for (uint16_t previous : {bk::UP, bk::F1}) {
        KEYS code = which(previous);
        for (uint16_t k : unknown) EXPECT_EQ(which(k), code) << std::hex << k;
    }
}

TEST_F(Keys, TheFirstKeyOfARunUnknownGivesNullKey) {
    EXPECT_EQ(which(bk::ALT_X), NULLKEY);
}

TEST_F(Keys, WhichKeyLeavesTheCursorHidden) {
    for (sim::Display d : {sim::Display::colour, sim::Display::mono}) {
        // The round before left the cursor hidden, so each display needs a fresh start for the
        // check before the key to hold.
        start(d);
        EXPECT_FALSE(sim::cursor_hidden());
        which(bk::ENTER);
        EXPECT_TRUE(sim::cursor_hidden());
    }
}

TEST_F(Keys, InkeySetsTheAskedCursorAndReportsTheKey) {
    const struct {
        char begincurs;
        int first, last;
    } cases[] = {{'B', 0, 13}, {'S', 6, 7}, {'O', 0x20, 0}, {'X', 3, 5}};
    for (const auto& c : cases) {
        sim::set_cursor(0, 0, 3, 5);
        sim::push_key(sim::key_for_char('q'));
        // Both outputs start with values the checks reject, so INKEY has to write them.
        bool fk = true;
        char ch = 0;
        INKEY(fk, ch, c.begincurs);
        EXPECT_FALSE(fk);
        EXPECT_EQ(ch, 'Q');
        EXPECT_EQ(sim::cursor().first_line, c.first) << c.begincurs;
        EXPECT_EQ(sim::cursor().last_line, c.last) << c.begincurs;
    }
    // With character 0 the key counts as a function key, and ch then carries the scan code 3Bh
    // instead of a character.
    sim::push_key(bk::pair(0x3B, 0));
    bool fk = false;
    char ch = 1;
    INKEY(fk, ch, ' ');
    EXPECT_TRUE(fk);
    EXPECT_EQ(ch, 0x3B);
    EXPECT_EQ(KEY, F1);
}

TEST_F(Keys, BeepSoundsWaitsAndStops) {
    BEEP(250, 250);
    ASSERT_EQ(sim::tones().size(), 1u);
    EXPECT_EQ(sim::tones()[0].hertz, 250);
    EXPECT_EQ(sim::slept_ms(), 250u);
    BEEP(18, 40);  // too low to sound, but the wait is kept
    EXPECT_EQ(sim::tones().size(), 1u);
    // The simulated wait adds up over calls: 250 + 40 = 290.
    EXPECT_EQ(sim::slept_ms(), 290u);
}

TEST_F(Keys, NegativeBeepValuesAreARangeError) {
    EXPECT_EQ(sim::run([] { BEEP(-1, 10); }), rt::ERR_RANGE_CHECK);
    EXPECT_EQ(sim::run([] { BEEP(100, -1); }), rt::ERR_RANGE_CHECK);
    // The second call had a valid pitch, so an empty list shows that the duration is checked
    // before the tone starts.
    EXPECT_TRUE(sim::tones().empty());
    EXPECT_EQ(sim::run([] { BEEP(0, 0); }), -1);
}

}  // namespace
