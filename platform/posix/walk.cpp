// The walk's own thread: walk_open, walk_next and walk_close of pc.h over a
// stack of frames, one per directory the walk is in (walk.h).
#include "platform/posix/walk.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <vector>

#include "platform/posix/entry_time.h"
#include "platform/posix/services.h"

namespace pc {
namespace detail::walk {
namespace {

// The deepest frames keep their directories' descriptors (a subdirectory is
// opened relative to its parent); out of descriptors once, none from then on.
constexpr unsigned FRAME_FDS = 32;

struct Frame {
    Node* node;
    size_t next;        // the next entry of its listing to deliver
    int fd;             // its descriptor, -1 when none is kept
    uint32_t path_len;  // its path text's length
};

// Nodes of the walk's thread's own to reuse, at most: a walk of many small
// directories allocates none.
constexpr size_t SPARE_NODES = 64;

struct State {
    Shared shared;
    std::vector<Node*> spares;
    bool open = false;
    bool start_pending = false;  // the start directory's entered is the next step
    std::vector<Frame> frames;
    unsigned fd_cap = FRAME_FDS;
    char path[PATH_MAX_CHARS + 1];
};
State& S = *new State;  // reached by readers that may run as the program ends: never destroyed

void close_fd(Frame& f) {
    if (f.fd >= 0) close(f.fd);
    f.fd = -1;
}

// The top frame keeps fd; the frame fd_cap below it gives its own up.
void keep_fd(int fd) {
    S.frames.back().fd = fd;
    if (S.frames.size() > S.fd_cap) close_fd(S.frames[S.frames.size() - 1 - S.fd_cap]);
}

// Opens n, the top frame's entry, relative to the frame's descriptor (a
// frame without one opens its own along its path first).  Out of
// descriptors, the frames give theirs up and n is opened along its path.
int open_node(Node* n) {
    char path[NODE_PATH_BYTES];
    Frame& parent = S.frames.back();
    if (parent.fd < 0 && S.fd_cap > 0) {
        node_path(S.shared, parent.node, nullptr, path);
        keep_fd(open_directory(AT_FDCWD, path, parent.node->dev, parent.node->ino));
    }
    if (parent.fd >= 0 || out_of_descriptors(errno)) {
        const Listing& l = parent.node->listing;
        const int fd = parent.fd < 0 ? -1 : open_directory(parent.fd, l.name(l.items[n->item]));  // its read tells which
        if (fd >= 0 || !out_of_descriptors(errno)) return fd;
        for (Frame& f : S.frames) close_fd(f);
        S.fd_cap = 0;
    }
    node_path(S.shared, n, nullptr, path);
    return open_directory(AT_FDCWD, path, n->dev, n->ino);
}

// Reads n through fd (-1: one opened here), which it returns.  Out of memory
// here the program cannot go on: std::bad_alloc ends it with the run-time's
// heap-overflow stop.
int read_here(Node* n, int fd) {
    if (fd < 0) fd = open_node(n);
    if (fd < 0) {
        n->listing.err = open_error(errno);
    } else {
        SplitHost host;
        read_listing(fd, S.shared.dev, S.shared.mask, n->listing, readers::split_host(n, host) ? &host : nullptr,
                     n->parent != nullptr ? n->ino : 0);
    }
    n->next_sub = next_subdir(S.shared, n, 0);
    // The readers may claim its subdirectories but the first, which the
    // walk's thread reads next (without memory for slots, all of them).
    const size_t size = n->listing.items.size();
    if (n->next_sub < size && next_subdir(S.shared, n, n->next_sub + 1) < size && readers::running())
        (void)readers::offer(n);
    n->state.store(READ, std::memory_order_release);
    return fd;
}

void walk_is_in(const Node* n, size_t from) {
    S.shared.walk_next.store(next_subdir(S.shared, n, from), std::memory_order_relaxed);
    S.shared.walk_in.store(n, std::memory_order_relaxed);
}

// Goes down into the subdirectory at entry i of the top frame's directory.
void enter(size_t i) {
    Node* parent = S.frames.back().node;
    Node* n = parent->has_slots ? parent->slots[i].load(std::memory_order_acquire) : nullptr;
    if (n == nullptr) {  // no reader has come so far: the walk's thread reads it
        Node* spare = S.spares.empty() ? nullptr : S.spares.back();
        if (spare != nullptr) S.spares.pop_back();
        Node* mine = make_child(S.shared, parent, i, spare);
        if (mine == nullptr) throw std::bad_alloc();
        if (!parent->has_slots || parent->slots[i].compare_exchange_strong(n, mine, std::memory_order_acq_rel)) {
            n = mine;
            claimed(S.shared, n);
        } else {
            S.spares.push_back(mine);  // a reader came first
        }
    }
    if (parent->has_slots) parent->slots[i].store(ENTERED, std::memory_order_relaxed);
    if (n->by_reader) readers::take(n);
    const int fd = n->state.load(std::memory_order_acquire) == READ ? -1 : read_here(n, -1);

    const Item& e = parent->listing.items[i];
    S.path[S.frames.back().path_len] = '/';
    memcpy(S.path + S.frames.back().path_len + 1, parent->listing.name(e), e.name_len);
    S.frames.push_back(Frame{n, 0, -1, n->path_len});
    keep_fd(fd);
    walk_is_in(n, 0);
}

void leave() {
    Frame f = S.frames.back();
    S.frames.pop_back();
    close_fd(f);
    Node* n = f.node;
    if (n->has_slots) readers::forget(n);
    unclaimed(S.shared, n);
    if (n->owner >= 0 || S.spares.size() >= SPARE_NODES) {
        readers::release(n);
        return;
    }
    trim_for_reuse(n);
    S.spares.push_back(n);
}

// Every node the walk holds, with what readers (stopped now) claimed below.
void free_all() {
    std::vector<Node*> todo;
    for (Frame& f : S.frames) {
        close_fd(f);
        todo.push_back(f.node);
    }
    S.frames.clear();
    todo.insert(todo.end(), S.spares.begin(), S.spares.end());
    S.spares.clear();
    while (!todo.empty()) {
        Node* n = todo.back();
        todo.pop_back();
        for (size_t i = 0; n->has_slots && i < n->listing.items.size(); ++i) {
            Node* c = n->slots[i].load(std::memory_order_relaxed);
            if (c != nullptr && c != ENTERED) todo.push_back(c);
        }
        delete n;
    }
    for (auto& b : S.shared.live) b.store(0, std::memory_order_relaxed);
}

unsigned bucket(ino_t ino) {
    return static_cast<unsigned>((static_cast<uint64_t>(ino) * 0x9E3779B97F4A7C15ull) >> 48) & (Shared::BUCKETS - 1);
}

}  // namespace

void node_path(const Shared& w, const Node* n, const Node* from, char* out) {
    if (n == from) {
        memcpy(out, ".", 2);
        return;
    }
    // The names from the one below from (or below the start directory) to n.
    const uint32_t base = from != nullptr ? from->path_len + 1 : w.root_len + 1;
    const uint32_t at = from != nullptr ? 0 : w.real_len + 1;
    if (n->path_len + 1 <= base) {  // the start directory itself
        if (w.real_len == 0) memcpy(out, "/", 2);
        else memcpy(out, w.real_root, w.real_len + 1);
        return;
    }
    uint32_t end = n->path_len - base;
    out[at + end] = '\0';
    for (const Node* up = n; up != from && up->parent != nullptr; up = up->parent) {
        const Listing& l = up->parent->listing;
        const Item& e = l.items[up->item];
        end -= e.name_len;
        memcpy(out + at + end, l.name(e), e.name_len);
        if (end > 0) out[at + --end] = '/';
    }
    if (from == nullptr) {
        memcpy(out, w.real_root, w.real_len);
        out[w.real_len] = '/';
    }
}

size_t next_subdir(const Shared& w, const Node* n, size_t i) {
    const std::vector<Item>& items = n->listing.items;
    if (!w.down) return items.size();
    for (; i < items.size(); ++i)
        if (is_subdir(items[i].attr) && n->path_len + 1u + items[i].name_len <= PATH_MAX_CHARS) return i;
    return i;
}

Node* make_child(Shared& w, const Node* n, size_t i, Node* into) {
    Node* c = into != nullptr ? into : new (std::nothrow) Node;
    if (c == nullptr) return nullptr;
    if (into != nullptr) {  // what it held before, but for its room
        c->by_reader = false;
        c->next_free = nullptr;
        c->state.store(CLAIMED, std::memory_order_relaxed);
        c->listing.err = 0;
        c->listing.items.clear();
        c->listing.names.clear();
        c->has_slots = false;
        c->counted = 0;
        c->next_sub = 0;
        c->in_frontier.store(false, std::memory_order_relaxed);
    }
    const Item& e = n->listing.items[i];
    c->parent = const_cast<Node*>(n);
    c->item = static_cast<uint32_t>(i);
    c->depth = n->depth + 1;
    c->path_len = n->path_len + 1 + e.name_len;
    c->dev = w.dev;
    c->ino = static_cast<ino_t>(e.ino);
    c->id = w.next_id.fetch_add(1, std::memory_order_relaxed);
    return c;
}

void trim_for_reuse(Node* n) {
    if (n->listing.bytes() > SPARE_BYTES) n->listing = Listing{};
    if (n->slot_room * sizeof(Slot) > SPARE_BYTES) {
        n->slots.reset();
        n->slot_room = 0;
    }
}

void claimed(Shared& w, Node* n) {
    if (w.live[bucket(n->ino)].fetch_add(1, std::memory_order_relaxed) == 0) return;
    for (const Node* up = n->parent; up != nullptr; up = up->parent)
        if (up->ino == n->ino) {
            n->listing.err = DOS_NO_MORE_FILES;
            n->state.store(READ, std::memory_order_release);
            return;
        }
}

void unclaimed(Shared& w, const Node* n) { w.live[bucket(n->ino)].fetch_sub(1, std::memory_order_relaxed); }

}  // namespace detail::walk

using namespace detail::walk;

void walk_close() {
    if (!S.open) return;
    readers::stop();
    free_all();
    S.open = false;
}

void walk_open(const PathText& dir, bool down, uint8_t attr_mask) {
    walk_close();
    detail::time_zone_check();
    Shared& w = S.shared;
    w.mask = attr_mask;
    w.down = down;
    w.root_len = dir.length();
    memcpy(S.path, dir.data(), dir.length());
    S.path[w.root_len] = '\0';
    S.fd_cap = FRAME_FDS;
    S.open = true;
    S.start_pending = true;

    Node* root = new Node;
    root->path_len = w.root_len;
    root->id = w.next_id.fetch_add(1, std::memory_order_relaxed);
    S.frames.push_back(Frame{root, 0, -1, root->path_len});
    // Until the first step (after the notice) the readers read as far ahead
    // as they may.  The start directory is opened by its text, links and all:
    // it is where the tree begins.
    w.walk_in.store(nullptr, std::memory_order_relaxed);
    const char* text = w.root_len == 0 ? "/" : S.path;
    const int fd = detail::open_at(AT_FDCWD, text, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    char real[PATH_MAX + 1];
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || realpath(text, real) == nullptr || strlen(real) > PATH_MAX_CHARS) {
        root->listing.err = detail::open_error(errno);
        root->state.store(READ);
        if (fd >= 0) close(fd);
        return;
    }
    // "/" is kept as "", so that a subdirectory's path is the root's and "/name".
    w.real_len = strcmp(real, "/") == 0 ? 0 : static_cast<uint32_t>(strlen(real));
    memcpy(w.real_root, real, w.real_len);
    w.real_root[w.real_len] = '\0';
    w.dev = root->dev = st.st_dev;
    root->ino = st.st_ino;
    claimed(w, root);
    keep_fd(fd);
    if (readers::wanted() > 1) {
        root->by_reader = true;
        if (!readers::start(w, root)) root->by_reader = false;
    }
}

WalkStep walk_next(SearchRec& rec, PathText& dir) {
    if (!S.open) return WalkStep::done;
    if (S.start_pending) {
        S.start_pending = false;
        Frame& f = S.frames.back();
        if (f.node->by_reader) readers::take(f.node);
        if (f.node->state.load(std::memory_order_acquire) != READ) f.fd = read_here(f.node, f.fd);
        walk_is_in(f.node, 0);
        dir.assign(S.path, f.path_len);
        return WalkStep::entered;
    }
    for (;;) {
        Frame& f = S.frames.back();
        const detail::Listing& l = f.node->listing;
        while (f.next < l.items.size()) {
            const size_t i = f.next++;
            const detail::Item& e = l.items[i];
            if (is_subdir(e.attr)) {
                if (!S.shared.down || f.path_len + 1u + e.name_len > PATH_MAX_CHARS) continue;
                enter(i);
                dir.assign(S.path, S.frames.back().path_len);
                return WalkStep::entered;
            }
            rec.attr = e.attr;
            rec.size = e.size;
            rec.time = e.time;
            memcpy(rec.name, l.name(e), e.name_len + 1u);
            rec.name_len = e.name_len;
            return WalkStep::entry;
        }
        leave();
        if (S.frames.empty()) {
            readers::stop();
            S.open = false;
            return WalkStep::done;
        }
        walk_is_in(S.frames.back().node, S.frames.back().next);
        dir.assign(S.path, S.frames.back().path_len);
        return WalkStep::left;
    }
}

}  // namespace pc
