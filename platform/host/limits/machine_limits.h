// What the host (and the test machine, which shares its services) sets for
// the seam: sizes, the path conventions and the state one directory search
// keeps.  The build finds this header through its include path; another
// machine has its own beside its other sources.
#pragma once

#include <stdint.h>

namespace pc {

// Path texts hold up to 4,095 bytes; a name up to 255 (the host's limits).
constexpr unsigned PATH_MAX_CHARS = 4095;
constexpr unsigned NAME_MAX_CHARS = 255;
// An environment string is read up to this many characters and cut there, as
// every string assignment cuts (a longer PATH is searched as far as it fits).
constexpr unsigned ENV_MAX_CHARS = 4095;

// The largest array the programs address as one object.
constexpr uint32_t OBJECT_MAX_BYTES = 0x7FFFFFFFu;

// The buffer a file is written through (the list dump).
constexpr unsigned IO_BUFFER_BYTES = 4096;

using FileSize = uint64_t;

constexpr char PATH_SEPARATOR = '/';
constexpr char PATH_LIST_SEPARATOR = ':';
// A command is looked for along PATH only: a POSIX shell never runs a
// program from the current directory unless PATH names it.
constexpr bool COMMANDS_IN_CURRENT_DIR = false;

// A directory search: the snapshot being read (0: none) and the next of its
// entries to deliver.
struct SearchState {
    uint32_t handle;
    uint32_t next;
};

}  // namespace pc
