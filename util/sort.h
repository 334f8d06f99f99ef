// Sorting an array of fixed-size elements in place, by a comparison routine
// the caller gives: insertion sort for short arrays and parts, otherwise a
// quicksort with an explicit stack of pending parts.
#pragma once

#include <stdint.h>

namespace util {

// True when element a must come before element b.
using LESS_FUNC = bool (*)(const void* a, const void* b);

constexpr uint16_t SMALL_SORT_LIMIT = 10;
constexpr int SORT_STACK_SIZE = 16;

// count elements of size bytes; an array larger than the machine's largest
// object (machine_limits.h: 64 KB on DOS) is the range-check stop.
void SORT_ARRAY(void* list, uint16_t count, uint16_t size, LESS_FUNC less);
void INSERTION_SORT(void* list, uint16_t count, uint16_t size, LESS_FUNC less);
// The address of element i (from 0).
void* ELEMENT_AT(void* list, uint16_t size, uint32_t i);

// The deepest the last sort's stack of pending parts went (for tests).
extern int SORT_STACK_PEAK;

}  // namespace util
