// The chain of nested directory searches (search_chain.h).
//
// A directory keeps its descriptor while its search is being delivered, so
// that its subdirectories are opened by their names relative to it, but at
// most FDS_MAX of them at once (the shallowest is closed first): a walk
// however deep holds a small, fixed number of descriptors, and every search
// that has ended has closed its own.  The walk itself needs one descriptor
// at a time; those kept are for speed only: when an open fails for want of
// descriptors, every kept one is closed (and the read-ahead gives back its
// own) and the open is tried again, so that only a directory that cannot be
// opened with nothing kept is passed over.  An empty
// directory keeps none (its search ends at once).  Every read still checks
// the identity of what it opened (the rule against searching a directory
// twice) and its mount point, and a path of PATH_MAX bytes or more is never
// read here, so it fails as it always did.
#include "platform/posix/search_chain.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/posix/readahead.h"

namespace pc::detail::search_chain {

namespace {

constexpr unsigned FDS_MAX = 24;

struct Link {
    uint32_t handle;
    uint32_t len;  // its path: the first len bytes of chain_path
    int fd;        // -1: none kept
    dev_t dev;
    ino_t ino;
    int64_t mtime;
    off_t size;
};

std::vector<Link> chain;  // outermost first, each nested in the one before
std::string chain_path;   // the path of the deepest link
unsigned fds_kept;
// The most descriptors kept: FDS_MAX, less after a shortage, until the chain
// starts again.
unsigned fds_max = FDS_MAX;

// The part of a directory's path that is opened, NUL-terminated (the path
// itself is the start of a search's path, not a string of its own): its
// room kept from one read to the next.
std::string open_text;

// What the last read left for add.
struct Pending {
    bool valid = false;
    size_t keep = 0;  // links that are ancestors of the directory read
    Link link;
} pending;

void close_link(Link& l) {
    if (l.fd < 0) return;
    close(l.fd);
    l.fd = -1;
    --fds_kept;
}

void truncate(size_t n) {
    for (size_t i = n; i < chain.size(); ++i) close_link(chain[i]);
    chain.resize(n);
    chain_path.resize(n == 0 ? 0 : chain[n - 1].len);
}

// Opens the directory whose path is the len bytes at dir, relative to the
// deepest kept descriptor of the first keep links where there is one; a
// name in the deepest link's directory (in_parent) is not followed when it
// is a symbolic link.
int open_below(const char* dir, size_t len, size_t keep, bool& in_parent) {
    const Link* at = nullptr;
    for (size_t i = keep; i > 0 && at == nullptr; --i)
        if (chain[i - 1].fd >= 0) at = &chain[i - 1];
    int base = at != nullptr ? at->fd : AT_FDCWD;
    // Below "/" the rest of the path starts at once; below any other, after
    // its "/".
    const size_t from = at == nullptr ? 0 : at->len + (at->len == 1 ? 0 : 1);
    open_text.assign(dir + from, len - from);
    const char* rel = open_text.c_str();
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    int fd = open_at(base, rel, flags | (in_parent ? O_NOFOLLOW : 0));
    if (fd < 0 && in_parent && (errno == ENOTDIR || errno == ELOOP)) {
        in_parent = false;
        fd = open_at(base, rel, flags);
    }
    return fd;
}

// True when the link of length link_len (a prefix of chain_path) names an
// ancestor of the directory whose path is the len bytes at dir, of which
// the first known are chain_path's.
bool ancestor(const char* dir, size_t len, size_t known, uint32_t link_len) {
    return len > link_len && (dir[link_len] == '/' || (link_len == 1 && dir[0] == '/')) &&
           (link_len <= known || memcmp(dir, chain_path.data(), link_len) == 0);
}

}  // namespace

size_t known_prefix(const char* path) {
    const size_t n = chain_path.size();
    return n != 0 && strncmp(path, chain_path.c_str(), n) == 0 ? n : 0;
}

int read(const char* dir, size_t len, size_t known, const ReadFilter& filter, const Searches& searches,
         DirRead& r) {
    if (pending.valid && pending.link.fd >= 0) close(pending.link.fd);
    pending.valid = false;
    // The deepest search the directory lies below, and the deepest that has
    // a descriptor.
    size_t keep = chain.size();
    while (keep > 0 && !ancestor(dir, len, known, chain[keep - 1].len)) --keep;

    // A plain name in the deepest search's directory: that directory is its
    // "..", unless the name is a symbolic link (then it is opened as one: with
    // O_NOFOLLOW a link fails with ENOTDIR or ELOOP).
    const size_t slash = static_cast<size_t>(static_cast<const char*>(memrchr(dir, '/', len)) - dir);
    const char* name = dir + slash + 1;
    const size_t name_len = len - (slash + 1);
    bool in_parent = keep > 0 && chain[keep - 1].len == (slash == 0 ? 1 : slash) && name_len != 0 &&
                     !(name[0] == '.' && (name_len == 1 || (name_len == 2 && name[1] == '.')));

    int fd = open_below(dir, len, keep, in_parent);
    if (fd < 0 && out_of_descriptors(errno)) {
        release_descriptors();
        fd = open_below(dir, len, keep, in_parent);
    }
    if (fd < 0) return open_error(errno);

    // Opened by its name in the parent's directory, not followed: the
    // parent's read has taken its stat, which stands for the directory's own
    // unless the parent's search has delivered another entry since.
    struct stat parent = {}, self, self_stat;
    bool self_known = false;
    if (in_parent) {
        const Link& p = chain[keep - 1];
        parent.st_dev = p.dev;
        parent.st_ino = p.ino;
        parent.st_mtim.tv_sec = static_cast<time_t>(p.mtime);
        parent.st_size = p.size;
        self_known = searches.delivered_subdir != nullptr &&
                     searches.delivered_subdir(p.handle, name, name_len, self_stat);
    }
    ReadHow how;
    how.refuse = searches.refuse;
    how.parent = in_parent ? &parent : nullptr;
    how.self = &self;
    how.known_self = self_known ? &self_stat : nullptr;
    read_open_dir(fd, filter, how, r);
    if (r.err != 0 || r.snap->entries.empty()) {
        close(fd);
        fd = -1;
    }
    if (r.err == 0 && !r.snap->entries.empty()) {
        pending.valid = true;
        pending.keep = keep;
        pending.link = Link{0, static_cast<uint32_t>(len), fd, self.st_dev, self.st_ino,
                            static_cast<int64_t>(self.st_mtim.tv_sec), self.st_size};
    }
    return r.err;
}

void add(const char* dir, size_t len, uint32_t handle) {
    if (!pending.valid) return;
    pending.valid = false;
    truncate(pending.keep);
    if (pending.keep == 0) fds_max = FDS_MAX;  // a walk of its own
    Link l = pending.link;
    l.handle = handle;
    if (l.fd >= 0 && fds_max == 0) {
        close(l.fd);
        l.fd = -1;
    }
    if (l.fd >= 0) {
        // The links that keep a descriptor are the deepest ones: the
        // shallowest of them is fds_kept links up from the end.  (A release
        // leaves none kept, so fds_kept never passes fds_max.)
        if (fds_kept >= fds_max) {
            for (size_t i = chain.size() - fds_kept; i < chain.size(); ++i)
                if (chain[i].fd >= 0) {
                    close_link(chain[i]);
                    break;
                }
        }
        ++fds_kept;
    }
    chain.push_back(l);
    // What truncate left of the chain's path is the path of an ancestor of
    // dir (read() found it so), a prefix of dir: only the rest is copied.
    chain_path.append(dir + chain_path.size(), len - chain_path.size());
}

void remove(uint32_t handle) {
    for (size_t i = chain.size(); i > 0; --i)
        if (chain[i - 1].handle == handle) {
            truncate(i - 1);
            return;
        }
}

void release_descriptors() {
    fds_max = fds_kept / 2;
    for (Link& l : chain) close_link(l);
    if (pending.valid && pending.link.fd >= 0) {
        close(pending.link.fd);
        pending.link.fd = -1;
    }
    readahead::release_descriptors();
}

unsigned descriptors() { return fds_kept; }

}  // namespace pc::detail::search_chain
