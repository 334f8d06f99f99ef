// Sorting an array of fixed-size elements in place.  The sort knows nothing
// of the elements: it moves them as blocks of bytes and asks the caller's
// comparison which of two comes first.  Short arrays and short parts go to
// insertion sort; longer ones to a quicksort that keeps its pending parts on
// a fixed stack instead of recursing.
#include "util/sort.h"

#include <string.h>

#include "platform/pc.h"
#include "platform/runtime.h"

namespace util {

int SORT_STACK_PEAK = 0;

namespace {

// The comparison of the sort under way (the module is not reentrant).
LESS_FUNC current_less = nullptr;

struct Part {
    uint16_t low, high;
};

}  // namespace

void* ELEMENT_AT(void* list, uint16_t size, uint32_t i) {
    // The offset is formed in 32 bits; the sorts admit only arrays the
    // machine addresses as one object (SORT_ARRAY, INSERTION_SORT).
    uint32_t offset = i * static_cast<uint32_t>(size);
    return static_cast<uint8_t*>(list) + offset;
}

namespace {

// An array larger than the machine's largest object is the range-check stop.
void check_extent(uint16_t count, uint16_t size) {
    if (static_cast<uint32_t>(count) * size > pc::OBJECT_MAX_BYTES) rt::run_error(rt::ERR_RANGE_CHECK);
}

}  // namespace

void INSERTION_SORT(void* list, uint16_t count, uint16_t size, LESS_FUNC less) {
    if (count == 0) return;
    check_extent(count, size);
    current_less = less;
    uint8_t* held = static_cast<uint8_t*>(rt::get_mem(size));
    for (int32_t i = 1; i < count; ++i) {
        memcpy(held, ELEMENT_AT(list, size, i), size);
        int32_t j = i - 1;
        while (j >= 0 && current_less(held, ELEMENT_AT(list, size, j))) {
            memcpy(ELEMENT_AT(list, size, j + 1), ELEMENT_AT(list, size, j), size);
            --j;
        }
        memcpy(ELEMENT_AT(list, size, j + 1), held, size);
    }
    rt::free_mem(held);
}

void SORT_ARRAY(void* list, uint16_t count, uint16_t size, LESS_FUNC less) {
    SORT_STACK_PEAK = 0;
    check_extent(count, size);
    if (count <= SMALL_SORT_LIMIT) {
        INSERTION_SORT(list, count, size, less);
        return;
    }
    current_less = less;
    uint8_t* pivot = static_cast<uint8_t*>(rt::get_mem(size));
    uint8_t* swap = static_cast<uint8_t*>(rt::get_mem(size));

    // The larger part of every split is the one that waits here and the
    // smaller one is worked on at once, so the stack never holds more than
    // log2(count) parts: 16 suffice for any 16-bit count.
    Part stack[SORT_STACK_SIZE];
    int depth = 0;
    auto push = [&](int32_t low, int32_t high) {
        stack[depth].low = static_cast<uint16_t>(low);
        stack[depth].high = static_cast<uint16_t>(high);
        ++depth;
        if (depth > SORT_STACK_PEAK) SORT_STACK_PEAK = depth;
    };
    auto sort_short = [&](int32_t low, int32_t high) {
        INSERTION_SORT(ELEMENT_AT(list, size, low), static_cast<uint16_t>(high - low + 1), size,
                       less);
        current_less = less;
    };

    push(0, count - 1);
    while (depth > 0) {
        --depth;
        int32_t low = stack[depth].low;
        int32_t high = stack[depth].high;
        for (;;) {
            // Partition around the middle element.
            int32_t i = low;
            int32_t j = high;
            memcpy(pivot, ELEMENT_AT(list, size, (low + high) / 2), size);
            do {
                while (current_less(ELEMENT_AT(list, size, i), pivot)) ++i;
                while (current_less(pivot, ELEMENT_AT(list, size, j))) --j;
                if (i <= j) {
                    void* at_i = ELEMENT_AT(list, size, i);
                    void* at_j = ELEMENT_AT(list, size, j);
                    memcpy(swap, at_j, size);
                    memmove(at_j, at_i, size);
                    memcpy(at_i, swap, size);
                    ++i;
                    --j;
                }
            } while (i <= j);

            // One less than the number of elements on each side.
            int32_t right = high - i;
            int32_t left = j - low;
            if (right == 0) {
                high = j;
            } else if (left == 0) {
                low = i;
            } else if (right > left) {
                if (right <= SMALL_SORT_LIMIT)
                    sort_short(i, high);
                else
                    push(i, high);
                high = j;
            } else {
                if (left <= SMALL_SORT_LIMIT)
                    sort_short(low, j);
                else
                    push(low, j);
                low = i;
            }

            if (high - low > SMALL_SORT_LIMIT) continue;
            if (high - low > 0) sort_short(low, high);
            break;
        }
    }

    rt::free_mem(swap);
    rt::free_mem(pivot);
}

}  // namespace util
