// Keeping standard error (stderr_keep.h).  The kept file is standard error
// itself meanwhile, so no descriptor is taken from the program; given back,
// standard error is the program's own descriptor of the terminal, duplicated.
#include "stderr_keep.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/services.h"

namespace host {
namespace {

int terminal = -1;                 // the program's descriptor of its terminal
char folder[4096];                 // where the kept file is made
volatile sig_atomic_t keeping = 0;

// A folder that can hold a file without a name.
bool holds_unnamed_files(const char* dir) {
    int fd = open(dir, O_TMPFILE | O_RDWR, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

}  // namespace

void stderr_keep_attach(int tty_fd) {
    // The program's terminal is its controlling terminal (it is opened as
    // /dev/tty); tcgetpgrp answers only for that one.
    if (!isatty(STDERR_FILENO) || tcgetpgrp(STDERR_FILENO) == -1) return;
    const char* tmp = getenv("TMPDIR");
    if (tmp == nullptr || tmp[0] == 0 || strlen(tmp) >= sizeof folder || !holds_unnamed_files(tmp)) tmp = "/tmp";
    strcpy(folder, tmp);
    terminal = tty_fd;
}

void stderr_keep_start() {
    if (terminal < 0 || keeping) return;
    int saved_errno = errno;
    // A file without a name from the start: nothing to remove, whatever ends
    // the program.  Without one (no room, no descriptor) nothing is kept.
    int fd = open(folder, O_TMPFILE | O_RDWR | O_APPEND, 0600);
    if (fd >= 0) {
        if (dup2(fd, STDERR_FILENO) >= 0) keeping = 1;
        close(fd);
    }
    errno = saved_errno;
}

void stderr_keep_give_back() {
    if (!keeping) return;
    keeping = 0;
    int saved_errno = errno;
    char buf[4096];
    off_t at = 0;
    for (;;) {
        ssize_t n = pread(STDERR_FILENO, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pc::detail::write_all(terminal, buf, static_cast<size_t>(n));
        at += n;
    }
    dup2(terminal, STDERR_FILENO);
    errno = saved_errno;
}

}  // namespace host
