// The host machine's PC state shared by its parts: video memory, the BIOS
// cursor and the display kind.  Internal to platform/host.
#pragma once

#include <stdint.h>

#include "platform/pc.h"

namespace host {

// The BIOS cursor: position and the two scan-line register values exactly as
// they were last set (function 03h gives them back unchanged).
struct BiosCursor {
    uint8_t row = 0, col = 0;
    uint8_t first_line = 6, last_line = 7;
};

struct MachineState {
    uint8_t video[pc::SCREEN_BYTES];
    BiosCursor cursor;
    bool mono = false;
};

extern MachineState state;

// Video memory as at power-on (2,000 blanks in attribute 07h), the cursor at
// the top left in the display kind's two-line shape.
void reset_state(bool mono);

// Presents video memory on the terminal now, if the program holds it, after
// taking in a size change or a resume.
void present_now();

// Ends the program at once, from any thread and without taking memory: the
// terminal given back (with what was kept of standard error), the screen's
// text echoed, the trailer line on standard error, no new file left behind.
[[noreturn]] void stop_now(int status, const char* trailer);

// From now on an exception that nobody catches ends the program readably.
void catch_uncaught();

}  // namespace host
