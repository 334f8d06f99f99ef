// What the shared host services (files, directories, environment, launch,
// video copies, storage) need from the machine they run on, and what they
// offer the machines.  Internal to platform/.
#pragma once

#include <signal.h>
#include <stddef.h>
#include <stdint.h>

#include <initializer_list>

namespace pc::detail {

// Provided by each machine.
uint8_t* video_buffer();  // its 4,000 bytes of video memory, which the shared video copies reach
void terminal_release();  // hand the terminal to a child program
void terminal_reclaim();  // take it back and repaint the whole screen
void machine_set_args(int argc, char** argv, char** envp);

// Faults that the test machine injects; the host leaves them off.
struct Faults {
    int next_open_error;     // 0: none
    long disk_full_after;    // < 0: none
    long written;            // bytes written by replacing writes so far
    uint64_t read;           // bytes read from files so far (counted, never refused)
};
extern Faults faults;
// A fault the tests set: new files are made with a name from the start, as
// on a filesystem that cannot make a file without one.
extern bool unnamed_files_refused;
// The injected open fault (0: none), used up by the call that takes it.
int take_open_fault();

// Forgets what the patch of a file kept for handle (file_close calls it).
void patch_forget(int handle);

// Maps an errno value to the DOS error number of the design.
int dos_error_from_errno(int err);

// Writes count bytes whole, at offset or (offset < 0) where the file stands;
// false with errno set on failure.  Async-signal-safe.
bool write_all(int fd, const void* data, size_t count, int64_t offset = -1);

// Removes the new files of replacements that have not been committed.
// Async-signal-safe: the host's signal handlers call it.
void remove_pending_files();

// The child program that run_program waits for (0: none), in a process group
// of its own (whose id is the child's), to which the host's handlers of the
// ending signals pass their signal on.  Set and cleared with those signals
// blocked, and cleared before the child is reaped: the group it names can
// never be another's.
extern volatile int running_child;

// The terminal whose foreground a child program is given while it runs, as a
// shell's job is (-1, the default: none; the child runs beside the program).
void set_child_terminal(int fd);
// While a child has the foreground: gives it back to the program's own
// process group.  Async-signal-safe; does nothing otherwise.
void take_foreground_back();
// True when sig is ignored now (as nohup or a background job leaves it).
bool signal_ignored(int sig);
// The set of the given signals.  Async-signal-safe.
sigset_t signal_set(std::initializer_list<int> sigs);
// Sets handler for sig, with no flags and nothing blocked; the action until
// now goes to before where given.  Async-signal-safe.
void set_action(int sig, void (*handler)(int), struct sigaction* before = nullptr);

// The environment block, from the process's environment or as given.
void set_environment_from(char** envp);
void set_environment_block(const char* block, uint32_t size);

// The walk's readers: how many threads read directories during a walk, the
// walk's own included.  0 or 1: the plain walk; negative: the default
// (VORNAX_READAHEAD, read once, else the CPUs the process may use, at most
// twelve).  Takes effect when the next walk opens.
void set_readahead_threads(int threads);
// The number of those threads the next walk will use.
int walk_threads();
// What the readers may hold read ahead of the walk: directories and bytes
// (0, 0: the defaults).  For tests; takes effect when the next walk opens.
void set_walk_budget(size_t nodes, size_t bytes);

}  // namespace pc::detail
