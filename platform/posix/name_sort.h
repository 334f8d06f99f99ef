// Sorting a directory's entries into the byte order of their names, as
// compare_text gives it (unsigned bytes, a name before the longer ones it
// begins), by keys of their first twelve bytes: most names are told apart
// by the key alone.  Shared by the directory search and its read-ahead.
// Internal to the services.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "platform/posix/dir_read.h"

namespace pc::detail {

// The sort key of an entry: the first twelve bytes of its name and which
// entry it is, in sixteen bytes: a large directory's keys take half the room
// of its entries.
struct NameKey {
    uint64_t hi;
    uint32_t mid;
    uint32_t index;
};
// A run of sorted keys alike in their first twelve bytes, to be sorted by
// the bytes after them.
struct KeyRun {
    uint32_t from, to;
};
// The room a sort takes, kept by its thread from one directory to the next.
struct SortRoom {
    std::vector<NameKey> keys;    // the sorted order: keys[i].index is the entry at i
    std::vector<NameKey> sorted;  // the radix sort's other half
    std::vector<KeyRun> runs;     // a shared sort's runs
};

// Sorts the keys of entries (room.keys: one per entry, none for fewer than
// two) into the byte order of their names in pool, which holds sixteen
// bytes more than its names meanwhile (names are read as whole words).
// With share, the runs alike in their first twelve bytes of a directory of
// very many names are sorted by whichever threads come by, the longest first.
void sort_by_name(const std::vector<DirEntry>& entries, const char* pool, SortRoom& room,
                  const Sharing* share = nullptr);
// Puts the entries in the order of the sorted keys, where they are.
void permute_in_place(std::vector<DirEntry>& entries, std::vector<NameKey>& keys);
// Empties the room, and gives back what passes keep_bytes a vector.
void release_sort_room(SortRoom& room, size_t keep_bytes);

}  // namespace pc::detail
