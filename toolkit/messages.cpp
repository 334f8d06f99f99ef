// Reverse-colour message lines: the help line on row 25, the alert line on
// row 24 with its beep and key wait, and reverse text anywhere.
#include "platform/console.h"
#include "toolkit/internal.h"
#include "toolkit/toolkit.h"

namespace toolkit {

namespace {

constexpr int ALERTX = 1;
constexpr int ALERTY = 24;
constexpr unsigned LINE_WIDTH = 79;  // never the last cell of the row: no scroll

void reverse_colors() { SET_COLORS(BACKGROUND, FOREGROUND); }
void main_colors() { SET_COLORS(LIGHTFORE, BACKGROUND); }

// The text cut or filled with blanks to 79 characters, in reverse colours.
void message_line(const MaxString& txt, int x, int y) {
    reverse_colors();
    MaxString line;
    line.assign(txt);
    line.append_fill(' ', 80);
    line.cut(LINE_WIDTH);
    GOTO_CHECKED(x, y);
    con::write(line);
    main_colors();
}

MaxString from_text(const char* txt) {
    MaxString s;
    s.assign(txt);
    return s;
}

}  // namespace

void DIALOG(const MaxString& txt) { message_line(txt, 1, 25); }
void DIALOG(const char* txt) { DIALOG(from_text(txt)); }

void ALERT(const MaxString& txt) {
    message_line(txt, ALERTX, ALERTY);
    BEEP(250, 250);
    con::readkey();
}
void ALERT(const char* txt) { ALERT(from_text(txt)); }

void REVERSE_AT(int column, int row, const MaxString& txt) {
    GOTO_CHECKED(column, row);
    reverse_colors();
    con::write(txt);
    main_colors();
}
void REVERSE_AT(int column, int row, const char* txt) { REVERSE_AT(column, row, from_text(txt)); }

}  // namespace toolkit
