// The console text routines over video memory and the BIOS cursor.
#include "platform/console.h"

#include "platform/pc.h"

namespace con {
namespace {

// The window in screen cells, counted from 0, both corners inclusive.
struct Window {
    int left, top, right, bottom;
};
constexpr Window WHOLE_SCREEN = {0, 0, 79, 24};
Window win = WHOLE_SCREEN;
uint8_t attr = 0x07;
// The scan code of a key without a character code, held back for the next
// readkey; -1: none.
int held_scan = -1;

// The BIOS cursor's screen cell.
struct Cell {
    int col, row;
};
Cell cursor() {
    uint8_t r, c, first, last;
    pc::bios_get_cursor(r, c, first, last);
    return {c, r};
}

void place(int col, int row) {
    pc::bios_set_cursor_position(static_cast<uint8_t>(row), static_cast<uint8_t>(col));
}

// Two bytes a cell, 80 cells a row: column 79 of row 24 is at (24 * 80 + 79) * 2 = 3998.
uint16_t offset_of(int col, int row) { return static_cast<uint16_t>((row * 80 + col) * 2); }

// Both ends are inclusive, and the count passed on is in cells, not bytes.
void fill_row(int row, int from, int to) {
    if (to >= from) pc::video_fill(offset_of(from, row), ' ', attr, static_cast<uint16_t>(to - from + 1));
}

// Scrolls the window up by one row; the new bottom row is blank.
void scroll_up() {
    uint16_t width = static_cast<uint16_t>((win.right - win.left + 1) * 2);
    for (int r = win.top; r < win.bottom; ++r) pc::video_move(offset_of(win.left, r), offset_of(win.left, r + 1), width);
    fill_row(win.bottom, win.left, win.right);
}

// Puts k characters of text into the cells of row from col on, in
// attribute a, with one copy into video memory (k: at most the row's 80).
void put_cells(int col, int row, const char* text, unsigned k, uint8_t a) {
    uint8_t cells[160];
    for (unsigned j = 0; j < k; ++j) {
        cells[2 * j] = static_cast<uint8_t>(text[j]);
        cells[2 * j + 1] = a;
    }
    pc::video_write(offset_of(col, row), cells, static_cast<uint16_t>(2 * k));
}

// The characters write() acts on instead of showing: bell, backspace, line
// feed and carriage return.
bool is_control(unsigned char c) { return c < 14 && (1u << c & (1u << 7 | 1u << 8 | 1u << 10 | 1u << 13)) != 0; }

void line_feed(int& row) {
    if (row < win.bottom) {
        ++row;
    } else {
        scroll_up();
    }
}

// The cursor past k cells just put at col: past the window's right edge it
// wraps to the window's next row (which may scroll it).
void move_past(int& col, int& row, unsigned k) {
    col += static_cast<int>(k);
    if (col > win.right) {
        col = win.left;
        line_feed(row);
    }
}

}  // namespace

void start() {
    win = WHOLE_SCREEN;
    held_scan = -1;
    attr = static_cast<uint8_t>(pc::bios_read_char_attr() >> 8);
    if (attr == 0) attr = 0x07;
}

void window(int x1, int y1, int x2, int y2) {
    if (x1 < 1 || y1 < 1 || x2 > 80 || y2 > 25 || x1 > x2 || y1 > y2) return;
    win = {x1 - 1, y1 - 1, x2 - 1, y2 - 1};
    place(win.left, win.top);
}

void clrscr() {
    for (int r = win.top; r <= win.bottom; ++r) fill_row(r, win.left, win.right);
    place(win.left, win.top);
}

void clreol() {
    const Cell at = cursor();
    if (at.col >= win.left && at.col <= win.right) fill_row(at.row, at.col, win.right);
}

void gotoxy(int x, int y) {
    if (x < 1 || y < 1 || x > win.right - win.left + 1 || y > win.bottom - win.top + 1) return;
    place(win.left + x - 1, win.top + y - 1);
}

int wherex() { return cursor().col - win.left + 1; }
int wherey() { return cursor().row - win.top + 1; }

void textcolor(int color) {
    // Any bit above the low four turns blinking on: 20 (14h) gives colour 4 with bit 7 set. The
    // background bits are kept.
    attr = static_cast<uint8_t>((attr & 0x70) | (color & 0x0F) | ((color & ~0x0F) != 0 ? 0x80 : 0));
}

void textbackground(int color) {
    attr = static_cast<uint8_t>((attr & 0x8F) | ((color & 0x07) << 4));
}

uint8_t textattr() { return attr; }
void set_textattr(uint8_t a) { attr = a; }

void write(const char* text, unsigned n) {
    auto [col, row] = cursor();
    // Read once: the stores into the cells are bytes, which the compiler
    // must otherwise assume may overwrite these.
    const uint8_t a = attr;
    const int right = win.right;
    for (unsigned i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (is_control(c)) {
            ++i;
            switch (c) {
                case 7:
                    pc::speaker_on(800);
                    pc::speaker_off();
                    break;
                case 8:
                    if (col > win.left) --col;
                    break;
                case 10:
                    line_feed(row);
                    break;
                default:  // 13
                    col = win.left;
            }
            continue;
        }
        // The plain characters from here up to the next control character
        // or the window's right edge (at least one: a cursor right of the
        // window writes where it is, then wraps) go in with one copy.
        const unsigned room = col <= right ? static_cast<unsigned>(right - col + 1) : 1;
        const unsigned end = n - i < room ? n : i + room;
        unsigned stop = i + 1;
        while (stop < end && !is_control(static_cast<unsigned char>(text[stop]))) ++stop;
        const unsigned k = stop - i;
        put_cells(col, row, text + i, k, a);
        i = stop;
        move_past(col, row, k);
    }
    place(col, row);
    pc::machine_poll();
}

void write(const char* text) { write(text, static_cast<unsigned>(strlen(text))); }

// One character, as write() puts it, without write()'s scan for the end of a
// run: the walk's progress marks come one at a time.
void write_char(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (is_control(u)) return write(&c, 1);
    auto [col, row] = cursor();
    put_cells(col, row, &c, 1, attr);
    move_past(col, row, 1);
    place(col, row);
    pc::machine_poll();
}

void write_at(int x, int y, const char* text, unsigned n) {
    if (x < 1 || x > 80 || y < 1 || y > 25) return;
    const uint8_t a = attr;
    for (int col = x - 1, row = y - 1; n > 0 && row < 25; col = 0, ++row) {
        const unsigned k = n < static_cast<unsigned>(80 - col) ? n : static_cast<unsigned>(80 - col);
        put_cells(col, row, text, k, a);
        text += k;
        n -= k;
    }
}

void write_int(int32_t n) {
    // The longest value, -2147483648, takes 11 characters.
    char buf[12];
    write(buf, format_decimal(n, buf));
}

void writeln() { write("\r\n", 2); }

bool keypressed() { return held_scan >= 0 || pc::bios_key_ready(); }

char readkey() {
    const int held = held_scan;
    held_scan = -1;
    if (held >= 0) return static_cast<char>(held);
    const uint16_t key = pc::bios_read_key();
    if ((key & 0xFF) == 0) held_scan = key >> 8;
    return static_cast<char>(key & 0xFF);
}

void readln(MaxString& line) {
    line.clear();
    for (;;) {
        char c = readkey();
        if (c == 0) {
            readkey();  // the scan code of a key without a character: ignored
        } else if (c == 13) {
            writeln();
            return;
        } else if (c == 8 && !line.empty()) {
            line.cut(line.length() - 1);
            write("\b \b", 3);
        } else if (static_cast<unsigned char>(c) >= 32 && line.length() < line.max_length()) {
            line.append(c);
            write_char(c);
        }
    }
}

void sound(uint16_t hertz) {
    // The timer's divisor has 16 bits: 1193182 / 18 is 66287, too large, while 19 gives 62799.
    if (hertz > 18) pc::speaker_on(hertz);
}

void nosound() { pc::speaker_off(); }

void delay(uint32_t ms) { pc::sleep_ms(ms); }

}  // namespace con
