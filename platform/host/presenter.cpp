// The presenter: shadow, per-row changed runs, colour pairs and the cursor.
#include "presenter.h"

#include <string.h>
#include <wchar.h>

#include "platform/posix/codepage.h"

namespace host {
namespace {

constexpr int HEIGHT = pc::SCREEN_ROWS;
constexpr int WIDTH = pc::SCREEN_COLS;
constexpr int ROW_BYTES = WIDTH * 2;

// PC colour 1 is blue and 4 red; the terminal's colour 1 is red and 4 blue.
constexpr short PC_TO_TERMINAL[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                     COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

const char ENLARGE[] = "Please enlarge the terminal to 80 x 25.";

struct Presenter {
    Palette palette = Palette::none;
    uint8_t shadow[pc::SCREEN_BYTES];
    bool shadow_valid = false;    // the terminal shows exactly the shadow
    bool enlarge_shown = false;   // the terminal shows the request to enlarge it
    int cursor = -1;              // curs_set value last sent; -1: not known
    int lines = 0, cols = 0;      // the terminal's size at the last present
    bool can_hide = true;         // the terminal can hide its cursor
};

Presenter p;

CellStyle mono_style(uint8_t attr) {
    unsigned fg = attr & 0x07, bg = (attr >> 4) & 0x07;
    if (fg == 0 && bg == 0) return {0, A_NORMAL, true};
    CellStyle s{0, A_NORMAL, false};
    if (fg == 0 && bg == 7)
        s.attrs |= A_REVERSE;
    else if (fg == 1 && bg == 0)
        s.attrs |= A_UNDERLINE;
    if (attr & 0x08) s.attrs |= A_BOLD;
    if (attr & 0x80) s.attrs |= A_BLINK;
    return s;
}

// The colour pair for PC foreground fg (0-15) and background bg (0-7).
short colour_pair(int fg, int bg) {
    int n = p.palette == Palette::colours16 ? bg * 16 + fg : bg * 8 + (fg & 7);
    // Pair 0 is fixed as light gray on black; black on black takes its place.
    if (n == 7) return 0;
    if (n == 0) return 7;
    return static_cast<short>(n);
}

short terminal_colour(int pc_colour) {
    short c = PC_TO_TERMINAL[pc_colour & 7];
    if (p.palette == Palette::colours16 && (pc_colour & 8)) c = static_cast<short>(c + 8);
    return c;
}

void set_cursor(int visibility) {
    if (p.cursor == visibility) return;
    // What the terminal shows is not known (it may have been changed behind
    // the library's back): make the library send it anew.
    if (p.cursor < 0) curs_set(visibility == 1 ? 0 : 1);
    int result = curs_set(visibility);
    if (result == ERR && visibility == 2) curs_set(1);
    if (visibility == 0) p.can_hide = result != ERR;
    p.cursor = visibility;
}

void draw_cell(int row, int col, uint8_t ch, uint8_t attr, bool mono) {
    CellStyle s = cell_style(attr, mono);
    wchar_t text[2] = {static_cast<wchar_t>(s.invisible ? U' ' : pc::cp437_glyph(ch)), 0};  // 00h shows as a blank
    cchar_t cell;
    setcchar(&cell, text, s.attrs, s.pair, nullptr);
    mvwadd_wch(stdscr, row, col, &cell);
}

void show_enlarge_request() {
    if (!p.enlarge_shown) {
        werase(stdscr);
        mvwaddnstr(stdscr, 0, 0, ENLARGE, COLS);
        clearok(curscr, TRUE);
        p.enlarge_shown = true;
    }
    p.shadow_valid = false;
    set_cursor(0);
    wrefresh(stdscr);
}

}  // namespace

void presenter_attach(bool colour) {
    p = Presenter{};
    if (!colour || !has_colors() || start_color() == ERR) return;
    // The terminal's own default colours are not trusted: pair 0 is light
    // gray on black, the PC's attribute 07h.
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    if (COLORS >= 16 && COLOR_PAIRS >= 256)
        p.palette = Palette::colours16;
    else if (COLORS >= 8 && COLOR_PAIRS >= 64)
        p.palette = Palette::colours8;
    else
        return;
    int foregrounds = p.palette == Palette::colours16 ? 16 : 8;
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < foregrounds; ++fg) {
            short pair = colour_pair(fg, bg);
            if (pair != 0) init_pair(pair, terminal_colour(fg), terminal_colour(bg));
        }
}

Palette presenter_palette() { return p.palette; }

CellStyle cell_style(uint8_t attr, bool mono) {
    if (mono || p.palette == Palette::none) return mono_style(attr);
    CellStyle s{colour_pair(attr & 0x0F, (attr >> 4) & 0x07), A_NORMAL, false};
    if (p.palette == Palette::colours8 && (attr & 0x08)) s.attrs |= A_BOLD;
    if (attr & 0x80) s.attrs |= A_BLINK;
    return s;
}

int cursor_visibility(uint8_t first_line, uint8_t last_line, bool mono) {
    // Bits 5 and 6 of the first-line register turn the cursor off.
    if (first_line & 0x60) return 0;
    int cell_last = mono ? 13 : 7;
    int first = first_line & 0x1F, last = last_line & 0x1F;
    if (first > cell_last || first > last) return 0;
    if (last > cell_last) last = cell_last;
    return (last - first + 1) * 2 > cell_last + 1 ? 2 : 1;
}

void present(const uint8_t* video, const BiosCursor& cursor, bool mono) {
    if (LINES != p.lines || COLS != p.cols) {
        presenter_invalidate();
        p.lines = LINES;
        p.cols = COLS;
    }
    if (LINES < HEIGHT || COLS < WIDTH) {
        show_enlarge_request();
        return;
    }
    if (!p.shadow_valid) {
        werase(stdscr);
        clearok(curscr, TRUE);
        p.enlarge_shown = false;
    }
    for (int row = 0; row < HEIGHT; ++row) {
        const uint8_t* now = video + row * ROW_BYTES;
        uint8_t* sent = p.shadow + row * ROW_BYTES;
        int first = 0, last = WIDTH - 1;
        if (p.shadow_valid) {
            while (first < WIDTH && memcmp(now + first * 2, sent + first * 2, 2) == 0) ++first;
            if (first == WIDTH) continue;
            while (memcmp(now + last * 2, sent + last * 2, 2) == 0) --last;
        }
        for (int col = first; col <= last; ++col) draw_cell(row, col, now[col * 2], now[col * 2 + 1], mono);
        memcpy(sent + first * 2, now + first * 2, static_cast<size_t>(last - first + 1) * 2);
    }
    p.shadow_valid = true;

    const bool on_screen = cursor.row < HEIGHT && cursor.col < WIDTH;
    const int visibility = on_screen ? cursor_visibility(cursor.first_line, cursor.last_line, mono) : 0;
    set_cursor(visibility);
    if (visibility > 0)
        wmove(stdscr, cursor.row, cursor.col);
    else if (!p.can_hide)
        wmove(stdscr, HEIGHT - 1, WIDTH - 1);  // out of the way, in the last cell
    wrefresh(stdscr);
}

bool presenter_request_shown() { return p.enlarge_shown; }

void presenter_invalidate() {
    p.shadow_valid = false;
    p.enlarge_shown = false;
    p.cursor = -1;
    p.can_hide = true;
}

}  // namespace host
