// Changing a few bytes of an existing file (tintex's colour digits), the
// host's way.  The name is followed through symbolic links to the file itself,
// which is changed; the links stay as they are.
// - A file with one name is copied, with the new bytes, into a new file in its
//   directory that takes its owner, group and mode bits, then its place by
//   rename.  It is never opened for writing, so a running vornax can be
//   patched (Linux refuses to open a running program for writing, not to
//   replace it): the running one keeps the old file, the next start reads the
//   new one.  A failure part-way leaves the file as it was.
// - A file with more than one name (hard links) is written in place, so that
//   every name shows the change; the bytes lie within it, so it needs no new
//   room on the disk.  Such a file that is running cannot be written: the open
//   says so (32).
// The open checks, without writing, that the change can be made: the DOS
// read-only rule (the owner's write bit), the user's right to write the file
// and, for the rename, its directory.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/posix/new_file.h"
#include "platform/pc.h"
#include "platform/posix/services.h"

namespace pc {

const char FINDER_EXE_NAME[] = "vornax";

namespace {

struct Patch {
    int fd;          // the file, open for reading; -1: the slot is free
    int write_fd;    // a file with more than one name: open for writing; else -1
    struct stat st;  // the file as opened
    char path[PATH_MAX];  // its path, links resolved
};
constexpr int MAX_PATCHES = 2;
Patch patches[MAX_PATCHES] = {{-1, -1, {}, {}}, {-1, -1, {}, {}}};

Patch* patch_for(int handle) {
    if (handle < 0) return nullptr;
    for (Patch& p : patches)
        if (p.fd == handle) return &p;
    return nullptr;
}

// The rename needs the right to write the directory (and to search it), and
// in a sticky directory to own the file or the directory.
int check_directory(const Patch& p) {
    char dir[PATH_MAX];
    strcpy(dir, p.path);
    char* slash = strrchr(dir, '/');
    if (slash == dir) slash[1] = '\0';
    else if (slash != nullptr) *slash = '\0';
    if (faccessat(AT_FDCWD, dir, W_OK | X_OK, AT_EACCESS) != 0) return detail::dos_error_from_errno(errno);
    struct stat ds;
    if (stat(dir, &ds) != 0) return detail::dos_error_from_errno(errno);
    const uid_t me = geteuid();
    if ((ds.st_mode & S_ISVTX) && me != 0 && me != p.st.st_uid && me != ds.st_uid) return DOS_ACCESS_DENIED;
    return DOS_OK;
}

int check_and_open(Patch& p, const char* name) {
    if (realpath(name, p.path) == nullptr) return detail::dos_error_from_errno(errno);
    // Not blocking: a FIFO of that name must not stop the program.
    p.fd = open(p.path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (p.fd < 0) return detail::dos_error_from_errno(errno);
    if (fstat(p.fd, &p.st) != 0) return detail::dos_error_from_errno(errno);
    // DOS changes no directory and no device, nor a read-only file, whoever asks.
    if (!S_ISREG(p.st.st_mode) || (p.st.st_mode & S_IWUSR) == 0) return DOS_ACCESS_DENIED;
    if (p.st.st_nlink > 1) {
        p.write_fd = open(p.path, O_WRONLY | O_CLOEXEC);
        if (p.write_fd >= 0) return DOS_OK;
        return errno == ETXTBSY ? DOS_SHARING_VIOLATION : detail::dos_error_from_errno(errno);
    }
    // The right to write it, though it may be busy (running): it is replaced.
    if (faccessat(AT_FDCWD, p.path, W_OK, AT_EACCESS) != 0 && errno != ETXTBSY)
        return detail::dos_error_from_errno(errno);
    return check_directory(p);
}

void release(Patch& p) {
    if (p.write_fd >= 0) close(p.write_fd);
    p.write_fd = -1;
    p.fd = -1;
}

// The file with the new bytes, copied chunk by chunk into a new file that
// then takes its place; the handle then reads the new file.
int replace_patched(Patch& p, uint64_t offset, const uint8_t* data, uint32_t count) {
    detail::NewFile* file = nullptr;
    if (int err = detail::new_file_create(p.path, 0600, file)) return err;
    uint64_t at = 0;
    int result = DOS_OK;
    for (;;) {
        ssize_t n = pread(p.fd, detail::copy_buffer, detail::COPY_CHUNK, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result = detail::dos_error_from_errno(errno);
        if (n <= 0) break;
        const uint64_t end = at + static_cast<uint64_t>(n);
        if (offset < end && offset + count > at) {
            const uint64_t from = offset > at ? offset : at;
            const uint64_t to = offset + count < end ? offset + count : end;
            memcpy(detail::copy_buffer + (from - at), data + (from - offset), static_cast<size_t>(to - from));
        }
        result = detail::new_file_write(*file, detail::copy_buffer, static_cast<uint32_t>(n));
        if (result != DOS_OK) break;
        at = end;
    }
    // A file that was cut short meanwhile no longer holds the place.
    if (result == DOS_OK && at < offset + count) result = DOS_ACCESS_DENIED;
    struct stat now;
    if (result == DOS_OK && fstat(p.fd, &now) != 0) result = detail::dos_error_from_errno(errno);
    if (result != DOS_OK) {
        detail::new_file_discard(*file);
        return result;
    }
    if (int err = detail::new_file_commit(*file, p.path, &now)) return err;

    int fd = open(p.path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        dup2(fd, p.fd);
        close(fd);
        fstat(p.fd, &p.st);
    }
    return DOS_OK;
}

}  // namespace

int file_open_patch(const char* name, int& handle) {
    handle = -1;
    if (int err = detail::take_open_fault()) return err;
    Patch* const end = patches + MAX_PATCHES;
    Patch* p = std::find_if(patches, end, [](const Patch& each) { return each.fd < 0; });
    if (p == end) return DOS_TOO_MANY_OPEN;
    p->write_fd = -1;
    int result = check_and_open(*p, name);
    if (result != DOS_OK) {
        if (p->fd >= 0) close(p->fd);
        release(*p);
        return result;
    }
    handle = p->fd;
    return DOS_OK;
}

int file_write_at(int handle, uint64_t offset, const void* data, uint32_t count) {
    Patch* p = patch_for(handle);
    if (p == nullptr) return DOS_ACCESS_DENIED;
    const uint64_t size = static_cast<uint64_t>(p->st.st_size);
    if (offset > size || count > size - offset) return DOS_ACCESS_DENIED;
    if (p->write_fd < 0) return replace_patched(*p, offset, static_cast<const uint8_t*>(data), count);
    if (!detail::write_all(p->write_fd, data, count, static_cast<int64_t>(offset)))
        return detail::dos_error_from_errno(errno);
    return fsync(p->write_fd) == 0 ? DOS_OK : IO_WRITE_FAULT;
}

namespace detail {

void patch_forget(int handle) {
    if (Patch* p = patch_for(handle)) release(*p);
}

}  // namespace detail
}  // namespace pc
