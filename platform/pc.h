// The machine seam: everything the programs take from the PC, its BIOS and
// DOS.  Three machines implement it: platform/host (a terminal on Linux),
// platform/sim (the test machine) and platform/dos (MS-DOS itself).  Code above
// platform/ reaches the machine only through this header, console.h,
// runtime.h, pstring.h and the machine's machine_limits.h, which sizes what
// crosses the seam (path and name lengths, file sizes, a search's state).
// Video memory, the environment block and storage beyond the program's data
// are reached through calls that copy, never through pointers: on DOS they
// lie outside the program's data segment.  BIOS rows and columns count from
// 0, as the BIOS counts them; the console routines (console.h) count from 1.
#pragma once

#include <stdint.h>

#include "machine_limits.h"  // the machine's own, found through the include path
#include "platform/pstring.h"

namespace pc {

// ---------------------------------------------------------------- machine

// Starts the machine: the terminal (host) and the program's arguments and
// environment.  On the host, without a terminal it says so in one line on
// standard error and ends with status 1.
void machine_start(int argc, char** argv, char** envp);

// Ends the program with the given status: the screen is presented one last
// time, the terminal given back as it was, and what the program left on its
// screen echoed on the normal screen (nothing for a blank one), then the
// trailer line (the run-time's error report) when one is given.
[[noreturn]] void machine_exit(int status, const char* trailer = nullptr);

// Presents the video memory on the terminal now (the program is about to wait).
void machine_flush();

// Called during long work: presents the video memory at most 30 times a second.
void machine_poll();

// The words of the command line, 1 to arg_count(); arg_text(0) is the program.
int arg_count();
const char* arg_text(int i);

// ---------------------------------------------------------------- environment

// The environment block as DOS builds it: NAME=value strings, each ended by a
// zero byte, the whole block ended by an empty string; read by offset from its
// first byte.  environment_segment: where it lies, as the machine names it
// (DOS: the word at offset 2Ch of the program segment prefix); 0 for none.
uint16_t environment_segment();
// The byte at offset at; 0 past the block's end.
uint8_t environment_byte(uint32_t at);
// Copies up to count bytes from offset at into out; returns how many (fewer
// where the block ends).
uint32_t environment_copy(uint32_t at, char* out, uint32_t count);

// ---------------------------------------------------------------- video

constexpr unsigned SCREEN_COLS = 80;
constexpr unsigned SCREEN_ROWS = 25;
constexpr unsigned SCREEN_BYTES = SCREEN_COLS * SCREEN_ROWS * 2;  // 4,000

// Text video memory, page 0: 2,000 cells of a character byte and an attribute
// byte, row after row, addressed by byte offset (cell (row, col) at
// (row * 80 + col) * 2).  The display kind decides where it lies (DOS: B000h
// for a monochrome display, B800h for a colour one) and how it is shown.  The
// callers keep every offset and run inside the 4,000 bytes.
uint8_t video_get(uint16_t at);
void video_put(uint16_t at, uint8_t value);
// A run of bytes out of video memory, and into it.
void video_read(uint16_t at, void* to, uint16_t count);
void video_write(uint16_t at, const void* from, uint16_t count);
// Moves count bytes within video memory; the two runs may overlap.
void video_move(uint16_t to, uint16_t from, uint16_t count);
// Fills cells from the cell at byte offset at with one character and attribute.
void video_fill(uint16_t at, uint8_t ch, uint8_t attr, uint16_t cells);

// The BIOS data area word at 0040h:0063h, the CRT controller's port:
// 3D4h for a colour display, 3B4h for a monochrome one.
uint16_t bios_crtc_port();
// The BIOS video mode: 3 (colour text) or 7 (monochrome text).
uint8_t bios_video_mode();

// Reads an I/O port.  The display status ports (3DAh, 3BAh) read as a retrace
// cycle: bit 0 horizontal retrace, bit 3 vertical retrace.
uint8_t in_port(uint16_t port);
void disable_interrupts();
void enable_interrupts();

// BIOS video service (interrupt 10h), display page 0.
void bios_set_cursor_type(uint8_t first_line, uint8_t last_line);      // 01h
void bios_set_cursor_position(uint8_t row, uint8_t col);               // 02h
void bios_get_cursor(uint8_t& row, uint8_t& col, uint8_t& first_line,  // 03h
                     uint8_t& last_line);
uint16_t bios_read_char_attr();  // 08h: attribute in the high byte
void bios_write_char_attr(uint8_t ch, uint8_t attr, uint16_t count);  // 09h

// ---------------------------------------------------------------- keyboard

// BIOS keyboard service (interrupt 16h): presents the screen, waits for a key
// and returns its scan code in the high byte, its character code in the low.
uint16_t bios_read_key();
// True while a key is waiting (function 01h).
bool bios_key_ready();

// ---------------------------------------------------------------- sound, time

void speaker_on(uint16_t hertz);  // a tone above 18 Hz starts the bell
void speaker_off();
void sleep_ms(uint32_t ms);       // presents the screen first

struct DateTime {
    int32_t year;  // with its century
    uint8_t month, day, hour, minute, second;
};

// Today and now, in local time.
void get_date(uint16_t& year, uint8_t& month, uint8_t& day, uint8_t& weekday);
void get_time(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths);

// ---------------------------------------------------------------- DOS errors

constexpr int DOS_OK = 0;
constexpr int DOS_FILE_NOT_FOUND = 2;
constexpr int DOS_PATH_NOT_FOUND = 3;
constexpr int DOS_TOO_MANY_OPEN = 4;
constexpr int DOS_ACCESS_DENIED = 5;
constexpr int DOS_NO_MEMORY = 8;
constexpr int DOS_BAD_FORMAT = 11;
constexpr int DOS_NO_MORE_FILES = 18;
constexpr int DOS_SHARING_VIOLATION = 32;  // the file is in use and may not be changed now
constexpr int IO_WRITE_FAULT = 101;  // the run-time's code for a short or failed write

// ---------------------------------------------------------------- directories

constexpr uint8_t ATTR_READ_ONLY = 0x01;
constexpr uint8_t ATTR_HIDDEN = 0x02;
constexpr uint8_t ATTR_SYSTEM = 0x04;
constexpr uint8_t ATTR_VOLUME = 0x08;
constexpr uint8_t ATTR_DIRECTORY = 0x10;
constexpr uint8_t ATTR_ARCHIVE = 0x20;

// One directory search and the entry it delivered last (the machine keeps
// at most a small fixed amount of its own between calls, and nothing once a
// search has ended); also an entry as the walk delivers it.
struct SearchRec {
    SearchState state;  // the machine's own (machine_limits.h)
    uint8_t attr;       // DOS attribute byte of the entry
    DateTime time;      // its date and time stamp, in local time
    FileSize size;
    uint16_t name_len;
    char name[NAME_MAX_CHARS + 1];  // its real name, NUL-terminated
};

// The walk of a directory tree is a service of the machine: the program says
// where it starts and whether it goes down and takes the steps in order; the
// machine reads as it reads best (DOS: find first / next over a stack of
// search states; the host: reader threads ahead of the walk, posix/walk.h).
// The order is depth-first: a directory is entered, its entries come in the
// machine's own order (DOS: as DOS gives them; the host: by the bytes of the
// names), each subdirectory is entered where its entry is met, before the rest
// of its parent, and the directory is left.  A subdirectory is an entry whose
// attribute byte is exactly 10h or 12h (a directory with a further bit is an
// entry like a file); it is never delivered as an entry, nor are "." and
// "..", and one whose path text would not fit the path limit is passed over.
// A directory whose search fails (gone, unreadable, being searched further
// up) is entered and left with no entries.  The host never reports the mount
// point of another filesystem, never follows a symbolic link, and never
// leaves the tree.
constexpr bool is_subdir(uint8_t attr) { return attr == ATTR_DIRECTORY || attr == (ATTR_DIRECTORY | ATTR_HIDDEN); }
enum class WalkStep : uint8_t {
    entered,  // dir: the directory now walked (its parent's text, the separator, its name)
    entry,    // rec: an entry of that directory
    left,     // a subdirectory is done; dir: its parent, whose entries go on
    done,     // the start directory is done: the walk is over
};
// Opens the walk of dir (a directory text without a trailing separator, as
// get_current_dir and get_drive_root give it: "" for the host's root, "C:" for
// a DOS drive's root), down into subdirectories or in dir alone, with the
// attribute mask for its entries (the DOS mask rule); a walk already open is
// closed first.  The machine may read at once; the first step enters dir.
void walk_open(const PathText& dir, bool down, uint8_t attr_mask);
// The walk's next step; rec and dir as WalkStep says.  After done the walk
// is closed, and every further call gives done.
WalkStep walk_next(SearchRec& rec, PathText& dir);
// Ends the walk before done (nothing if none is open).
void walk_close();

// Starts a directory search on path: a directory, the machine's separator and
// a DOS pattern ("*" and "?"; "*.*" matches every name) or one exact name (the
// program looks up single names with it; the walk reads the tree).  Entries
// come in the machine's own order (the host's: posix/dirs.cpp), "." and ".."
// as the machine reports them.  0 with the first entry, or a DOS error (18: no
// entries, 3: no such directory).
int find_first(const char* path, uint8_t attr_mask, SearchRec& rec);
// The next entry: 0, or 18 at the end (the search's state is then released).
int find_next(SearchRec& rec);
// Releases the state of a search that is left before its end.
void find_close(SearchRec& rec);

// The current directory as a full path text (host: "/" for the root; DOS:
// "C:\DATA", "C:\" for the root).
int get_current_dir(PathText& dir);
// The root text of the drive that holds the current directory, without a
// trailing separator (host: the mount point of its filesystem, "" for "/";
// DOS: "C:").
int get_drive_root(PathText& root);

// The bytes of a name as the screen shows them, through code page 437 (the
// host's UTF-8 turned into it, "?" for a character it lacks or a byte that is
// not UTF-8; DOS names are code page bytes already); how many (at most cap).
unsigned to_display(const char* text, unsigned len, char* out, unsigned cap);
// What a text file holds for one code page 437 byte of the screen outside
// printable ASCII (1 to 3 bytes, no terminator): the host writes its UTF-8
// form, so that its names read back as they are; DOS the byte itself.
unsigned text_file_char(uint8_t c, char out[4]);

// ---------------------------------------------------------------- files

// The name of vornax's executable as tintex opens it in the current
// directory: the machine's own ("vornax" on the host, "VORNAX.EXE" on DOS).
extern const char FINDER_EXE_NAME[];

// Reading a file: open, size, read, close.  Results are DOS errors.
int file_open_read(const char* name, int& handle);
int file_size(int handle, FileSize& size);
// Reads up to count bytes from where the last read ended, or from offset on;
// fewer only at the end of the file.
int file_read(int handle, void* buffer, uint32_t count, uint32_t& got);
int file_read_at(int handle, FileSize offset, void* buffer, uint32_t count, uint32_t& got);
void file_close(int handle);

// Changing a few bytes of an existing file, as a DOS program does with the
// file opened for reading and writing and a seek before the write: the file
// keeps its length and every other byte.  The handle reads (file_size,
// file_read_at) and is closed with file_close.  The open writes nothing and
// fails as the open for reading and writing would: 2 for no such file, 5 for a
// read-only file (the owner's write bit clear, whoever asks), a directory or a
// file this user may not change, 32 for a file in use that cannot change now.
int file_open_patch(const char* name, int& handle);
// Writes count bytes at offset; offset + count must lie within the file (5
// otherwise).  0, or the DOS error (101 for a full disk).  On failure the
// file is left as it was, as far as the machine can keep it so.
int file_write_at(int handle, FileSize offset, const void* data, uint32_t count);

// Replacing a file whole, or creating it: the new content is written
// completely before it takes the place of the old, so that a failure leaves
// the old file as it was.  replace_begin fails (with the DOS error) when the
// target cannot be replaced (5 for a read-only file or a directory).
int replace_begin(const char* target, int& handle);
// 0, or 101 when the write failed or fell short (a full disk).
int replace_write(int handle, const void* data, uint32_t count);
// Puts the complete new content in the target's place.  The replaced file
// keeps what the machine can keep of it (owner, permissions); a new one gets
// the machine's default.  On failure the target is as it was.
int replace_commit(int handle);
// Drops the new content; the target stays as it was.
void replace_abort(int handle);

// ---------------------------------------------------------------- storage

// Storage the machine keeps for the program beside its data, for what does not
// fit there (screen images, the entries' path texts), reached only by copies
// (DOS: memory from DOS, outside the data segment; host and sim: heap blocks).
// Offsets count from the block's first byte; a copy keeps within the block.
using StoreBlock = uint16_t;  // 0: none
// A zero-filled block of size bytes: 0, or DOS_NO_MEMORY.
int store_take(uint32_t size, StoreBlock& block);
void store_release(StoreBlock block);
void store_read(StoreBlock block, uint32_t at, void* to, uint16_t count);
void store_write(StoreBlock block, uint32_t at, const void* from, uint16_t count);
// Copies between a block and video memory (video offsets as above).
void store_to_video(StoreBlock block, uint32_t at, uint16_t video_at, uint16_t count);
void store_from_video(StoreBlock block, uint32_t at, uint16_t video_at, uint16_t count);

// ---------------------------------------------------------------- programs

// Runs the program at path with one argument and waits for it to end.  The
// terminal is handed to it and taken back with a full repaint.  Returns 0, or
// the DOS error of the launch (for example 5 for a file that may not be run).
int run_program(const char* path, const char* argument);

}  // namespace pc
