// What the DOS machine's parts share.  Internal to platform/dos.
#pragma once

#include <stdint.h>

namespace dos {

// The video memory the programs write: a copy in the data segment that is
// put on the screen when the program waits, sleeps, runs a child or ends.
void video_start();
void video_present();   // the copy onto the screen
void video_reload();    // the screen into the copy (after the BIOS or a child wrote it)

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
