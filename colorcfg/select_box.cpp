// One colour selection: a small frame moved over the grid with the arrow
// keys, the sample window beside it, F2 preview, F1 help, Enter to choose,
// Esc to leave the program.
#include "colorcfg/colorcfg.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "toolkit/toolkit.h"

namespace colorcfg {

namespace {

// The pinned axis keeps its value, whatever the keys did to it.
void apply_pin(uint8_t pin, int16_t& foreground, int16_t& background) {
    if (pin < PIN_FOREGROUND) {
        background = pin;
    } else if (pin == PIN_FOREGROUND) {
        foreground = HINT_FORCED_BG;
    }
}

// The 3-by-3 frame around the grid cell of foreground f, background b; it
// lies in the blank columns and rows between the cells.
void frame_corners(int f, int b, int& ulcol, int& ulrow, int& lrcol, int& lrrow) {
    ulcol = 3 * f + 2;
    ulrow = 2 * b + 5;
    lrcol = 3 * f + 4;
    lrrow = 2 * b + 7;
}

}  // namespace

void DO_BOX(MaxString& result, const MaxString& title, uint8_t pin) {
    MaxString heading;
    heading.assign(title);

    // Wipe the previous selection's title, then write this one.
    con::textcolor(15);
    con::textbackground(0);
    MaxString blanks;
    blanks.clear();
    blanks.append_fill(' ', 52);
    toolkit::TITLE(blanks, 2);
    if (!MONO) {
        con::textcolor(4);
        con::textbackground(14);  // shows as 6, brown
    }
    toolkit::TITLE(heading, 2);
    con::textcolor(15);
    con::textbackground(0);

    int16_t foreground = 0;
    int16_t background = 0;
    toolkit::KEYS key;
    do {
        apply_pin(pin, foreground, background);
        SHOW_SAMPLE(foreground, background);
        int ulcol, ulrow, lrcol, lrrow;
        frame_corners(foreground, background, ulcol, ulrow, lrcol, lrrow);
        toolkit::BOXS(ulcol, ulrow, lrcol, lrrow);
        toolkit::WHICHKEY(key);
        toolkit::BOXB(ulcol, ulrow, lrcol, lrrow);

        switch (key) {
            case toolkit::UP: --background; break;
            case toolkit::DOWN: ++background; break;
            case toolkit::LEFT: --foreground; break;
            case toolkit::RIGHT: ++foreground; break;
            default: break;
        }
        if (background < 0) background = 7;
        if (background > 7) background = 0;
        if (foreground < 0) foreground = 15;
        if (foreground > 15) foreground = 0;
        apply_pin(pin, foreground, background);

        if (key == toolkit::F2) DO_ZOOM(foreground, background);
        if (key == toolkit::F1) DOHELP();
        if (key == toolkit::ESC) {
            toolkit::CURSOR_SMALL();
            con::clrscr();
            rt::halt(0);  // nothing written
        }
    } while (key != toolkit::CR);

    append_two_digits(result, foreground);
    append_two_digits(result, background);
    toolkit::BEEP(55, 55);
}

void DO_BOX(MaxString& result, const char* title, uint8_t pin) {
    MaxString t;
    t.assign(title);
    DO_BOX(result, t, pin);
}

void SHOW_SAMPLE(int foreground, int background) {
    toolkit::BOXD(51, 5, 79, 21);
    con::window(52, 6, 78, 20);
    con::textcolor(foreground);
    con::textbackground(background);
    con::clrscr();
    MaxString line;
    line.assign(COLAR[foreground]);
    line.append(" on ");
    line.append(COLAR[background]);
    // The longest line is 26 characters: none wraps in the 27 columns.
    for (int i = 0; i < 14; ++i) {
        con::write("   ");
        con::write(line);
        con::writeln();
    }
    con::window(1, 1, 80, 25);
    con::textcolor(15);
    con::textbackground(0);
}

}  // namespace colorcfg
