// The directory search: find first, find next, find close.
//
// What the host promises beyond the seam (pc.h): entries come in the byte
// order of their names, "." and ".." first (not in a drive's root); a
// directory that is the mount point of another filesystem is not reported;
// a directory already being searched further up is not searched again.
//
// find_first reads the whole directory at once into a snapshot (one small
// record per entry and a pool of names) and hands out the entries from the
// snapshot.  The chain of nested searches (search_chain.h) keeps the
// descriptors of the deepest few while they are delivered, so that their
// subdirectories open by name; however deep a walk goes, no more than those
// stay open, and none once a search has ended.  Only the entries that the
// pattern and the attribute mask admit are kept.  While a walk goes down, the
// read-ahead (readahead.h) may have read the directory already; the search
// then applies the same rules to that read as to its own.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/dir_read.h"
#include "platform/posix/pattern.h"
#include "platform/posix/readahead.h"
#include "platform/posix/search_chain.h"
#include "platform/pc.h"
#include "platform/posix/services.h"

namespace pc {
namespace {

using detail::DirEntry;
using detail::DirRead;
using detail::DirSnapshot;
using detail::ReadFilter;
namespace readahead = detail::readahead;

// The searches, indexed by handle - 1; one that has ended leaves its slot
// for reuse.  A search whose every entry is delivered while it lives (the
// walk has gone down into its last entry) gives up its snapshot at once: the
// subdirectory's read takes it over, so that a chain of directories however
// deep holds a snapshot only for the searches with entries still to come.
struct Search {
    bool live = false;
    dev_t dev = 0;  // the directory searched
    ino_t ino = 0;
    std::unique_ptr<DirSnapshot> snap;  // null once spent
};
std::vector<Search> search_slots;
std::vector<uint32_t> free_handles;
unsigned live_searches;

// How many of the live searches' directories (their slots hold them) fall
// in each bucket by a hash of the identity: a directory whose bucket is
// empty (nearly every one) is known at once not to be searched, so the
// check costs next to nothing however deep the walk is, and a search's
// start and end allocate nothing.  The buckets are at least eight times as
// many as the directories, and not many more: a shallow walk's counts stay
// in a few cache lines, which a walk meets once a directory.
constexpr unsigned FEWEST_BUCKET_BITS = 8;
unsigned bucket_bits = FEWEST_BUCKET_BITS;
std::vector<uint32_t> searched_in_bucket(size_t{1} << FEWEST_BUCKET_BITS);

unsigned id_bucket(dev_t dev, ino_t ino) {
    uint64_t h = (static_cast<uint64_t>(ino) ^ (static_cast<uint64_t>(dev) << 40)) * 0x9E3779B97F4A7C15ull;
    return static_cast<unsigned>(h >> (64 - bucket_bits));  // the top bits
}

// The search in slot f has begun (live_searches counts it already).
void note_searched(const Search& f) {
    if (size_t{live_searches} * 8 > searched_in_bucket.size()) {
        bucket_bits += 2;
        searched_in_bucket.assign(size_t{1} << bucket_bits, 0);
        for (const Search& g : search_slots)
            if (g.live) ++searched_in_bucket[id_bucket(g.dev, g.ino)];
        return;
    }
    ++searched_in_bucket[id_bucket(f.dev, f.ino)];
}

void forget_searched(const Search& f) { --searched_in_bucket[id_bucket(f.dev, f.ino)]; }

// The time is unpacked here, on the walk's thread, not by the threads that
// read ahead: the C library's local time conversion takes a lock of its own.
void fill(SearchRec& rec, const char* name, unsigned len, uint8_t attr, uint64_t size, int64_t mtime) {
    rec.attr = attr;
    rec.size = size;
    detail::unpack_time(mtime, rec.time);
    memcpy(rec.name, name, len);
    rec.name[len] = '\0';
    rec.name_len = static_cast<uint16_t>(len);
}

void deliver(DirSnapshot& s, SearchRec& rec) {
    s.delivered = rec.state.next;
    const DirEntry& e = s.entries[rec.state.next++];
    fill(rec, s.name(e), e.name_len, e.attr, e.size, e.mtime);
}

// The search under handle, or null when none lives there.
Search* live_search(uint32_t handle) {
    if (handle == 0 || handle > search_slots.size() || !search_slots[handle - 1].live) return nullptr;
    return &search_slots[handle - 1];
}

// A snapshot the search is done with: back to the read-ahead thread that
// read it, or kept for this thread's next read.
void let_go(std::unique_ptr<DirSnapshot>& s) {
    if (s && !readahead::give_back(s)) detail::recycle_snapshot(std::move(s));
}

void release(SearchRec& rec) {
    if (Search* f = live_search(rec.state.handle)) {
        forget_searched(*f);
        readahead::left(f->dev, f->ino, f->snap.get());
        detail::search_chain::remove(rec.state.handle);
        let_go(f->snap);
        f->live = false;
        free_handles.push_back(rec.state.handle);
        // The walk's outermost search has ended: so does its read-ahead.
        if (--live_searches == 0) readahead::end();
    }
    rec.state.handle = 0;
}

bool being_searched(dev_t dev, ino_t ino) {
    if (searched_in_bucket[id_bucket(dev, ino)] == 0) return false;
    for (const Search& f : search_slots)
        if (f.live && f.dev == dev && f.ino == ino) return true;
    return false;
}

bool delivered_subdir(uint32_t handle, const char* name, size_t len, struct stat& st) {
    Search* f = live_search(handle);
    if (f == nullptr || !f->snap) return false;
    const DirSnapshot& s = *f->snap;
    if (s.delivered >= s.entries.size()) return false;
    const DirEntry& e = s.entries[s.delivered];
    if ((e.attr & ATTR_DIRECTORY) == 0 || e.name_len != len || memcmp(s.name(e), name, len) != 0) return false;
    st = detail::subdir_stat(s.dev, e.ino, e.mtime, e.size);
    // The walk goes down into the search's last entry: nothing is left to
    // deliver, and the subdirectory's read, which comes next, takes the
    // snapshot over.
    if (s.delivered + 1 == s.entries.size()) let_go(f->snap);
    return true;
}

const detail::search_chain::Searches SEARCHES = {being_searched, delivered_subdir};

uint32_t register_snapshot(std::unique_ptr<DirSnapshot> s) {
    ++live_searches;
    uint32_t handle;
    if (!free_handles.empty()) {
        handle = free_handles.back();
        free_handles.pop_back();
    } else {
        search_slots.emplace_back();
        handle = static_cast<uint32_t>(search_slots.size());
    }
    Search& f = search_slots[handle - 1];
    f.live = true;
    f.dev = s->dev;
    f.ino = s->ino;
    f.snap = std::move(s);
    note_searched(f);
    return handle;
}

// A name without wildcards: the entry itself, looked up without a snapshot.
int find_exact(const char* path, std::string_view dir_text, const char* name, unsigned len,
               uint8_t mask, SearchRec& rec) {
    const std::string dir(dir_text);
    struct stat st;
    if (detail::stat_at(AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        int err = errno;
        struct stat dst;
        if (err == ENOENT && detail::stat_at(AT_FDCWD, dir.c_str(), &dst, 0) == 0 && S_ISDIR(dst.st_mode))
            return DOS_NO_MORE_FILES;
        return err == ENOENT ? DOS_PATH_NOT_FOUND : detail::dos_error_from_errno(err);
    }
    uint8_t attr = detail::attributes_of(name, st);
    if (!detail::admitted(attr, mask)) return DOS_NO_MORE_FILES;
    if (S_ISDIR(st.st_mode)) {  // the mount point of another filesystem is not reported
        struct stat dst;
        if (detail::stat_at(AT_FDCWD, dir.c_str(), &dst, 0) == 0 && dst.st_dev != st.st_dev) return DOS_NO_MORE_FILES;
    }
    fill(rec, name, len, attr, static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec);
    return DOS_OK;
}

// Reads the directory itself.  Returns 0 or a DOS error.  An absolute path
// is read along the chain of searches it nests in (search_chain.h); known:
// how many of its first bytes are the chain's deepest path.
int read_directory(std::string_view dir_text, size_t known, const ReadFilter& filter, DirRead& r) {
    if (dir_text[0] == '/' && dir_text.size() < PATH_MAX)
        return detail::search_chain::read(dir_text.data(), dir_text.size(), known, filter, SEARCHES, r);
    const std::string dir(dir_text);
    int fd = detail::open_dir(-1, dir.c_str());
    if (fd < 0 && detail::out_of_descriptors(errno)) {
        detail::search_chain::release_descriptors();
        fd = detail::open_dir(-1, dir.c_str());
    }
    if (fd < 0) return detail::open_error(errno);
    detail::ReadHow how;
    how.refuse = being_searched;
    detail::read_open_dir(fd, filter, how, r);
    close(fd);
    return r.err;
}

// The read-ahead's read of the directory, under the rules of the search's own
// read at this moment: the directory's identity is checked first.
int settle(DirRead& r, const ReadFilter& filter) {
    if (!r.identified) return r.err;
    if (being_searched(r.dev, r.ino)) return DOS_NO_MORE_FILES;
    if (r.err != DOS_OK) return r.err;
    detail::filter_snapshot(*r.snap, filter);
    return DOS_OK;
}

// The live snapshots of directories whose walk keys begin key: the
// searches the walk is in, outermost first.  A key is known by its length
// and hash; one that merely collides is at worst read ahead for nothing.
std::vector<const DirSnapshot*> searches_above(const std::string& key) {
    std::vector<const DirSnapshot*> out;
    for (const Search& f : search_slots) {
        const DirSnapshot* s = f.snap.get();
        if (s == nullptr || s->key_len == 0 || s->key_len >= key.size()) continue;
        if (s->key_hash == detail::key_hash(key.data(), s->key_len)) out.push_back(s);
    }
    std::sort(out.begin(), out.end(), [](const DirSnapshot* a, const DirSnapshot* b) { return a->key_len < b->key_len; });
    return out;
}

// True when the directory holding the one with this walk key is being
// searched: the walk is going down.
bool parent_searched(const std::string& key) {
    if (key.size() < 2) return false;
    size_t cut = key.rfind('\0', key.size() - 2);
    if (cut == std::string::npos) return false;
    uint64_t hash = detail::key_hash(key.data(), cut + 1);
    for (const Search& f : search_slots)
        if (f.snap && f.snap->key_len == cut + 1 && f.snap->key_hash == hash) return true;
    return false;
}

}  // namespace

int find_first(const char* path, uint8_t attr_mask, SearchRec& rec) {
    rec.state.handle = 0;
    rec.state.next = 0;
    // A deep walk's paths run to thousands of bytes, nearly all of them the
    // path of the search the walk is in: only the rest is read to know the
    // length, and the last separator is looked for from the end, since the
    // pattern behind it is short.  The directory's text is the path's start,
    // not a copy.
    const size_t known = path[0] == '/' ? detail::search_chain::known_prefix(path) : 0;
    const size_t path_len = known + strlen(path + known);
    const char* slash = static_cast<const char*>(memrchr(path, '/', path_len));
    std::string_view dir;
    if (slash == nullptr) dir = ".";
    else if (slash == path) dir = "/";
    else dir = std::string_view(path, static_cast<size_t>(slash - path));
    const char* pattern = slash == nullptr ? path : slash + 1;
    unsigned plen = static_cast<unsigned>(path_len - static_cast<size_t>(pattern - path));
    if (plen == 0 || plen > 255) return DOS_NO_MORE_FILES;

    // A walk is one batch of times: a change of TZ is seen from one walk
    // (or search on its own) to the next.
    if (live_searches == 0) detail::time_zone_check();
    if (!detail::has_wildcards(pattern, plen)) return find_exact(path, dir, pattern, plen, attr_mask, rec);

    // Read-ahead serves absolute paths only: their text names the same
    // directory on every thread.
    const ReadFilter filter{pattern, plen, attr_mask};
    thread_local std::string key;  // its room kept, as the directory's text
    key.clear();
    if (path[0] == '/' && readahead::allowed()) {
        detail::walk_key(path, static_cast<size_t>(slash - path) + 1, key);
        if (!readahead::running() && parent_searched(key)) {
            readahead::begin();
            for (const DirSnapshot* s : searches_above(key)) readahead::queue_subdirs(*s, key.substr(0, s->key_len), key);
        }
    }
    DirRead r;
    bool taken = !key.empty() && readahead::running() && readahead::take(key, r);
    int err = taken ? settle(r, filter) : read_directory(dir, std::min(known, dir.size()), filter, r);
    if (err != DOS_OK) return err;
    if (r.snap->entries.empty()) return DOS_NO_MORE_FILES;
    // Known by its key, the snapshot can start a read-ahead when the walk
    // goes down from it.  One made while the read-ahead runs is not: the
    // read-ahead ends only when every search has ended, this one too.
    if (!key.empty() && !readahead::running()) {
        r.snap->key_len = static_cast<uint32_t>(key.size());
        r.snap->key_hash = detail::key_hash(key.data(), key.size());
    }
    rec.state.handle = register_snapshot(std::move(r.snap));
    if (!taken) detail::search_chain::add(dir.data(), dir.size(), rec.state.handle);
    DirSnapshot& s = *search_slots[rec.state.handle - 1].snap;
    if (!key.empty() && !r.expanded && readahead::running()) readahead::queue_subdirs(s, key, std::string());
    deliver(s, rec);
    return DOS_OK;
}

int find_next(SearchRec& rec) {
    Search* f = live_search(rec.state.handle);
    if (f == nullptr) {
        rec.state.handle = 0;
        return DOS_NO_MORE_FILES;
    }
    if (!f->snap || rec.state.next >= f->snap->entries.size()) {
        release(rec);
        return DOS_NO_MORE_FILES;
    }
    deliver(*f->snap, rec);
    return DOS_OK;
}

void find_close(SearchRec& rec) { release(rec); }

}  // namespace pc
