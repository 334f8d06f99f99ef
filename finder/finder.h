// The finder, vornax: its global state and its routines.  Every piece of
// state lives here for the whole run; START_UP sets it up, the walk fills the
// file list, the sort reorders it, everything else reads it.
#pragma once

#include <stdint.h>

#include "platform/pc.h"
#include "platform/pstring.h"
#include "toolkit/toolkit.h"

namespace finder {

// ---- the file list

constexpr unsigned ENTRY_WIDTH = 58;
constexpr unsigned LIST_SLOTS = 602;   // slots 1..602
constexpr unsigned LIST_LIMIT = 600;   // entries kept
using Entry = PString<ENTRY_WIDTH>;    // 59 bytes: length and 58 characters

// What each entry keeps beside its line: the file's full real path and its
// full date and time (the line shows them cut and in two digits).
struct EntryInfo {
    HostPath path;
    pc::DateTime time;
};

extern Entry FILE_LIST[LIST_SLOTS + 1];        // [0] unused
extern EntryInfo FILE_INFO[LIST_SLOTS + 1];    // beside FILE_LIST, slot for slot
extern uint16_t FILE_COUNT;  // during the walk the next free slot; then the count
extern bool NO_ITEMS;        // slot 1 holds the placeholder entry
extern bool OVERFLOWED;      // the walk dropped selected files

extern const char PLACEHOLDER_ENTRY[];  // 15 blanks, ">>>>> NO NEW ITEMS <<<<<", 19 blanks

// ---- command line, today, cutoff

extern int16_t DAYS;
extern bool EXACT;
extern bool THIS_DIR_ONLY;
extern HostPath CUR_DIR;     // the current directory without a trailing "/" ("" for "/")
extern HostPath DRIVE_ROOT;  // the current drive's root text ("" for "/")
extern uint16_t TODAY_YEAR, TODAY_MONTH, TODAY_DAY;
extern MaxString CUTOFF_TEXT;

// ---- screen

extern bool MONO_SCREEN;
extern toolkit::FBT* SCREEN_BUF_1;  // the screen before the program
extern toolkit::FBT* SCREEN_BUF_2;  // the drawn browse screen without the list
extern toolkit::FBT* SCREEN_BUF_3;  // the screen before the browse screen
extern toolkit::FBT* SCREEN_BUF_4;  // the screen under the help pages

struct SavedCursor {
    uint8_t col, row, first_line, last_line;
};
extern SavedCursor SAVED_CURSOR;

// ---- colour block

constexpr unsigned COLOR_BLOCK_SIZE = 25;
// The block as stored in the executable: length 24, "MARKA", fourteen digits,
// "MARKB".  Read through a volatile access, so the build cannot fold it.
extern const volatile uint8_t COLOR_BLOCK[COLOR_BLOCK_SIZE];

extern uint8_t MAIN_FG, HELPLINE_BG, MAIN_BG, HELP_FG, HELP_BG, SUPPORTED_FG, AMOUNT_FG;

// ---- routines

void MAIN();          // the main sequence: start-ups to exit
void START_UP();
void SHUT_DOWN();
void READ_COMMAND_LINE();
void COMPUTE_CUTOFF();
// The selection rule for an entry dated year/month/day.
bool SELECTED(int32_t year, int32_t month, int32_t day);
void SCANNING_MESSAGE();
void DRAW_NOTICE();
void SCAN_DIR(const HostPath& dir, const char* pattern, uint8_t attr_mask);
void GET_COLORS();
void BROWSE_SCREEN();
void RUN_VIEWER(int16_t item);

}  // namespace finder
