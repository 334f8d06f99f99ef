// The language run-time: command-line words, conversion of text to integers,
// the numbered run-time error stop, program end and heap blocks.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/pstring.h"

namespace rt {

// The run-time's error numbers that code names (a DOS error stops as itself).
constexpr int ERR_DISK_WRITE = 101;
constexpr int ERR_RANGE_CHECK = 201;
constexpr int ERR_HEAP_OVERFLOW = 203;

// Starts the run-time (the first module start-up).
void start();

// The number of command-line words, and word i (1 = first), cut at 255;
// an absent word is empty.
int param_count();
void param_str(int i, MaxString& word);

// Integer conversion of text: leading blanks are skipped, then an optional
// "+" or "-", then decimal digits or "$" and hexadecimal digits (either case).
// Returns true and the value when the whole text is such a number (of at most
// 32 bits), false otherwise.
bool val(const char* text, unsigned len, int32_t& value);
template <unsigned M, typename L>
bool val(const BoundedString<M, L>& s, int32_t& value) { return val(s.ch, s.len, value); }

// The DOS error code of the last DOS call that the run-time made for the
// program (0 after success).
extern int dos_error;

// Ends the program with the given exit status.
[[noreturn]] void halt(int status);
// The numbered run-time error stop: "Runtime error N" once the terminal is
// given back, exit status N.
[[noreturn]] void run_error(int number);

// A heap block of size bytes; an exhausted heap is the heap-overflow stop.
void* get_mem(size_t size);
void free_mem(void* block);

}  // namespace rt
