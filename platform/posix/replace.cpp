// Replacing a file whole (VORNAX.DAT), the host's way.  The new content goes
// to a new file beside the target, which takes the target's place only once
// complete:
// - a file with one name is replaced by rename, the new file given the old
//   one's owner, group and mode bits first (as far as this user may);
// - a file with more than one name (hard links) is overwritten in place from
//   the complete new file, so that every name shows the new content: room for
//   a longer content is reserved first, the file cut to the new length last;
// - a symbolic link of that name is replaced by the new file, as a new file;
//   the file it names is left alone (the list is never written through a link
//   that someone else may have put there).
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/posix/new_file.h"
#include "platform/pc.h"
#include "platform/posix/services.h"

namespace pc {
namespace {

using detail::NewFile;

struct Replacement {
    NewFile* file;     // nullptr: the slot is free
    bool failed;       // a write failed: the new file must not replace the target
    bool had_target;   // a file of that name was there (not a link)
    uint64_t length;   // of the new content
    struct stat was;   // the target when the replacement began (more than one name: replaced in place)
    char target[detail::NEW_FILE_PATH];
};
constexpr int MAX_REPLACEMENTS = 2;
Replacement replacements[MAX_REPLACEMENTS];

Replacement* replacement_for(int handle) {
    for (Replacement& r : replacements)
        if (r.file != nullptr && r.file->fd == handle) return &r;
    return nullptr;
}

void finish(Replacement& r) {
    detail::new_file_discard(*r.file);
    r.file = nullptr;
}

// Copies the complete new file into the target itself.
int overwrite_in_place(Replacement& r) {
    int fd = open(r.target, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return detail::dos_error_from_errno(errno);
    int result = DOS_OK;
    if (r.length > static_cast<uint64_t>(r.was.st_size) &&
        fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(r.length)) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
        result = detail::dos_error_from_errno(errno);
    uint64_t at = 0;
    while (result == DOS_OK && at < r.length) {
        ssize_t n = pread(r.file->fd, detail::copy_buffer, detail::COPY_CHUNK, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            result = IO_WRITE_FAULT;
            break;
        }
        if (!detail::write_all(fd, detail::copy_buffer, static_cast<size_t>(n), static_cast<int64_t>(at)))
            result = detail::dos_error_from_errno(errno);
        at += static_cast<uint64_t>(n);
    }
    if (result == DOS_OK && ftruncate(fd, static_cast<off_t>(r.length)) != 0) result = detail::dos_error_from_errno(errno);
    if (result == DOS_OK && fsync(fd) != 0) result = IO_WRITE_FAULT;
    if (close(fd) != 0 && result == DOS_OK) result = IO_WRITE_FAULT;
    return result;
}

}  // namespace

int replace_begin(const char* target, int& handle) {
    handle = -1;
    if (int err = detail::take_open_fault()) return err;
    if (strlen(target) > pc::PATH_MAX_CHARS) return DOS_PATH_NOT_FOUND;

    Replacement* const end = replacements + MAX_REPLACEMENTS;
    Replacement* r = std::find_if(replacements, end, [](const Replacement& each) { return each.file == nullptr; });
    if (r == end) return DOS_TOO_MANY_OPEN;

    struct stat st;
    bool exists = lstat(target, &st) == 0;
    if (!exists && errno != ENOENT) return detail::dos_error_from_errno(errno);
    bool had_target = exists && !S_ISLNK(st.st_mode);
    if (had_target && (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0)) return DOS_ACCESS_DENIED;
    bool in_place = had_target && st.st_nlink > 1;
    if (in_place && faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0) return detail::dos_error_from_errno(errno);

    // Without a target the new file gets 0666 less the umask from open itself.
    NewFile* file = nullptr;
    if (int err = detail::new_file_create(target, had_target ? 0600 : 0666, file)) return err;
    r->file = file;
    r->failed = false;
    r->had_target = had_target;
    r->length = 0;
    r->was = st;
    strcpy(r->target, target);
    handle = file->fd;
    return DOS_OK;
}

int replace_write(int handle, const void* data, uint32_t count) {
    Replacement* r = replacement_for(handle);
    if (r == nullptr || r->failed) return IO_WRITE_FAULT;
    int result = detail::new_file_write(*r->file, data, count);
    if (result != DOS_OK) r->failed = true;
    else r->length += count;
    return result;
}

int replace_commit(int handle) {
    Replacement* r = replacement_for(handle);
    if (r == nullptr) return DOS_ACCESS_DENIED;
    if (r->failed) {
        finish(*r);
        return IO_WRITE_FAULT;
    }
    if (r->had_target && r->was.st_nlink > 1) {
        int result = fsync(r->file->fd) == 0 ? overwrite_in_place(*r) : IO_WRITE_FAULT;
        finish(*r);
        return result;
    }
    int result = detail::new_file_commit(*r->file, r->target, r->had_target ? &r->was : nullptr);
    r->file = nullptr;
    return result;
}

void replace_abort(int handle) {
    if (Replacement* r = replacement_for(handle)) finish(*r);
}

}  // namespace pc
