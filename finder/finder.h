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

// The full real path an entry keeps beside its line, at most PATH_MAX_CHARS
// characters.  Its text lies in a pool in the machine's storage, where the
// entries of one directory share that directory's text (entry_paths.cpp);
// the entry holds only its place there, so copying an EntryPath copies that
// place.  The text is read by copying it out.
struct EntryPath {
    uint32_t ref;  // 0: no path; else 1 + the place of its name record

    bool empty() const { return ref == 0; }
    void clear() { ref = 0; }
    unsigned length() const;
    // The text, cut at the longest path; the directory is what stands before
    // the last separator.
    void assign(const char* text, unsigned n);
    void assign(const char* text) { assign(text, static_cast<unsigned>(strlen(text))); }
    // dir, the machine's separator and name.
    void assign_joined(const char* dir, unsigned dir_len, const char* name, unsigned name_len);
    // The text into a NUL-terminated buffer of cap bytes (cut to fit).
    const char* c_str(char* out, unsigned cap) const;
};

// What each entry keeps beside its line: the file's full real path and its
// full date and time (the line shows them cut and in two digits).  The path's
// place is here; the dates lie in the machine's storage (ENTRY_TIME), since on
// DOS they would not fit beside FILE_LIST in the data segment.
struct EntryInfo {
    EntryPath path;
};

extern Entry FILE_LIST[LIST_SLOTS + 1];        // [0] unused
extern EntryInfo FILE_INFO[LIST_SLOTS + 1];    // beside FILE_LIST, slot for slot
// Every slot without a path, and the pool of paths empty: a walk begins.
void CLEAR_ENTRY_PATHS();

// The date and time of slot 0 to LIST_SLOTS (a slot never given one: all
// zero); another slot is the run-time's range-check stop.
pc::DateTime ENTRY_TIME(uint16_t slot);
void SET_ENTRY_TIME(uint16_t slot, const pc::DateTime& time);
extern uint16_t FILE_COUNT;  // during the walk the next free slot; then the count
extern bool NO_ITEMS;        // slot 1 holds the placeholder entry
extern bool OVERFLOWED;      // the walk dropped selected files

extern const char PLACEHOLDER_ENTRY[];  // 15 blanks, ">>>>> NO NEW ITEMS <<<<<", 19 blanks

// ---- command line, today, cutoff

extern int16_t DAYS;
extern bool EXACT;
extern bool THIS_DIR_ONLY;
extern PathText CUR_DIR;     // the current directory without a trailing separator ("" for "/"; "C:" for the root of drive C)
extern PathText DRIVE_ROOT;  // the current drive's root text ("" for "/", "C:")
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

// The block GET_COLORS reads: the executable's own COLOR_BLOCK (tests point
// it at another block of the same form).
extern const volatile uint8_t* COLOR_SOURCE;
constexpr unsigned COLOR_COUNT = 7;
// Reads the seven two-digit colour numbers of a block into colors, in block
// order; false when a pair is not a number from 0 to 99.
bool PARSE_COLORS(const volatile uint8_t* block, uint8_t colors[COLOR_COUNT]);

// ---- texts of the title lines and the start-up notice

extern const char PROGRAM_TITLE[];  // "VORNAX 1.1"
extern const char AUTHOR_NAME[];    // on the second title line, after "by "

// ---- routines

void MAIN();          // the main sequence: start-ups to exit
void START_MODULES(); // the module start-ups, in their order
void START_UP();
void WALK();          // the walk from the start directory
void FINISH_LIST();   // overflow message, placeholder, title lines, date and time
void SHUT_DOWN();
void READ_COMMAND_LINE();
void COMPUTE_CUTOFF();
// The selection rule for an entry dated year/month/day.
bool SELECTED(int32_t year, int32_t month, int32_t day);
void SCANNING_MESSAGE();
void DRAW_NOTICE();
// Opens the machine's walk of dir (in all-directories mode down into every
// directory below it), so that the machine may read while the notice is
// drawn; SCAN_DIR then takes its steps.
void OPEN_WALK(const PathText& dir, uint8_t attr_mask);
// Walks dir and, in all-directories mode, every directory below it: the
// walk OPEN_WALK opened for dir, or one opened now.
void SCAN_DIR(const PathText& dir, uint8_t attr_mask);
void GET_COLORS();
void BROWSE_SCREEN();
void RUN_VIEWER(int16_t item);

// ---- the browse screen and its commands

extern int16_t BROWSE_ROW;   // the bar's window row (0 = first) between browse turns
extern int16_t BROWSE_KEY;   // the key code the browser returned
extern int16_t BROWSE_ITEM;  // the entry on the window's first row / under the bar
extern int16_t WIN_ROWS;     // list rows: 17, or FILE_COUNT when that is smaller

// The message line under the list (76 characters; DIALOG pads it).
extern const char BROWSE_MESSAGE[];

// Sorts slots 1 to FILE_COUNT: 'N' by path and name, 'D' by date and time.
// Each entry's FILE_INFO and date move with it.
void SORT_FILES(char LETTER);
void SHOW_SORTING();
// Comparisons of two FILE_LIST slots (their addresses): true when a comes
// strictly before b.  LESS_BY_DATE reads the slots' dates.
bool LESS_BY_NAME(const void* a, const void* b);
bool LESS_BY_DATE(const void* a, const void* b);
void SHOW_HELP();
void DUMP_LIST();

}  // namespace finder
