// The directory search: find first, find next, find close.
//
// find_first reads the whole directory at once into a snapshot (one small
// record per entry and a pool of names), closes the descriptor and hands out
// the entries from the snapshot, so no descriptor stays open between calls
// however deep a walk goes.  Only the entries that the pattern and the
// attribute mask admit are kept.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/services/pattern.h"
#include "platform/pc.h"
#include "platform/services.h"

namespace pc {
namespace {

struct Entry {
    int64_t mtime;     // seconds since the epoch
    uint64_t size;
    uint32_t name_at;  // offset of the name in the snapshot's pool
    uint8_t name_len;  // host names have at most 255 bytes
    uint8_t attr;
};

struct Snapshot {
    dev_t dev;  // the directory searched, so that it is not searched again
    ino_t ino;  // while this snapshot lives
    std::vector<Entry> entries;
    std::vector<char> names;
};

// Indexed by handle - 1; a released snapshot leaves an empty slot for reuse.
std::vector<std::unique_ptr<Snapshot>> snapshots;

uint8_t attributes_of(const char* name, const struct stat& st) {
    bool dot_name = name[0] == '.' && !(name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
    uint8_t attr = dot_name ? ATTR_HIDDEN : 0;
    if (S_ISDIR(st.st_mode)) return attr | ATTR_DIRECTORY;
    if (S_ISREG(st.st_mode)) {
        attr |= ATTR_ARCHIVE;
        if ((st.st_mode & S_IWUSR) == 0) attr |= ATTR_READ_ONLY;
        return attr;
    }
    if (S_ISLNK(st.st_mode)) return attr | ATTR_ARCHIVE;
    return attr | ATTR_SYSTEM | ATTR_ARCHIVE;  // devices, pipes, sockets
}

// The DOS mask rule: hidden, system and directory entries are found only
// when the mask asks for them; read-only and archive bits do not filter.
bool admitted(uint8_t attr, uint8_t mask) {
    return (attr & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY) & ~mask) == 0;
}

void unpack_time(int64_t seconds, DateTime& out) {
    out = DateTime{};  // year, month and day 0: not a valid date
    time_t t = static_cast<time_t>(seconds);
    struct tm tm;
    if (localtime_r(&t, &tm) == nullptr) return;
    int64_t year = tm.tm_year + 1900LL;
    if (year < INT32_MIN || year > INT32_MAX) return;
    out.year = static_cast<int32_t>(year);
    out.month = static_cast<uint8_t>(tm.tm_mon + 1);
    out.day = static_cast<uint8_t>(tm.tm_mday);
    out.hour = static_cast<uint8_t>(tm.tm_hour);
    out.minute = static_cast<uint8_t>(tm.tm_min);
    out.second = static_cast<uint8_t>(tm.tm_sec);
}

void fill(SearchRec& rec, const char* name, unsigned len, uint8_t attr, uint64_t size, int64_t mtime) {
    rec.attr = attr;
    rec.size = size;
    unpack_time(mtime, rec.time);
    memcpy(rec.name, name, len);
    rec.name[len] = '\0';
    rec.name_len = static_cast<uint16_t>(len);
}

void deliver(const Snapshot& s, SearchRec& rec) {
    const Entry& e = s.entries[rec.next++];
    fill(rec, &s.names[e.name_at], e.name_len, e.attr, e.size, e.mtime);
}

void release(SearchRec& rec) {
    if (rec.handle != 0 && rec.handle <= snapshots.size()) snapshots[rec.handle - 1].reset();
    rec.handle = 0;
}

bool being_searched(dev_t dev, ino_t ino) {
    for (const auto& s : snapshots)
        if (s && s->dev == dev && s->ino == ino) return true;
    return false;
}

uint32_t register_snapshot(std::unique_ptr<Snapshot> s) {
    for (size_t i = 0; i < snapshots.size(); ++i) {
        if (!snapshots[i]) {
            snapshots[i] = std::move(s);
            return static_cast<uint32_t>(i + 1);
        }
    }
    snapshots.push_back(std::move(s));
    return static_cast<uint32_t>(snapshots.size());
}

void add(Snapshot& s, const char* name, unsigned len, uint8_t attr, const struct stat& st) {
    Entry e;
    e.mtime = st.st_mtim.tv_sec;
    e.size = static_cast<uint64_t>(st.st_size);
    e.name_at = static_cast<uint32_t>(s.names.size());
    e.name_len = static_cast<uint8_t>(len);
    e.attr = attr;
    s.names.insert(s.names.end(), name, name + len);
    s.entries.push_back(e);
}

// A name without wildcards: the entry itself, looked up without a snapshot.
int find_exact(const char* path, const std::string& dir, const char* name, unsigned len,
               uint8_t mask, SearchRec& rec) {
    struct stat st;
    if (lstat(path, &st) != 0) {
        int err = errno;
        struct stat dst;
        if (err == ENOENT && stat(dir.c_str(), &dst) == 0 && S_ISDIR(dst.st_mode)) return DOS_NO_MORE_FILES;
        return err == ENOENT ? DOS_PATH_NOT_FOUND : detail::dos_error_from_errno(err);
    }
    uint8_t attr = attributes_of(name, st);
    if (!admitted(attr, mask)) return DOS_NO_MORE_FILES;
    if (S_ISDIR(st.st_mode)) {  // the mount point of another filesystem is not reported
        struct stat dst;
        if (stat(dir.c_str(), &dst) == 0 && dst.st_dev != st.st_dev) return DOS_NO_MORE_FILES;
    }
    fill(rec, name, len, attr, static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec);
    return DOS_OK;
}

// Reads the directory into a snapshot.  Returns 0 or a DOS error.
int read_directory(const std::string& dir, const char* pattern, unsigned plen, uint8_t mask,
                   std::unique_ptr<Snapshot>& out) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        return err == ENOENT ? DOS_PATH_NOT_FOUND : detail::dos_error_from_errno(err);
    }
    struct stat self, parent;
    if (fstat(fd, &self) != 0) {
        int err = errno;
        close(fd);
        return detail::dos_error_from_errno(err);
    }
    if (being_searched(self.st_dev, self.st_ino)) {
        close(fd);
        return DOS_NO_MORE_FILES;
    }
    DIR* d = fdopendir(fd);
    if (d == nullptr) {
        int err = errno;
        close(fd);
        return detail::dos_error_from_errno(err);
    }

