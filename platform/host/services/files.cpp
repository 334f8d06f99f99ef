// Reading files, and replacing a file whole through a new file beside it.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "platform/pc.h"
#include "platform/services.h"

namespace pc::detail {
// A zero next_open_error lets opens go ahead, and a negative disk_full_after puts no limit on
// writes.
Faults faults = {0, -1, 0};
}  // namespace pc::detail

namespace pc {
namespace {

using detail::faults;

// The injected open fault, used up by the call that takes it.
int take_open_fault() {
    int err = faults.next_open_error;
    faults.next_open_error = 0;
    return err;
}

// ---------------------------------------------------------------- reading

int open_checked(const char* name, int flags, bool for_update, int& handle) {
    handle = -1;
    // The injected value is returned as it is, without passing through dos_error_from_errno, so it
    // must already be a DOS error code.
    if (int err = take_open_fault()) return err;
    int fd = open(name, flags | O_CLOEXEC);
    if (fd < 0) return detail::dos_error_from_errno(errno);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        // Saved first, because close may overwrite errno.
        int err = errno;
        close(fd);
        return detail::dos_error_from_errno(err);
    }
    // DOS opens no directory, and it opens a read-only file for reading only
    // whoever asks, root included.
    if (S_ISDIR(st.st_mode) || (for_update && (st.st_mode & S_IWUSR) == 0)) {
        close(fd);
        return DOS_ACCESS_DENIED;
    }
    handle = fd;
    return DOS_OK;
}

// ---------------------------------------------------------------- replacing

constexpr unsigned PATH_BUF = HOST_PATH_MAX + 1 + 16;
// A fifth replacement begun while four are active gets DOS_TOO_MANY_OPEN.
constexpr int MAX_PENDING = 4;

// A replacement in progress.  The signal handlers read active and temp only.
struct Pending {
    // Set only once temp is complete and cleared only after temp has been unlinked or renamed, so
    // a handler that sees it set can unlink temp at any moment.
    volatile sig_atomic_t active;
    int fd;
    bool failed;      // a write failed: the new file must not replace the target
    bool had_target;
    mode_t mode;      // the target's permission bits
    char temp[PATH_BUF];
    char target[PATH_BUF];
};
// A fixed array, so a signal handler can walk it without touching the heap. A slot is taken by
// replace_begin and given up by replace_commit, whatever its result, or by replace_abort.
Pending pending[MAX_PENDING];

Pending* pending_for(int handle) {
    for (Pending& p : pending)
        if (p.active && p.fd == handle) return &p;
    return nullptr;
}

// Unlinks before clearing active: a signal in between merely unlinks a name that is already gone,
// while the other order could leave the new file behind.
void discard(Pending& p) {
    close(p.fd);
    unlink(p.temp);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    p.active = 0;
}

// The new file's name: the target's directory, then "." (hidden), the
// target's name (cut so the whole name stays within 255 bytes), "." and six
// random characters.
bool make_temp_name(const char* target, unsigned attempt, char* out) {
    const char* slash = strrchr(target, '/');
    size_t dir_len = slash ? static_cast<size_t>(slash - target + 1) : 0;
    const char* base = target + dir_len;
    size_t base_len = strlen(base);
    // 247 leaves room for the leading dot, the second dot and six characters: 1 + 247 + 7 = 255.
    if (base_len > 247) base_len = 247;
    if (dir_len + 1 + base_len + 7 + 1 > PATH_BUF) return false;

    static const char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The attempt number changes the seed even if the clock has not moved between two tries.
    // Uniqueness does not rest on this value but on O_EXCL in replace_begin.
    uint64_t r = static_cast<uint64_t>(ts.tv_nsec) ^ (static_cast<uint64_t>(ts.tv_sec) << 30) ^
                 (static_cast<uint64_t>(getpid()) << 16) ^ (attempt * 0x9E3779B97F4A7C15ull);
    char* w = out;
    memcpy(w, target, dir_len), w += dir_len;
    *w++ = '.';
    memcpy(w, base, base_len), w += base_len;
    *w++ = '.';
    for (int i = 0; i < 6; ++i) {
        r = r * 6364136223846793005ull + 1442695040888963407ull;
        *w++ = DIGITS[(r >> 33) % 62];
    }
    *w = '\0';
    return true;
}

// Carries on after short writes and interrupted calls. A write that returns 0 counts as failure,
// so the loop cannot spin without progress.
bool write_all(int fd, const char* data, uint32_t count) {
    while (count > 0) {
        ssize_t n = write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= static_cast<uint32_t>(n);
    }
    return true;
}

}  // namespace

int file_open_read(const char* name, int& handle) { return open_checked(name, O_RDONLY, false, handle); }

int file_open_update(const char* name, int& handle) { return open_checked(name, O_RDWR, true, handle); }

int file_size(int handle, uint64_t& size) {
    struct stat st;
    if (fstat(handle, &st) != 0) return detail::dos_error_from_errno(errno);
    size = static_cast<uint64_t>(st.st_size);
    return DOS_OK;
}

