// What MS-DOS sets for the seam: paths of at most 79 characters with the
// drive ("C:\" and 64 more, within an 80-byte buffer), 8.3 names, the
// longest environment string read, objects within the 64 KB data segment, a
// small file buffer, 32-bit file sizes, "\" and ";", and the reserved bytes of
// the disk transfer area that find next continues from.  The DOS build finds
// this header through its include path, which holds this folder alone.
#pragma once

#include <stdint.h>

namespace pc {

constexpr unsigned PATH_MAX_CHARS = 79;   // 80 bytes with the terminator
constexpr unsigned NAME_MAX_CHARS = 12;   // "NAME.EXT": 13 bytes with the terminator
// An environment string is read up to 255 characters; a longer one is cut
// there, as every string assignment cuts (SET makes none longer; a longer
// PATH is searched as far as it fits).
constexpr unsigned ENV_MAX_CHARS = 255;

// The largest array the programs address as one object: it must lie
// within the 64 KB data segment, every offset a 16-bit one.
constexpr uint32_t OBJECT_MAX_BYTES = 0xFFFFu;

// The buffer a file is written through (the list dump): a few sectors.
constexpr unsigned IO_BUFFER_BYTES = 512;

using FileSize = uint32_t;

constexpr char PATH_SEPARATOR = '\\';
constexpr char PATH_LIST_SEPARATOR = ';';
// COMMAND.COM finds a command in the current directory first, then along PATH.
constexpr bool COMMANDS_IN_CURRENT_DIR = true;

// The first 21 bytes of the disk transfer area after find first (4Eh) or
// find next (4Fh): DOS's own state of the search, handed back before the
// next find next.
struct SearchState {
    uint8_t reserved[21];
};

}  // namespace pc
