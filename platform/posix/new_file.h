// A new file beside a target while it is written: a file without a name in
// the target's directory, given a hidden name and renamed onto the target only
// once complete, so that a run ended by any means, SIGKILL included, leaves
// nothing behind.  Where the filesystem cannot make a file without a name, it
// has its hidden name from the start: the signal handlers remove such files
// (remove_pending_files), and what a killed run left goes with the next new
// file for the same target.  A new file is locked (flock) while its run
// lives, so that no run removes another's.  Used by the whole-file replace
// (VORNAX.DAT) and the patch of a one-name file (tintex); internal to posix/.
#pragma once

#include <signal.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/pstring.h"

namespace pc::detail {

constexpr unsigned NEW_FILE_PATH = pc::PATH_MAX_CHARS + 1 + 16;

struct NewFile {
    volatile sig_atomic_t active;  // read by the signal handlers, with named and path
    volatile sig_atomic_t named;   // path names the file on the disk
    int fd;                        // open for reading and writing, -1 once closed
    char path[NEW_FILE_PATH];
};

// Makes the new file for target (a path; a name alone stands in the current
// directory), empty, with mode less the umask, after removing what killed
// runs left of their new files for target.  0, or the DOS error.
int new_file_create(const char* target, mode_t mode, NewFile*& file);
// Appends count bytes; 0, or 101 when the write failed or fell short (the
// test machine's full disk counts here).
int new_file_write(NewFile& file, const void* data, uint32_t count);
// Gives the new file the owner, the group and the mode bits of was where one
// is given, writes it to the disk, names it and renames it onto target.  0, or
// the DOS error; on failure the new file is removed and target is as it was.
// Of was's identity the new file takes what the system lets this user give:
// as root all of it; otherwise the group when the user is in it, and the
// set-user-ID (set-group-ID) bit only where the owner (group) could be kept,
// so that no program becomes set-ID to someone it did not belong to.
int new_file_commit(NewFile& file, const char* target, const struct stat* was);
// Closes and removes the new file.
void new_file_discard(NewFile& file);

// One fixed buffer for the copies of whole files (the programs are single-
// threaded): a file of any length goes through it chunk by chunk.
constexpr uint32_t COPY_CHUNK = 64 * 1024;
extern uint8_t copy_buffer[COPY_CHUNK];

}  // namespace pc::detail
