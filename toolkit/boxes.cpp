// Framed boxes (single line, double line, blanks) and centred titles, drawn
// through the console in its current colours.  Only the frame is written.
#include "platform/console.h"
#include "toolkit/internal.h"
#include "toolkit/toolkit.h"

namespace toolkit {

namespace {

int16_t BOXLENGTH = 0;  // inner width of the box being drawn

struct FrameChars {
    char upper_left, upper_right, lower_left, lower_right, vertical;
    const PString<80>* line;  // the horizontal edge
};

void put(int x, int y, char c) {
    GOTO_CHECKED(x, y);
    con::write_char(c);
}

// Corners first (the lower right one before the other two), then the
// horizontal edges, then the vertical edges row by row.
void draw_box(const FrameChars& f, int ulcol, int ulrow, int lrcol, int lrrow) {
    put(ulcol, ulrow, f.upper_left);
    put(lrcol, lrrow, f.lower_right);
    put(lrcol, ulrow, f.upper_right);
    put(ulcol, lrrow, f.lower_left);

    BOXLENGTH = static_cast<int16_t>(lrcol - ulcol - 1);
    unsigned edge = BOXLENGTH > 0 ? static_cast<unsigned>(BOXLENGTH) : 0;
    if (edge > f.line->length()) edge = f.line->length();

    GOTO_CHECKED(ulcol + 1, ulrow);
    con::write(f.line->data(), edge);
    GOTO_CHECKED(ulcol + 1, lrrow);
    con::write(f.line->data(), edge);

    for (int r = ulrow + 1; r <= lrrow - 1; ++r) {
        put(ulcol, r, f.vertical);
        put(lrcol, r, f.vertical);
    }
}

}  // namespace

void BOXS(int ulcol, int ulrow, int lrcol, int lrrow) {
    static const FrameChars single = {'\xDA', '\xBF', '\xC0', '\xD9', '\xB3', &BLINE};
    draw_box(single, ulcol, ulrow, lrcol, lrrow);
}

void BOXD(int ulcol, int ulrow, int lrcol, int lrrow) {
    static const FrameChars dbl = {'\xC9', '\xBB', '\xC8', '\xBC', '\xBA', &BLINE2};
    draw_box(dbl, ulcol, ulrow, lrcol, lrrow);
}

void BOXB(int ulcol, int ulrow, int lrcol, int lrrow) {
    static const FrameChars blank = {' ', ' ', ' ', ' ', ' ', &BLINE4};
    draw_box(blank, ulcol, ulrow, lrcol, lrrow);
}

void TITLE(const MaxString& txt, int y) {
    int x = 40 - static_cast<int>(txt.length() / 2);
    GOTO_CHECKED(x, y);
    con::write(txt);
}

void TITLE(const char* txt, int y) {
    MaxString s;
    s.assign(txt);
    TITLE(s, y);
}

}  // namespace toolkit
