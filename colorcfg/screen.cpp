// The static screen of tintex: title, heading, message line and the grid of
// all 128 foreground and background pairs, and the table of colour names.
#include "colorcfg/colorcfg.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "toolkit/toolkit.h"

namespace colorcfg {

STR10 COLAR[16];
bool MONO = false;

namespace {

const char* const COLOR_NAMES[16] = {
    "Black",    "Blue",      "Green",      "Cyan",      "Red",      "Magenta",
    "Brown",    "LightGray", "DarkGray",   "LightBlue", "LightGreen", "LightCyan",
    "LightRed", "LightMagenta", "Yellow",  "White"};

// The key summary; 18h-1Bh show as the four arrows.
const char MESSAGE_LINE[] =
    " ESC=Exit   F1=Help   F2=Zoom        Use: \x18 \x19\x1A \x1B to move BOX";

}  // namespace

void INIT() {
    con::clrscr();
    toolkit::TITLE("Vornax 1.1 Color Configuration Screen", 1);
    con::textcolor(14);
    con::gotoxy(4, 4);
    con::write("<------------ FOREGROUND COLORS ------------>");
    // Assignment cuts each name at 10 characters: "LightMagen".
    for (int c = 0; c < 16; ++c) COLAR[c].assign(COLOR_NAMES[c]);
    MONO = pc::bios_crtc_port() != 0x3D4;
    toolkit::DIALOG(MESSAGE_LINE);
}

// Foreground rising to the right, background downwards, with a blank column
// pair and a blank row between cells for the selection frame.
void DO_GRID() {
    for (int b = 0; b <= 7; ++b) {
        for (int f = 0; f <= 15; ++f) {
            con::gotoxy(3 * f + 3, 2 * b + 6);
            con::textcolor(f);
            con::textbackground(b);
            con::write("X");
        }
    }
}

}  // namespace colorcfg
