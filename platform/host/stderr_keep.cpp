// Keeping standard error while the program holds the terminal.
#include "stderr_keep.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace host {

namespace {

int kept_fd = -1;                  // the unlinked file, opened for appending
int real_fd = -1;                  // the real standard error
volatile sig_atomic_t keeping = 0;

// The program's terminal is its controlling terminal (it is opened as
// /dev/tty); tcgetsid answers only for that one.
bool is_controlling_terminal(int fd) { return isatty(fd) && tcgetsid(fd) != -1; }

// An unlinked file in TMPDIR or /tmp: without a name from the start where
// the filesystem allows it, else removed as soon as it is made.
int unlinked_file(const char* dir) {
    int fd = open(dir, O_TMPFILE | O_RDWR | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    char name[4096];
    int n = snprintf(name, sizeof name, "%s/vornax-stderr-XXXXXX", dir);
    if (n < 0 || static_cast<size_t>(n) >= sizeof name) return -1;
    fd = mkostemp(name, O_APPEND | O_CLOEXEC);
    if (fd >= 0) unlink(name);
    return fd;
}

void write_all(int fd, const char* bytes, size_t len) {
    while (len > 0) {
        ssize_t n = write(fd, bytes, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        len -= static_cast<size_t>(n);
    }
}

}  // namespace

void stderr_keep_attach() {
    if (kept_fd >= 0 || !is_controlling_terminal(STDERR_FILENO)) return;
    const char* tmp = getenv("TMPDIR");
    int fd = (tmp && tmp[0]) ? unlinked_file(tmp) : -1;
    if (fd < 0) fd = unlinked_file("/tmp");
    if (fd < 0) return;
    real_fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (real_fd < 0) {
        close(fd);
        return;
    }
    kept_fd = fd;
}

void stderr_keep_start() {
    if (kept_fd < 0 || keeping) return;
    if (dup2(kept_fd, STDERR_FILENO) < 0) return;
    keeping = 1;
}

void stderr_keep_give_back() {
    if (!keeping) return;
    keeping = 0;
    int saved_errno = errno;
    dup2(real_fd, STDERR_FILENO);
    char buf[4096];
    off_t at = 0;
    for (;;) {
        ssize_t n = pread(kept_fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        write_all(STDERR_FILENO, buf, static_cast<size_t>(n));
        at += n;
    }
    while (ftruncate(kept_fd, 0) != 0 && errno == EINTR) {
    }
    errno = saved_errno;
}

}  // namespace host
