// Reading one directory into a listing: getdents64 straight into a buffer on
// the stack (no directory stream to allocate, and the descriptor stays the
// caller's), a stat of every name relative to the directory, then the sort.
#include "platform/posix/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/posix/entry_time.h"
#include "platform/posix/futex.h"
#include "platform/posix/services.h"

namespace pc::detail {

bool (*interrupt_walk_call)(WalkCall) = nullptr;

namespace {

bool is_dot_name(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

constexpr uint8_t DROPPED = 0xFF;  // the attribute byte of an entry not kept
constexpr int DIR_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// True when the call is to fail with EINTR before it is made (tests).
bool interrupted(WalkCall call) {
    if (interrupt_walk_call == nullptr || !interrupt_walk_call(call)) return false;
    errno = EINTR;
    return true;
}

long read_entries(int fd, char* buf, size_t size) {
    for (;;) {
        const long n = interrupted(WalkCall::read) ? -1 : static_cast<long>(getdents64(fd, buf, size));
        if (n >= 0 || errno != EINTR) return n;
    }
}

// A path of several names, none of them a symbolic link: by openat2 where
// the kernel has it, else name by name.
int open_path(int at_fd, const char* path) {
    struct open_how how = {};
    how.flags = DIR_FLAGS;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        const int fd = interrupted(WalkCall::open) ? -1 : static_cast<int>(syscall(SYS_openat2, at_fd, path, &how, sizeof how));
        if (fd >= 0) return fd;
        if (errno != EINTR && errno != EAGAIN) break;
    }
    if (errno != ENOSYS && errno != EPERM) return -1;  // EPERM: a filter that refuses openat2
    int fd = path[0] == '/' ? open_at(AT_FDCWD, "/", DIR_FLAGS) : at_fd == AT_FDCWD ? open_at(AT_FDCWD, ".", DIR_FLAGS) : dup(at_fd);
    std::string name;
    for (const char* p = path; fd >= 0 && *p != '\0';) {
        while (*p == '/') ++p;
        const char* end = strchrnul(p, '/');
        if (end == p) break;
        name.assign(p, static_cast<size_t>(end - p));
        const int next = open_at(fd, name.c_str(), DIR_FLAGS);
        const int err = errno;
        close(fd);
        fd = next;
        errno = err;
        p = end;
    }
    return fd;
}

// Looks at one entry: its attributes, time and size, or DROPPED (gone, a
// directory of another filesystem, not admitted).  Another device's entry
// that is not a directory is kept, marked, so that the directory's own
// device is looked at.
void look_at(int fd, dev_t dev, uint8_t mask, const char* pool, Item& e) {
    const char* name = pool + e.name_at;
    struct stat st;
    e.attr = DROPPED;
    if (stat_at(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (st.st_dev != dev) {
        if (S_ISDIR(st.st_mode)) return;
        e.foreign = 1;
    }
    const uint8_t attr = attributes_of(name, st);
    if (!admitted(attr, mask)) return;
    e.attr = attr;
    unpack_time(st.st_mtim.tv_sec, e.time);
    e.size = static_cast<uint64_t>(st.st_size);
    e.ino = st.st_ino;
}

// Looks at every item, with other threads where host can offer them.
void look_at_all(int fd, dev_t dev, uint8_t mask, Listing& out, const SplitHost* host) {
    const size_t count = out.items.size();
    if (host == nullptr || count < SPLIT_FROM) {
        for (Item& e : out.items) look_at(fd, dev, mask, out.names.data(), e);
        return;
    }
    StatSplit s;
    s.items = out.items.data();
    s.pool = out.names.data();
    s.count = count;
    s.dev = dev;
    s.mask = mask;
    const bool offered = host->offer(s, host->context);
    work_on(s, fd);
    while (s.done.load(std::memory_order_acquire) != count) futex_wait(s.finished, 0);
    if (offered) host->withdraw(s, host->context);
}

// True when the directory read on fd is (dev, ino): by its "." and its
// entries' device, or else (an entry elsewhere, a file bound onto it, say)
// by its own stat.
bool is_directory(int fd, const Listing& l, dev_t dev, ino_t ino, uint64_t dot_ino) {
    bool foreign = false;
    for (const Item& e : l.items) foreign |= e.foreign != 0;
    if (dot_ino == static_cast<uint64_t>(ino) && !foreign) return true;
    struct stat st;
    return fstat(fd, &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

}  // namespace

uint8_t attributes_of(const char* name, const struct stat& st) {
    uint8_t attr = name[0] == '.' && !is_dot_name(name) ? ATTR_HIDDEN : 0;
    if (S_ISDIR(st.st_mode)) return attr | ATTR_DIRECTORY;
    if (S_ISREG(st.st_mode)) return attr | ATTR_ARCHIVE | ((st.st_mode & S_IWUSR) == 0 ? ATTR_READ_ONLY : 0);
    if (S_ISLNK(st.st_mode)) return attr | ATTR_ARCHIVE;
    return attr | ATTR_SYSTEM | ATTR_ARCHIVE;  // devices, pipes, sockets
}

bool admitted(uint8_t attr, uint8_t mask) { return (attr & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY) & ~mask) == 0; }

int open_at(int at_fd, const char* path, int flags) {
    for (;;) {
        const int fd = interrupted(WalkCall::open) ? -1 : openat(at_fd, path, flags);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

int stat_at(int at_fd, const char* path, struct stat* st, int flags) {
    for (;;) {
        const int r = interrupted(WalkCall::stat) ? -1 : fstatat(at_fd, path, st, flags);
        if (r == 0 || errno != EINTR) return r;
    }
}

int open_directory(int at_fd, const char* name, dev_t want_dev, ino_t want_ino) {
    const int fd = strchr(name, '/') == nullptr ? open_at(at_fd, name, DIR_FLAGS) : open_path(at_fd, name);
    if (fd < 0 || want_dev == 0) return fd;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_dev != want_dev || st.st_ino != want_ino) {
        close(fd);
        errno = ENOENT;
        return -1;
    }
    return fd;
}

int open_error(int err) {
    // One replaced by a link or a file since its parent was read is gone.
    if (err == ENOENT || err == ELOOP || err == ENOTDIR) return DOS_PATH_NOT_FOUND;
    return dos_error_from_errno(err);
}

void work_on(StatSplit& s, int fd) {
    for (;;) {
        const size_t from = s.next.fetch_add(SPLIT_RANGE, std::memory_order_relaxed);
        if (from >= s.count) return;
        const size_t to = std::min(from + SPLIT_RANGE, s.count);
        for (size_t i = from; i < to; ++i) look_at(fd, s.dev, s.mask, s.pool, s.items[i]);
        if (s.done.fetch_add(to - from, std::memory_order_acq_rel) + (to - from) == s.count) {
            s.finished.store(1);
            futex_wake(s.finished, true);
        }
    }
}

void read_listing(int fd, dev_t dev, uint8_t mask, Listing& out, const SplitHost* host, ino_t want_ino) {
    out.err = 0;
    out.items.clear();
    out.names.clear();
    uint64_t dot_ino = 0;
    alignas(8) char buf[8192];
    for (long n; (n = read_entries(fd, buf, sizeof buf)) > 0;) {  // a failure part-way: what was read stands
        // Room for the batch's names at once (a name takes about a third of
        // its record): a small directory's pool is allocated once.
        const size_t want = out.names.size() + static_cast<size_t>(n) / 3;
        if (out.names.capacity() < want) out.names.reserve(std::max(want, 2 * out.names.capacity()));
        for (long at = 0; at < n;) {
            const auto* de = reinterpret_cast<const struct dirent64*>(buf + at);
            at += de->d_reclen;
            const char* name = de->d_name;
            if (is_dot_name(name)) {
                if (name[1] == '\0') dot_ino = de->d_ino;
                continue;
            }
            const size_t len = strlen(name);
            if (len > 255) continue;
            Item e{};
            e.name_at = static_cast<uint32_t>(out.names.size());
            e.name_len = static_cast<uint8_t>(len);
            out.names.insert(out.names.end(), name, name + len + 1);
            out.items.push_back(e);
        }
    }
    look_at_all(fd, dev, mask, out, host);
    if (want_ino != 0 && !is_directory(fd, out, dev, want_ino, dot_ino)) {
        out.items.clear();
        out.names.clear();
        out.err = DOS_PATH_NOT_FOUND;
        return;
    }
    out.items.erase(std::remove_if(out.items.begin(), out.items.end(), [](const Item& e) { return e.attr == DROPPED; }),
                    out.items.end());
    if (out.items.size() < 2) return;
    // The byte order of the names, as compare_text gives it: unsigned bytes,
    // a name before the longer ones it begins.  The terminator sorts below
    // every byte of a name, so comparing one byte past the shorter name's
    // end orders both at once.
    const char* pool = out.names.data();
    std::sort(out.items.begin(), out.items.end(), [pool](const Item& a, const Item& b) {
        return memcmp(pool + a.name_at, pool + b.name_at, std::min(a.name_len, b.name_len) + 1u) < 0;
    });
}

}  // namespace pc::detail
