// Sorting the file list: F3 by path and name, F4 by date and time.  The line
// of each entry and what it keeps beside it (its path and full date) move
// together.
#include "finder/finder.h"
#include "platform/console.h"
#include "util/sort.h"

namespace finder {

namespace {

constexpr unsigned DIRECTORY_FIELD = 25;
constexpr uint8_t PATH_SEPARATOR = pc::PATH_SEPARATOR;

// The order of one byte of the directory field.  The separator sorts after
// every other character, so that a directory's own files come before those
// of its subdirectories (a blank follows the shorter path) and a sibling
// whose name runs on with further characters (dosx beside dos) comes
// between the two.
unsigned directory_order(uint8_t c) { return c == PATH_SEPARATOR ? 0x100u : c; }

// The slot of FILE_LIST that an element address points at.
unsigned slot_of(const void* element) {
    return static_cast<unsigned>(static_cast<const Entry*>(element) - FILE_LIST);
}

// The sort runs over the slot numbers; the comparisons read the entries they
// name, so the numbers end in the order the slots themselves would take.
uint16_t ORDER[LIST_SLOTS + 1];

bool less_order_by_name(const void* a, const void* b) {
    return LESS_BY_NAME(&FILE_LIST[*static_cast<const uint16_t*>(a)],
                        &FILE_LIST[*static_cast<const uint16_t*>(b)]);
}
bool less_order_by_date(const void* a, const void* b) {
    return LESS_BY_DATE(&FILE_LIST[*static_cast<const uint16_t*>(a)],
                        &FILE_LIST[*static_cast<const uint16_t*>(b)]);
}

// Puts slot ORDER[k] into slot k for k = 1 to count, cycle by cycle, with
// one entry held aside at a time.
void apply_order(uint16_t count) {
    static Entry held_entry;
    static EntryInfo held_info;
    static pc::DateTime held_time;
    for (uint16_t start = 1; start <= count; ++start) {
        if (ORDER[start] == start) continue;
        held_entry = FILE_LIST[start];
        held_info = FILE_INFO[start];
        held_time = ENTRY_TIME(start);
        uint16_t k = start;
        for (;;) {
            uint16_t from = ORDER[k];
            ORDER[k] = k;
            if (from == start) {
                FILE_LIST[k] = held_entry;
                FILE_INFO[k] = held_info;
                SET_ENTRY_TIME(k, held_time);
                break;
            }
            FILE_LIST[k] = FILE_LIST[from];
            FILE_INFO[k] = FILE_INFO[from];
            SET_ENTRY_TIME(k, ENTRY_TIME(from));
            k = from;
        }
    }
}

// Date and time at the precision shown: year, month, day, hour, minute.
int64_t minute_key(const pc::DateTime& t) {
    int64_t key = t.year;
    key = key * 13 + t.month;
    key = key * 32 + t.day;
    key = key * 24 + t.hour;
    key = key * 60 + t.minute;
    return key;
}

}  // namespace

bool LESS_BY_NAME(const void* a, const void* b) {
    const Entry& x = *static_cast<const Entry*>(a);
    const Entry& y = *static_cast<const Entry*>(b);
    unsigned n = x.length() < y.length() ? x.length() : y.length();
    for (unsigned i = 0; i < n; ++i) {
        uint8_t cx = static_cast<uint8_t>(x.ch[i]);
        uint8_t cy = static_cast<uint8_t>(y.ch[i]);
        if (cx == cy) continue;
        if (i < DIRECTORY_FIELD) return directory_order(cx) < directory_order(cy);
        return cx < cy;
    }
    return x.length() < y.length();
}

bool LESS_BY_DATE(const void* a, const void* b) {
    return minute_key(ENTRY_TIME(static_cast<uint16_t>(slot_of(a)))) <
           minute_key(ENTRY_TIME(static_cast<uint16_t>(slot_of(b))));
}

void SHOW_SORTING() {
    con::textcolor(143);  // white, blinking
    con::textbackground(0);
    con::gotoxy(31, 25);
    con::write("    Sorting...    ");
}

void SORT_FILES(char LETTER) {
    con::gotoxy(1, 25);
    SHOW_SORTING();

    for (uint16_t k = 1; k <= FILE_COUNT; ++k) ORDER[k] = k;
    util::SORT_ARRAY(&ORDER[1], FILE_COUNT, sizeof(ORDER[0]),
                     LETTER == 'D' ? less_order_by_date : less_order_by_name);
    apply_order(FILE_COUNT);

    toolkit::DIALOG(BROWSE_MESSAGE);
    if (!MONO_SCREEN) {
        con::textcolor(toolkit::LIGHTFORE);
        con::textbackground(toolkit::BACKGROUND);
    }
}

}  // namespace finder
