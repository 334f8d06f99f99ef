// The directory search (find first, next, close) for what looks up one name
// (the file-exists test, the search along PATH) or the entries of one
// directory that a pattern admits; the walk (walk.h) reads the tree.  Beyond
// the seam (pc.h): entries come in the byte order of their names, "." and
// ".." first (not in a drive's root), and a directory that is the mount point
// of another filesystem is not reported.  find_first reads the directory
// whole, with no descriptor left open, and hands out its entries from that.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/posix/entry_time.h"
#include "platform/posix/listing.h"
#include "platform/posix/pattern.h"
#include "platform/posix/services.h"

namespace pc {
namespace {

using detail::Item;
using detail::Listing;

// The searches, by handle - 1; one that has ended leaves its slot for reuse.
std::vector<std::unique_ptr<Listing>> searches;

void fill(SearchRec& rec, const char* name, unsigned len, uint8_t attr, uint64_t size, const DateTime& time) {
    rec.attr = attr;
    rec.size = size;
    rec.time = time;
    memcpy(rec.name, name, len);
    rec.name[len] = '\0';
    rec.name_len = static_cast<uint16_t>(len);
}

void deliver(const Listing& l, SearchRec& rec) {
    const Item& e = l.items[rec.state.next++];
    fill(rec, l.name(e), e.name_len, e.attr, e.size, e.time);
}

// A name without wildcards: the entry itself, looked up without a listing.
int find_exact(const char* path, const std::string& dir, const char* name, unsigned len, uint8_t mask,
               SearchRec& rec) {
    struct stat st;
    if (detail::stat_at(AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        struct stat dst;
        if (err == ENOENT && detail::stat_at(AT_FDCWD, dir.c_str(), &dst, 0) == 0 && S_ISDIR(dst.st_mode))
            return DOS_NO_MORE_FILES;
        return err == ENOENT ? DOS_PATH_NOT_FOUND : detail::dos_error_from_errno(err);
    }
    const uint8_t attr = detail::attributes_of(name, st);
    if (!detail::admitted(attr, mask)) return DOS_NO_MORE_FILES;
    if (S_ISDIR(st.st_mode)) {  // the mount point of another filesystem is not reported
        struct stat dst;
        if (detail::stat_at(AT_FDCWD, dir.c_str(), &dst, 0) == 0 && dst.st_dev != st.st_dev) return DOS_NO_MORE_FILES;
    }
    DateTime time;
    detail::unpack_time(st.st_mtim.tv_sec, time);
    fill(rec, name, len, attr, static_cast<uint64_t>(st.st_size), time);
    return DOS_OK;
}

// "." or ".." with the stat of the directory it stands for, where the
// pattern and the mask admit it.
void add_dot(Listing& l, const char* name, unsigned len, const struct stat& st, const char* pattern, unsigned plen,
             uint8_t mask) {
    if (!detail::admitted(ATTR_DIRECTORY, mask) || !detail::pattern_matches(pattern, plen, name, len)) return;
    Item e{};
    detail::unpack_time(st.st_mtim.tv_sec, e.time);
    e.size = static_cast<uint64_t>(st.st_size);
    e.ino = st.st_ino;
    e.name_at = static_cast<uint32_t>(l.names.size());
    e.name_len = static_cast<uint8_t>(len);
    e.attr = ATTR_DIRECTORY;
    l.names.insert(l.names.end(), name, name + len + 1);
    l.items.insert(l.items.begin() + (len == 1 ? 0 : 1), e);
}

// Reads the directory dir into l: its entries that the pattern and the mask
// admit, "." and ".." first where it is not a drive's root.
int read_directory(const std::string& dir, const char* pattern, unsigned plen, uint8_t mask, Listing& l) {
    const int fd = detail::open_at(AT_FDCWD, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return detail::open_error(errno);
    struct stat self, parent;
    if (fstat(fd, &self) != 0) {
        const int err = errno;
        close(fd);
        return detail::dos_error_from_errno(err);
    }
    detail::read_listing(fd, self.st_dev, mask, l);
    std::erase_if(l.items,
                  [&](const Item& e) { return !detail::pattern_matches(pattern, plen, l.name(e), e.name_len); });
    // A drive's root: "/" or the mount point of a filesystem.
    const bool drive_root = detail::stat_at(fd, "..", &parent, 0) != 0 || parent.st_dev != self.st_dev ||
                            parent.st_ino == self.st_ino;
    close(fd);
    if (!drive_root) {
        add_dot(l, ".", 1, self, pattern, plen, mask);
        add_dot(l, "..", 2, parent, pattern, plen, mask);
    }
    return DOS_OK;
}

}  // namespace

int find_first(const char* path, uint8_t attr_mask, SearchRec& rec) {
    rec.state.handle = 0;
    rec.state.next = 0;
    const char* slash = strrchr(path, '/');
    const std::string dir = slash == nullptr ? "." : slash == path ? "/" : std::string(path, slash);
    const char* pattern = slash == nullptr ? path : slash + 1;
    const unsigned plen = static_cast<unsigned>(strlen(pattern));
    if (plen == 0 || plen > 255) return DOS_NO_MORE_FILES;
    detail::time_zone_check();
    if (!detail::has_wildcards(pattern, plen)) return find_exact(path, dir, pattern, plen, attr_mask, rec);

    auto l = std::make_unique<Listing>();
    const int err = read_directory(dir, pattern, plen, attr_mask, *l);
    if (err != DOS_OK) return err;
    if (l->items.empty()) return DOS_NO_MORE_FILES;
    size_t slot = 0;
    while (slot < searches.size() && searches[slot]) ++slot;
    if (slot == searches.size()) searches.emplace_back();
    searches[slot] = std::move(l);
    rec.state.handle = static_cast<uint32_t>(slot + 1);
    deliver(*searches[slot], rec);
    return DOS_OK;
}

int find_next(SearchRec& rec) {
    const uint32_t h = rec.state.handle;
    if (h == 0 || h > searches.size() || !searches[h - 1] || rec.state.next >= searches[h - 1]->items.size()) {
        find_close(rec);
        return DOS_NO_MORE_FILES;
    }
    deliver(*searches[h - 1], rec);
    return DOS_OK;
}

void find_close(SearchRec& rec) {
    if (rec.state.handle != 0 && rec.state.handle <= searches.size()) searches[rec.state.handle - 1].reset();
    rec.state.handle = 0;
}

}  // namespace pc
