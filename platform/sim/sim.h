// The test machine: a scripted keyboard, a settable clock and display kind,
// screen snapshots, retrace counts and file faults.  It shares the host's
// file, directory, environment and launch services, so tests use real
// temporary trees.
//
// A test resets the machine, sets what it needs, and runs a routine or a whole
// program with run(); the program's end (machine_exit) comes back as its exit
// status.  Waiting for a key with an empty script ends the run with
// OutOfKeys: it fails the test and never hangs.
#pragma once

#include <stdint.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace sim {

enum class Display { colour, mono };

// A fresh machine: blank screen (blanks in attribute 07h), cursor at row 0,
// column 0 with scan lines 6-7, colour display, 5 March 1989 12:00:00, no
// arguments, the process's environment, no keys, no faults.
void reset();

void set_display(Display kind);
void set_clock(int year, int month, int day, int hour = 12, int minute = 0, int second = 0);
// The command-line words (without the program's name).
void set_args(std::vector<std::string> args);
// Replaces the environment block by these NAME=value strings.
void set_environment(std::vector<std::string> strings);

// Keys, as BIOS pairs (bioskeys.h).  Text gives each character's US key.
void push_keys(std::initializer_list<uint16_t> keys);
void push_key(uint16_t key);
void push_text(const std::string& text);
size_t keys_left();
uint16_t key_for_char(char c);

// Thrown by the machine when the program ends, and when it waits for a key
// that the script does not hold.
struct Halt {
    int status;
    std::string trailer;
};
struct OutOfKeys {};

// Runs body on the machine and returns the program's exit status, or -1 when
// body returned by itself.  OutOfKeys is reported through
// report_script_short (-2).
int run(const std::function<void()>& body);
// How run reports a wait for a key the script does not hold: by default on
// standard error; the test programs make it a test failure (so that the
// machine itself needs no test framework, and a benchmark over it starts
// without one).
extern void (*report_script_short)(const char* what);
// The trailer of the last run's end ("Runtime error N"), if any.
const std::string& last_trailer();

// Screen cells, column and row counted from 1.
uint8_t ch(int col, int row);
uint8_t attr(int col, int row);
// n characters of a row from col on (code page 437 bytes as they are).
std::string text(int col, int row, int n);
std::string row_text(int row);  // the whole row, 80 characters
std::vector<uint8_t> snapshot();  // the 4,000 bytes of video memory
uint8_t* video();  // the video memory itself, for a test to write into
void load_screen(const std::vector<uint8_t>& image);

// The BIOS cursor.
struct Cursor {
    int row, col;  // from 0
    int first_line, last_line;
};
Cursor cursor();
void set_cursor(int row, int col, int first_line, int last_line);
bool cursor_hidden();

// Port reads of the display status port: how many vertical and horizontal
// retraces began as the program observed them, and how many interrupt
// disables it made.  reset() zeroes them; so does clear_counts().
unsigned vertical_retraces();
unsigned horizontal_retraces();
unsigned interrupt_disables();
bool interrupts_enabled();
void clear_counts();

// Sound and time: the tones started (hertz) and the milliseconds slept.
struct Tone {
    int hertz;
    uint32_t at_ms;  // the machine's milliseconds slept before it started
};
const std::vector<Tone>& tones();
uint32_t slept_ms();

// File faults: the next open (file_open_read, file_open_patch) or
// replace_begin fails with this DOS error; a write to a new file (a replace,
// or the copy through which a patch replaces a file with one name) fails with
// 101 once this many bytes have been written.
void fail_next_open(int dos_error);
void disk_full_after(long bytes);
void clear_faults();
// The bytes read from files since the last reset or clear_faults.
uint64_t bytes_read();

// Program launches run for real (run_program); this counts the times the
// terminal was handed over to a program and taken back.
unsigned terminal_handovers();  // times the terminal was handed over and taken back

}  // namespace sim