// Reads until count bytes have arrived or the file ends, so DOS_OK with got below count means end
// of file. After an error, got still tells how many bytes were read before it.
int file_read(int handle, void* buffer, uint32_t count, uint32_t& got) {
    got = 0;
    char* p = static_cast<char*>(buffer);
    while (got < count) {
        ssize_t n = read(handle, p + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return detail::dos_error_from_errno(errno);
        if (n == 0) break;
        got += static_cast<uint32_t>(n);
    }
    return DOS_OK;
}

void file_close(int handle) { close(handle); }

int replace_begin(const char* target, int& handle) {
    handle = -1;
    if (int err = take_open_fault()) return err;
    if (strlen(target) > HOST_PATH_MAX) return DOS_PATH_NOT_FOUND;

    struct stat st;
    bool had_target = stat(target, &st) == 0;
    // Only a missing target is acceptable here; after any other stat failure it is unknown what
    // would be replaced.
    if (!had_target && errno != ENOENT) return detail::dos_error_from_errno(errno);
    // Checked here because rename asks for write permission on the directory, not on the target,
    // and would replace a read-only file.
    if (had_target && (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0)) return DOS_ACCESS_DENIED;

    Pending* slot = nullptr;
    for (Pending& p : pending)
        if (!p.active) {
            slot = &p;
            break;
        }
    // The slot found stays inactive until the end of this function, so the error returns below
    // need not release it.
    if (slot == nullptr) return DOS_TOO_MANY_OPEN;

    // Without a target the new file gets 0666 less the umask from open itself.
    mode_t create_mode = had_target ? 0600 : 0666;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        if (!make_temp_name(target, attempt, slot->temp)) return DOS_PATH_NOT_FOUND;
        // O_EXCL makes open fail with EEXIST rather than reuse an existing file; only that error
        // leads to another name. With a target present, mode 0600 keeps the contents private until
        // replace_commit applies the target's mode.
        fd = open(slot->temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
        if (fd < 0 && errno != EEXIST) return detail::dos_error_from_errno(errno);
    }
    if (fd < 0) return DOS_ACCESS_DENIED;

    slot->fd = fd;
    slot->failed = false;
    slot->had_target = had_target;
    // Keeps the permission bits alone: 0100644 becomes 0644. Without a target st was never filled
    // in, and replace_commit ignores mode.
    slot->mode = had_target ? (st.st_mode & 0777) : 0;
    // Fits, since the length was checked against HOST_PATH_MAX above.
    strcpy(slot->target, target);
    // Keeps the compiler from setting active before temp is written, as seen by a handler on this
    // thread.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot->active = 1;
    handle = fd;
    return DOS_OK;
}

int replace_write(int handle, const void* data, uint32_t count) {
    Pending* p = pending_for(handle);
    if (p == nullptr || p->failed) return IO_WRITE_FAULT;
    uint32_t allowed = count;
    // The limit counts bytes over all replacements together. With disk_full_after 100, written 80
    // and count 50, 20 bytes are written and the call then fails.
    if (faults.disk_full_after >= 0) {
        long room = faults.disk_full_after - faults.written;
        if (room < 0) room = 0;
        if (static_cast<unsigned long>(room) < allowed) allowed = static_cast<uint32_t>(room);
    }
    bool ok = write_all(p->fd, static_cast<const char*>(data), allowed);
    if (ok) faults.written += allowed;
    if (!ok || allowed < count) {
        // The failure sticks: later writes are refused and replace_commit discards the new file,
        // so the old target survives even if the caller overlooks this result.
        p->failed = true;
        return IO_WRITE_FAULT;
    }
    return DOS_OK;
}

int replace_commit(int handle) {
    Pending* p = pending_for(handle);
    if (p == nullptr) return DOS_ACCESS_DENIED;
    if (p->failed) {
        discard(*p);
        return IO_WRITE_FAULT;
    }
    if (p->had_target && fchmod(p->fd, p->mode) != 0) {
        int err = errno;
        discard(*p);
        return detail::dos_error_from_errno(err);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (fsync(p->fd) != 0) {
        discard(*p);
        return IO_WRITE_FAULT;
    }
    int closed = close(p->fd);
    // The descriptor number may be reused from here on. With -1, a later discard cannot close
    // somebody else's file.
    p->fd = -1;
    if (closed != 0) {
        discard(*p);
        return IO_WRITE_FAULT;
    }
    // Replaces the target in one step: whoever opens it gets the old file or the new one, never a
    // mixture.
    if (rename(p->temp, p->target) != 0) {
        int err = errno;
        discard(*p);
        return detail::dos_error_from_errno(err);
    }
    p->active = 0;
    return DOS_OK;
}

void replace_abort(int handle) {
    if (Pending* p = pending_for(handle)) discard(*p);
}

namespace detail {

// Only unlinks, which is allowed in a signal handler. Slots stay active and descriptors open, so
// it suits a process about to end, as in stop_now.
void remove_pending_files() {
    for (Pending& p : pending)
        if (p.active) unlink(p.temp);
}

}  // namespace detail
}  // namespace pc
