// New files beside their targets (new_file.h): making, writing, owner and
// mode, naming and rename, and the removal of what killed runs left.
#include "platform/posix/new_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "platform/pc.h"
#include "platform/posix/services.h"

namespace pc::detail {

uint8_t copy_buffer[COPY_CHUNK];
bool unnamed_files_refused = false;

namespace {

constexpr int MAX_NEW_FILES = 4;
NewFile new_files[MAX_NEW_FILES];

constexpr unsigned BASE_MAX = 247;  // the target's name in a new file's name
constexpr unsigned RANDOM_CHARS = 6;
const char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Where target's name begins (after its directory and "/").
size_t dir_length(const char* target) {
    const char* slash = strrchr(target, '/');
    return slash ? static_cast<size_t>(slash - target + 1) : 0;
}

// The new file's name: the target's directory, "." (hidden), the target's
// name (cut to keep the whole within 255 bytes), "." and six random characters.
bool make_name(const char* target, unsigned attempt, char* out) {
    size_t dir_len = dir_length(target);
    const char* base = target + dir_len;
    size_t base_len = strlen(base);
    if (base_len > BASE_MAX) base_len = BASE_MAX;
    if (dir_len + 1 + base_len + 1 + RANDOM_CHARS + 1 > NEW_FILE_PATH) return false;

    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t r = static_cast<uint64_t>(ts.tv_nsec) ^ (static_cast<uint64_t>(ts.tv_sec) << 30) ^
                 (static_cast<uint64_t>(getpid()) << 16) ^ (attempt * 0x9E3779B97F4A7C15ull);
    char* w = out;
    memcpy(w, target, dir_len), w += dir_len;
    *w++ = '.';
    memcpy(w, base, base_len), w += base_len;
    *w++ = '.';
    for (unsigned i = 0; i < RANDOM_CHARS; ++i) {
        r = r * 6364136223846793005ull + 1442695040888963407ull;
        *w++ = DIGITS[(r >> 33) % 62];
    }
    *w = '\0';
    return true;
}

// The directory of target, for open and opendir ("." for a name alone).
bool directory_of(const char* target, char* out, size_t cap) {
    size_t len = dir_length(target);
    if (len == 0) {
        strcpy(out, ".");
        return true;
    }
    if (len >= cap) return false;
    memcpy(out, target, len);
    out[len] = '\0';
    return true;
}

// A name a new file for target has: "." base "." and six of DIGITS.
bool is_new_file_name(const char* name, const char* base, size_t base_len) {
    if (name[0] != '.' || strncmp(name + 1, base, base_len) != 0 || name[1 + base_len] != '.') return false;
    const char* tail = name + 2 + base_len;
    return strlen(tail) == RANDOM_CHARS && strspn(tail, DIGITS) == RANDOM_CHARS;
}

// Removes the new files for target that killed runs left: regular files of
// the new files' form whose lock nobody holds (a live run holds its own).
void remove_leftovers(const char* target) {
    char dir[NEW_FILE_PATH];
    if (!directory_of(target, dir, sizeof dir)) return;
    const char* base = target + dir_length(target);
    size_t base_len = strlen(base);
    if (base_len > BASE_MAX) base_len = BASE_MAX;
    DIR* d = opendir(dir);
    if (d == nullptr) return;
    while (dirent* e = readdir(d)) {
        if (!is_new_file_name(e->d_name, base, base_len)) continue;
        int fd = openat(dirfd(d), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, named;
        // Removed only while the name is still the file that was locked.
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dirfd(d), e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == held.st_ino &&
            named.st_dev == held.st_dev)
            unlinkat(dirfd(d), e->d_name, 0);
        close(fd);
    }
    closedir(d);
}

// The new file without a name, in target's directory; -1 with errno set.
int open_unnamed(const char* target, mode_t mode) {
    char dir[NEW_FILE_PATH];
    if (!directory_of(target, dir, sizeof dir)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

// The new file with its hidden name, locked; -1 with errno set.  A name that
// another run's clean-up removed before the lock was taken is given up.
int open_named(const char* target, mode_t mode, char* path) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        if (!make_name(target, attempt, path)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        struct stat held, named;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && stat(path, &named) == 0 &&
            named.st_ino == held.st_ino && named.st_dev == held.st_dev)
            return fd;
        close(fd);
    }
    errno = EACCES;
    return -1;
}

// Gives the unnamed new file its hidden name.  0, or errno.
int name_file(NewFile& file, const char* target) {
    char through_proc[32];
    snprintf(through_proc, sizeof through_proc, "/proc/self/fd/%d", file.fd);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        if (!make_name(target, attempt, file.path)) return ENAMETOOLONG;
        int linked = linkat(file.fd, "", AT_FDCWD, file.path, AT_EMPTY_PATH);
        if (linked != 0 && errno != EEXIST)
            linked = linkat(AT_FDCWD, through_proc, AT_FDCWD, file.path, AT_SYMLINK_FOLLOW);
        if (linked == 0) {
            file.named = 1;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// The owner, group and mode bits of was, as new_file_commit says.  0, or the
// DOS error of the mode change.
int take_identity(NewFile& file, const struct stat& was) {
    // The owner first: a change of owner clears the set-ID bits, which the
    // mode change then sets again.
    if (fchown(file.fd, was.st_uid, was.st_gid) != 0) (void)!fchown(file.fd, static_cast<uid_t>(-1), was.st_gid);
    struct stat now;
    if (fstat(file.fd, &now) != 0) return dos_error_from_errno(errno);
    mode_t mode = was.st_mode & 07777;
    if (now.st_uid != was.st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
    if (now.st_gid != was.st_gid) mode &= ~static_cast<mode_t>(S_ISGID);
    if (fchmod(file.fd, mode) != 0) return dos_error_from_errno(errno);
    return DOS_OK;
}

}  // namespace

int new_file_create(const char* target, mode_t mode, NewFile*& file) {
    file = nullptr;
    NewFile* const end = new_files + MAX_NEW_FILES;
    NewFile* slot = std::find_if(new_files, end, [](const NewFile& f) { return !f.active; });
    if (slot == end) return DOS_TOO_MANY_OPEN;
    if (dir_length(target) + 1 + BASE_MAX + 1 + RANDOM_CHARS + 1 > NEW_FILE_PATH) return DOS_PATH_NOT_FOUND;

    remove_leftovers(target);
    int fd = -1;
    slot->named = 0;
    slot->path[0] = '\0';
    // A file without a name can be given one through its descriptor (which
    // needs a privilege) or through /proc/self/fd.
    if (!unnamed_files_refused && (geteuid() == 0 || access("/proc/self/fd", X_OK) == 0)) {
        fd = open_unnamed(target, mode);
        // A filesystem without files of no name: the file gets one at once.
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return dos_error_from_errno(errno);
        if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);
    }
    if (fd < 0) {
        fd = open_named(target, mode, slot->path);
        if (fd < 0) return dos_error_from_errno(errno);
        slot->named = 1;
    }
    slot->fd = fd;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot->active = 1;
    file = slot;
    return DOS_OK;
}

int new_file_write(NewFile& file, const void* data, uint32_t count) {
    uint32_t allowed = count;  // all but what lies beyond the test machine's full disk
    if (faults.disk_full_after >= 0)
        allowed = static_cast<uint32_t>(std::clamp<long>(faults.disk_full_after - faults.written, 0, count));
    bool ok = write_all(file.fd, data, allowed);
    if (ok) faults.written += allowed;
    return ok && allowed == count ? DOS_OK : IO_WRITE_FAULT;
}

int new_file_commit(NewFile& file, const char* target, const struct stat* was) {
    int err = was != nullptr ? take_identity(file, *was) : DOS_OK;
    if (err == DOS_OK && fsync(file.fd) != 0) err = IO_WRITE_FAULT;
    if (err == DOS_OK && !file.named) err = dos_error_from_errno(name_file(file, target));
    // Still open, so still locked, while it takes the target's place.
    if (err == DOS_OK && rename(file.path, target) != 0) err = dos_error_from_errno(errno);
    if (err != DOS_OK) {
        new_file_discard(file);
        return err;
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    file.active = 0;
    close(file.fd);
    file.fd = -1;
    return DOS_OK;
}

void new_file_discard(NewFile& file) {
    if (file.named) unlink(file.path);
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    file.active = 0;
}

void remove_pending_files() {
    for (NewFile& f : new_files)
        if (f.active && f.named) unlink(f.path);
}

}  // namespace pc::detail
