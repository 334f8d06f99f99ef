// What the DOS machine's parts share.  Internal to platform/dos.
#pragma once

#include <stdint.h>

namespace dos {

// The display's video segment and the cursor's shape, noted at start.
extern uint16_t video_segment;
void video_start();

// The display's mode, rows and active page (BIOS data area), taken before a
// child program and put back after it where it changed them.
struct Display {
    uint8_t mode, rows, page;
};
Display display_now();
void display_back(const Display& before);

// The run-time's interrupt vectors: taken at start, given back around a
// child program and at the end.
void vectors_take();
void vectors_give_back();

// Puts the cursor's shape back as the program found it (break and error
// stops), and only when the program left it hidden (every other end).
void cursor_restore();
void cursor_restore_if_hidden();

// Ctrl-Break (platform/dos/stops.cpp): the BIOS's break flag cleared (at
// start, after a child program), polled (the walk, key waits, delays: a
// break found ends the program), and held off while a file replacement
// puts its new file in place.
void break_flag_clear();
void poll_break();
void hold_break(bool on);
// The cursor's shape as found, on the bottom row: under what the program
// left on the screen, DOS's prompt follows.
void end_screen();

// Writes text on the standard output through DOS.
void write_out(const char* text);

// Whether the storage the program may take is free now (store.cpp): 0, or
// DOS_NO_MEMORY; bytes is how much that is.
int store_check(uint32_t& bytes);

// Removes the new file of a replacement that is not committed.
void remove_pending_files();

}  // namespace dos
