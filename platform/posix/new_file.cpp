// New files beside their targets: names, writing, owner and mode, the rename,
// and their removal when the program ends before they took their place.
#include "platform/posix/new_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "platform/pc.h"
#include "platform/posix/services.h"

namespace pc::detail {

uint8_t copy_buffer[COPY_CHUNK];

namespace {

constexpr int MAX_NEW_FILES = 4;
NewFile new_files[MAX_NEW_FILES];

// The new file's name: the target's directory, then "." (hidden), the
// target's name (cut so the whole name stays within 255 bytes), "." and six
// random characters.
bool make_name(const char* target, unsigned attempt, char* out) {
    const char* slash = strrchr(target, '/');
    size_t dir_len = slash ? static_cast<size_t>(slash - target + 1) : 0;
    const char* base = target + dir_len;
    size_t base_len = strlen(base);
    if (base_len > 247) base_len = 247;
    if (dir_len + 1 + base_len + 7 + 1 > NEW_FILE_PATH) return false;

    static const char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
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

int new_file_create(const char* target, mode_t mode, NewFile*& file) {
    file = nullptr;
    NewFile* slot = nullptr;
    for (NewFile& f : new_files)
        if (!f.active) {
            slot = &f;
            break;
        }
    if (slot == nullptr) return DOS_TOO_MANY_OPEN;

    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        if (!make_name(target, attempt, slot->path)) return DOS_PATH_NOT_FOUND;
        fd = open(slot->path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) return dos_error_from_errno(errno);
    }
    if (fd < 0) return DOS_ACCESS_DENIED;
    slot->fd = fd;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot->active = 1;
    file = slot;
    return DOS_OK;
}

int new_file_write(NewFile& file, const void* data, uint32_t count) {
    uint32_t allowed = count;
    if (faults.disk_full_after >= 0) {
        long room = faults.disk_full_after - faults.written;
        if (room < 0) room = 0;
        if (static_cast<unsigned long>(room) < allowed) allowed = static_cast<uint32_t>(room);
    }
    bool ok = write_all(file.fd, static_cast<const char*>(data), allowed);
    if (ok) faults.written += allowed;
    return ok && allowed == count ? DOS_OK : IO_WRITE_FAULT;
}

int new_file_take_identity(NewFile& file, const struct stat& was) {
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

int new_file_commit(NewFile& file, const char* target) {
    if (fsync(file.fd) != 0) {
        new_file_discard(file);
        return IO_WRITE_FAULT;
    }
    int closed = close(file.fd);
    file.fd = -1;
    if (closed != 0) {
        new_file_discard(file);
        return IO_WRITE_FAULT;
    }
    if (rename(file.path, target) != 0) {
        int err = errno;
        new_file_discard(file);
        return dos_error_from_errno(err);
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    file.active = 0;
    return DOS_OK;
}

void new_file_discard(NewFile& file) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
    unlink(file.path);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    file.active = 0;
}

bool write_all_at(int fd, const void* data, uint32_t count, uint64_t offset) {
    const char* p = static_cast<const char*>(data);
    while (count > 0) {
        ssize_t n = pwrite(fd, p, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        offset += static_cast<uint64_t>(n);
        count -= static_cast<uint32_t>(n);
    }
    return true;
}

void remove_pending_files() {
    for (NewFile& f : new_files)
        if (f.active) unlink(f.path);
}

}  // namespace pc::detail