    auto s = std::make_unique<Snapshot>();
    s->dev = self.st_dev;
    s->ino = self.st_ino;

    // "." and ".." come first, except in a drive's root: "/" or the mount
    // point of a filesystem.
    bool drive_root = fstatat(fd, "..", &parent, 0) != 0 || parent.st_dev != self.st_dev ||
                      parent.st_ino == self.st_ino;
    if (!drive_root && admitted(ATTR_DIRECTORY, mask)) {
        if (detail::pattern_matches(pattern, plen, ".", 1)) add(*s, ".", 1, ATTR_DIRECTORY, self);
        if (detail::pattern_matches(pattern, plen, "..", 2)) add(*s, "..", 2, ATTR_DIRECTORY, parent);
    }
    size_t first_named = s->entries.size();

    while (struct dirent* de = readdir(d)) {
        const char* name = de->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        size_t len = strlen(name);
        if (len > 255 || !detail::pattern_matches(pattern, plen, name, static_cast<unsigned>(len))) continue;
        struct stat st;
        if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        if (S_ISDIR(st.st_mode) && st.st_dev != self.st_dev) continue;   // another drive
        uint8_t attr = attributes_of(name, st);
        if (admitted(attr, mask)) add(*s, name, static_cast<unsigned>(len), attr, st);
    }
    closedir(d);

    const char* pool = s->names.data();
    std::sort(s->entries.begin() + static_cast<std::ptrdiff_t>(first_named), s->entries.end(),
              [pool](const Entry& a, const Entry& b) {
                  return compare_text(pool + a.name_at, a.name_len, pool + b.name_at, b.name_len) < 0;
              });
    s->entries.shrink_to_fit();
    s->names.shrink_to_fit();
    out = std::move(s);
    return DOS_OK;
}

}  // namespace

int find_first(const char* path, uint8_t attr_mask, SearchRec& rec) {
    rec.handle = 0;
    rec.next = 0;
    const char* slash = strrchr(path, '/');
    std::string dir = slash == nullptr ? std::string(".")
                      : slash == path  ? std::string("/")
                                       : std::string(path, static_cast<size_t>(slash - path));
    const char* pattern = slash == nullptr ? path : slash + 1;
    unsigned plen = static_cast<unsigned>(strlen(pattern));
    if (plen == 0 || plen > 255) return DOS_NO_MORE_FILES;

    if (!detail::has_wildcards(pattern, plen)) return find_exact(path, dir, pattern, plen, attr_mask, rec);

    std::unique_ptr<Snapshot> s;
    int err = read_directory(dir, pattern, plen, attr_mask, s);
    if (err != DOS_OK) return err;
    if (s->entries.empty()) return DOS_NO_MORE_FILES;
    rec.handle = register_snapshot(std::move(s));
    deliver(*snapshots[rec.handle - 1], rec);
    return DOS_OK;
}

int find_next(SearchRec& rec) {
    if (rec.handle == 0 || rec.handle > snapshots.size() || !snapshots[rec.handle - 1]) {
        rec.handle = 0;
        return DOS_NO_MORE_FILES;
    }
    const Snapshot& s = *snapshots[rec.handle - 1];
    if (rec.next >= s.entries.size()) {
        release(rec);
        return DOS_NO_MORE_FILES;
    }
    deliver(s, rec);
    return DOS_OK;
}

void find_close(SearchRec& rec) { release(rec); }

}  // namespace pc
