// The console text routines: a window on the 80 x 25 screen, a cursor, a
// current text attribute, writing, clearing, keys, lines, sound and delays.
// They draw into video memory and place the cursor through the BIOS (pc.h).
// Coordinates are column first, then row, both counted from 1 within the
// current window.  A cursor placement outside the window is ignored.  Writing
// wraps at the window's right edge, and a character written into the window's
// last cell scrolls the window up by one row.  Carriage return (0Dh), line feed
// (0Ah), backspace (08h) and bell (07h) act as controls; every other byte is
// shown as its code page 437 glyph.
#pragma once

#include <stdint.h>

#include "platform/pstring.h"

namespace con {

// Sets up the console: the whole screen as the window, the attribute of the
// cell at the cursor (07h for 0).
void start();

// Window in screen coordinates (columns 1-80, rows 1-25); an invalid window is
// ignored.  The cursor goes to the window's top left.
void window(int x1, int y1, int x2, int y2);
void clrscr();   // clears the window in the current attribute, cursor top left
void clreol();   // clears from the cursor to the window's right edge
void gotoxy(int x, int y);
int wherex();    // cursor column in the window
int wherey();    // cursor row in the window

// Text colour: the low four bits, plus blinking from 16 up (so c + 128 is
// colour c blinking).  Background: the low three bits.
void textcolor(int color);
void textbackground(int color);
uint8_t textattr();
void set_textattr(uint8_t attr);

void write(const char* text);
void write(const char* text, unsigned n);
template <unsigned M, typename L>
void write(const BoundedString<M, L>& s) { write(s.ch, s.len); }
void write_char(char c);
// Puts text into the cells from screen column x, row y on (from 1, on the whole
// screen), every byte as its glyph, in the current attribute, row after row up
// to the screen's end; the window and the cursor stay as they are.
void write_at(int x, int y, const char* text, unsigned n);
void write_int(int32_t n);
void writeln();  // carriage return and line feed
inline void writeln(const char* text) { write(text); writeln(); }
template <unsigned M, typename L>
void writeln(const BoundedString<M, L>& s) { write(s); writeln(); }

bool keypressed();  // a key or a held-back scan code is waiting
// Reads a key: its character code, or 0 for a key without one, whose scan
// code the next call then returns.
char readkey();
// Reads a line from the keyboard up to Enter, echoing what is typed
// (Backspace takes back a character); the line end is echoed too.
void readln(MaxString& line);
inline void readln() { MaxString dropped; readln(dropped); }

void sound(uint16_t hertz);  // a frequency of 18 Hz or less starts no tone
void nosound();
void delay(uint32_t ms);

}  // namespace con
