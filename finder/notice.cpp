// The start-up notice: the "User Supported Software" background, the title,
// a box that grows out of the middle of the screen, the notice text, the
// author's address and the scanning message.  The walk then writes its
// progress into the notice's text area.
#include "finder/finder.h"
#include "platform/console.h"
#include "platform/pc.h"

namespace finder {

const char PROGRAM_TITLE[] = "VORNAX 1.1";
const char AUTHOR_NAME[] = "Vornax Works";

namespace {

const char PATTERN[] =
    "User Supported Software ! User Supported Software ! User Supported Software ! "
    "User Supported Software";
constexpr unsigned PATTERN_LENGTH = sizeof(PATTERN) - 1;  // 101
static_assert(PATTERN_LENGTH == 101, "the background pattern is 101 characters");

const char* const REQUEST_LINES[] = {
    "This program is user-supported software.",
    "If you use it and find it worth keeping,",
    "please send a contribution of",
};
const char AMOUNT_LINE[] = "            $$$ ANY AMOUNT $$$";
const char* const THANKS_LINES[] = {
    "to the address below. Your support keeps",
    "new versions coming. Thank you!",
};
const char* const CONTACT_LINES[] = {
    "              Vornax Works",
    "              12 Quarry Lane",
    "              Eastbrook 40712",
};

struct GrowStep {
    int x1, y1, x2, y2;
    uint32_t wait_ms;
};
const GrowStep GROW_STEPS[] = {
    {35, 13, 40, 17, 90},
    {30, 11, 45, 19, 40},
    {20, 7, 60, 21, 50},
};

void write_lines(const char* const* lines, unsigned count) {
    for (unsigned i = 0; i < count; ++i) con::writeln(lines[i]);
}

}  // namespace

void DRAW_NOTICE() {
    // Each row shows the pattern one character further on than the row above.
    if (!MONO_SCREEN) con::textcolor(SUPPORTED_FG);
    for (unsigned row = 1; row <= 24; ++row) {
        unsigned n = PATTERN_LENGTH - (row - 1);
        if (n > 79) n = 79;
        con::write(PATTERN + row - 1, n);
        con::writeln();
    }
    if (!MONO_SCREEN) con::textcolor(toolkit::LIGHTFORE);

    toolkit::REVERSE_AT(34, 3, " VORNAX 1.1 ");

    for (const GrowStep& s : GROW_STEPS) {
        con::window(s.x1, s.y1, s.x2, s.y2);
        con::clrscr();
        con::window(1, 1, 80, 25);
        toolkit::BOXS(s.x1, s.y1, s.x2, s.y2);
        con::delay(s.wait_ms);
        toolkit::BOXB(s.x1, s.y1, s.x2, s.y2);
    }

    toolkit::BOXS(15, 5, 65, 23);
    con::window(16, 6, 64, 22);
    con::clrscr();
    con::window(19, 7, 61, 22);  // the text area

    write_lines(REQUEST_LINES, 3);
    con::textcolor((MONO_SCREEN ? toolkit::FOREGROUND : AMOUNT_FG) + 128);
    con::writeln(AMOUNT_LINE);
    con::textcolor(toolkit::LIGHTFORE);
    write_lines(THANKS_LINES, 2);
    con::textcolor(toolkit::TC2);
    write_lines(CONTACT_LINES, 3);
    con::writeln();
    con::textcolor(toolkit::LIGHTFORE);
    SCANNING_MESSAGE();
    // The notice goes to the screen whole now, before the walk: the walk's
    // own sends come at most 30 times a second, and a short walk is over
    // (its progress marks scrolled the text away, or the list replaced it)
    // before the first of them.
    pc::machine_flush();
}

}  // namespace finder
