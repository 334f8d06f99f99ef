// The colour configurator, tintex: its global state and its routines.  It
// shows the 128 foreground and background pairs as a grid, runs five colour
// selections for the screen elements of vornax, and writes the chosen
// fourteen digits into the colour block of the vornax executable.
#pragma once

#include <stdint.h>

#include "platform/pstring.h"
#include "toolkit/toolkit.h"

namespace colorcfg {

using STR10 = PString<10>;

// The fourteen digits for the colour block, in block order: number k at
// characters 2k-1 and 2k.
extern PString<14> COLORSTR;
// Colour names by colour number, each cut at 10 characters.
extern STR10 COLAR[16];
// The result of one selection: foreground then background, two digits each.
extern MaxString THISSTR;
// The main screen background chosen in the first selection (0-7), pinned as
// the background of the last two selections and, as HINT_FORCED_BG, as the
// foreground of the help line selection.
extern uint8_t FORCED_BG;
extern uint8_t HINT_FORCED_BG;
// The display is monochrome: the CRT controller's port word is not 3D4h.
extern bool MONO;
// The screens under the full-screen preview and under the help page.
extern toolkit::FBT SV1;
extern toolkit::FBT SV2;
// The five bytes found where the block's opening marker must stand, and the
// I/O result of the last file operation of the patch (0 = success).
extern PString<5> BUF_AREA;
extern uint8_t IOERROR;

// The pin argument of DO_BOX.
constexpr uint8_t PIN_NONE = 255;        // nothing pinned
constexpr uint8_t PIN_FOREGROUND = 254;  // foreground pinned to HINT_FORCED_BG
                                         // 0-7: background pinned to that value

// The vornax executable that tintex patches: the file of the machine's name
// for it (pc::FINDER_EXE_NAME) in the current directory.
extern const char* const VORNAX_FILE;

// ---- routines

void MAIN();  // start-ups, the static screen, five selections, the patch, the end
void INIT();  // screen clear, title, heading, colour names, MONO, message line
void DO_GRID();
// One selection: appends the chosen foreground and background, two digits
// each, to result.  Esc ends the program.
void DO_BOX(MaxString& result, const MaxString& title, uint8_t pin);
void DO_BOX(MaxString& result, const char* title, uint8_t pin);
void SHOW_SAMPLE(int foreground, int background);
void DO_ZOOM(int foreground, int background);
void DOHELP();
// Writes COLORSTR into the colour block of VORNAX_FILE; returns only on
// success, reports and ends the program on every failure.
void MOD_IT();

}  // namespace colorcfg
