// What the DOS machine's parts share.  Internal to platform/dos.
#pragma once

#include <stdint.h>

namespace dos {

// The display's video segment and the cursor's shape, noted at start.
extern uint16_t video_segment;
void video_start();

// The run-time's interrupt vectors: taken at start, given back around a
// child program and at the end.
void vectors_take();
void vectors_give_back();

// Puts the cursor's shape back as the program found it (break and error stops).
void cursor_restore();

// Writes text on the standard output through DOS.
void write_out(const char* text);

// Removes the new file of a replacement that is not committed.
void remove_pending_files();

}  // namespace dos
