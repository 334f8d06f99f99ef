// The presenter: copies video memory to the terminal.  It keeps a shadow of
// the screen it last sent and at each present hands the terminal library only
// each row's changed run of cells, sent as one update.  The 80 x 25 screen
// stands at the terminal's top left; a smaller terminal gets a one-line
// request to enlarge it instead.  Works on the current curses screen.
#pragma once

#include <curses.h>
#include <stdint.h>

#include "machine_state.h"

namespace host {

// How colours are shown on the terminal.
enum class Palette {
    none,       // no colours: attributes as the monochrome adapter shows them
    colours8,   // 8 x 8 pairs, bold for the colours 8-15
    colours16,  // 16 x 8 pairs, the terminal's bright colours for 8-15
};

// How one attribute byte is shown.
struct CellStyle {
    short pair;      // colour pair
    attr_t attrs;    // A_BOLD, A_BLINK, A_REVERSE, A_UNDERLINE
    bool invisible;  // the cell shows as a blank
};

// Sets up the current screen for presenting: colours (when colour is true and
// the terminal has them) and a shadow that matches nothing yet.
void presenter_attach(bool colour);
Palette presenter_palette();

// The style of attribute byte attr on a monochrome or a colour display.
CellStyle cell_style(uint8_t attr, bool mono);

// The terminal cursor for a BIOS cursor shape: 0 hidden, 1 small, 2 block.
int cursor_visibility(uint8_t first_line, uint8_t last_line, bool mono);

// Sends what changed since the last present, and places the cursor.
void present(const uint8_t* video, const BiosCursor& cursor, bool mono);

// True while the terminal shows the request to enlarge it (at the last present).
bool presenter_request_shown();

// The terminal's screen is no longer known (a resize, a child program, a
// resume): the next present redraws it whole.
void presenter_invalidate();

}  // namespace host
