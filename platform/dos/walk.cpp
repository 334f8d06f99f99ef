// The walk of a directory tree (pc.h) over DOS find first / find next, with
// an explicit stack of search states: each level keeps the 21 bytes DOS
// continues its search from, put back before its next find next, so the
// walk needs no recursion.  A path of at most 79 characters holds at most 39
// levels ("C:" and 38 of "\X").  The levels lie in DOS memory (the
// machine's storage), so that the data segment keeps its room; the walk
// polls for Ctrl-Break at every step.
#include <string.h>

#include "platform/dos/machine.h"
#include "platform/pc.h"
#include "platform/runtime.h"

namespace {

constexpr unsigned LEVELS_MAX = (pc::PATH_MAX_CHARS - 2) / 2 + 1;

struct Level {
    pc::SearchState state;
    uint8_t path_len;  // the directory's text's length
    bool started;      // its find first is made
};

struct Walk {
    bool open;
    bool down;
    uint8_t mask;
    bool start_pending;  // the start directory's entered comes first
    unsigned depth;      // levels in use
    char path[pc::PATH_MAX_CHARS + 5];  // the directory's text, room for "\*.*"
    pc::StoreBlock levels;              // LEVELS_MAX of Level, taken once
};
Walk W;

void get_level(unsigned i, Level& level) { pc::store_read(W.levels, i * sizeof(Level), &level, sizeof level); }
void put_level(unsigned i, const Level& level) { pc::store_write(W.levels, i * sizeof(Level), &level, sizeof level); }

bool is_dot_entry(const pc::SearchRec& rec) {
    return rec.name[0] == '.' && (rec.name_len == 1 || (rec.name_len == 2 && rec.name[1] == '.'));
}

}  // namespace

namespace pc {

void walk_open(const PathText& dir, bool down, uint8_t attr_mask) {
    if (W.levels == 0 && store_take(LEVELS_MAX * sizeof(Level), W.levels) != DOS_OK)
        rt::run_error(rt::ERR_HEAP_OVERFLOW);
    W.open = true;
    W.down = down;
    W.mask = attr_mask;
    W.start_pending = true;
    W.depth = 1;
    memcpy(W.path, dir.data(), dir.length());
    put_level(0, Level{{}, static_cast<uint8_t>(dir.length()), false});
}

void walk_close() { W.open = false; }

WalkStep walk_next(SearchRec& rec, PathText& dir) {
    if (!W.open) return WalkStep::done;
    Level top;
    if (W.start_pending) {
        W.start_pending = false;
        get_level(0, top);
        dir.assign(W.path, top.path_len);
        return WalkStep::entered;
    }
    for (;;) {
        dos::poll_break();
        get_level(W.depth - 1, top);
        int err;
        if (!top.started) {
            top.started = true;
            memcpy(W.path + top.path_len, "\\*.*", 5);
            err = find_first(W.path, W.mask, rec);
        } else {
            rec.state = top.state;
            err = find_next(rec);
        }
        if (err != DOS_OK) {
            // The directory is done (or its search failed).
            if (--W.depth == 0) {
                W.open = false;
                return WalkStep::done;
            }
            get_level(W.depth - 1, top);
            dir.assign(W.path, top.path_len);
            return WalkStep::left;
        }
        top.state = rec.state;
        put_level(W.depth - 1, top);
        if (is_dot_entry(rec)) continue;
        if (is_subdir(rec.attr)) {
            const unsigned len = top.path_len + 1u + rec.name_len;
            if (!W.down || len > PATH_MAX_CHARS || W.depth == LEVELS_MAX) continue;
            W.path[top.path_len] = PATH_SEPARATOR;
            memcpy(W.path + top.path_len + 1, rec.name, rec.name_len);
            put_level(W.depth++, Level{{}, static_cast<uint8_t>(len), false});
            dir.assign(W.path, len);
            return WalkStep::entered;
        }
        return WalkStep::entry;
    }
}

}  // namespace pc
