// Reading files (open, size, read in order or at an offset, close), the whole
// writes of the services and the host, and the test machine's open fault.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/pc.h"
#include "platform/posix/services.h"

namespace pc {
namespace {

// Reads up to count bytes, at offset or (without at) from where the last read
// ended; fewer only at the end of the file.
int read_all(int handle, void* buffer, uint32_t count, uint32_t& got, bool at, uint64_t offset) {
    got = 0;
    char* p = static_cast<char*>(buffer);
    while (got < count) {
        ssize_t n = at ? pread(handle, p + got, count - got, static_cast<off_t>(offset + got))
                       : read(handle, p + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return detail::dos_error_from_errno(errno);
        if (n == 0) break;
        got += static_cast<uint32_t>(n);
        detail::faults.read += static_cast<uint64_t>(n);
    }
    return DOS_OK;
}

}  // namespace

namespace detail {

Faults faults = {0, -1, 0, 0};

int take_open_fault() {
    int err = faults.next_open_error;
    faults.next_open_error = 0;
    return err;
}

bool write_all(int fd, const void* data, size_t count, int64_t offset) {
    const char* p = static_cast<const char*>(data);
    while (count > 0) {
        ssize_t n = offset < 0 ? write(fd, p, count) : pwrite(fd, p, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        count -= static_cast<size_t>(n);
        if (offset >= 0) offset += n;
    }
    return true;
}

}  // namespace detail

int file_open_read(const char* name, int& handle) {
    handle = -1;
    if (int err = detail::take_open_fault()) return err;
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return detail::dos_error_from_errno(errno);
    struct stat st;
    int err = fstat(fd, &st) != 0 ? detail::dos_error_from_errno(errno) : DOS_OK;
    if (err == DOS_OK && S_ISDIR(st.st_mode)) err = DOS_ACCESS_DENIED;  // DOS opens no directory
    if (err != DOS_OK) {
        close(fd);
        return err;
    }
    handle = fd;
    return DOS_OK;
}

int file_size(int handle, FileSize& size) {
    struct stat st;
    if (fstat(handle, &st) != 0) return detail::dos_error_from_errno(errno);
    size = static_cast<uint64_t>(st.st_size);
    return DOS_OK;
}

int file_read(int handle, void* buffer, uint32_t count, uint32_t& got) {
    return read_all(handle, buffer, count, got, false, 0);
}

int file_read_at(int handle, uint64_t offset, void* buffer, uint32_t count, uint32_t& got) {
    return read_all(handle, buffer, count, got, true, offset);
}

void file_close(int handle) {
    detail::patch_forget(handle);
    close(handle);
}

}  // namespace pc
