// The current directory and the root of the drive that holds it.
#include <errno.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/pc.h"
#include "platform/posix/services.h"

namespace pc {

int get_current_dir(PathText& dir) {
    char buf[PATH_MAX + 1];
    if (getcwd(buf, sizeof buf) == nullptr)
        return errno == ENOENT ? DOS_PATH_NOT_FOUND : detail::dos_error_from_errno(errno);
    if (strlen(buf) > PATH_MAX_CHARS) return DOS_PATH_NOT_FOUND;
    dir.assign(buf);
    return DOS_OK;
}

// getcwd gives a path without symbolic links, so its text parents are its
// real parents: climb them while they lie on the same filesystem.
int get_drive_root(PathText& root) {
    PathText cwd{};  // zeroed: the optimiser cannot see that an error leaves it unread
    if (int err = get_current_dir(cwd)) return err;
    std::string path(cwd.data(), cwd.length());
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return detail::dos_error_from_errno(errno);
    while (path != "/") {
        size_t slash = path.rfind('/');
        std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
        struct stat pst;
        if (stat(parent.c_str(), &pst) != 0 || pst.st_dev != st.st_dev) break;
        path = parent;
    }
    if (path == "/") path.clear();
    root.assign(path.data(), static_cast<unsigned>(path.size()));
    return DOS_OK;
}

}  // namespace pc
