// The pool that holds the entries' full paths.  New texts are added at its
// end; when the end is reached, the texts still in use (those of FILE_INFO's
// slots) are moved together at its start.  The pool holds every slot's
// longest path at once, so a text always fits after that.
#include "finder/finder.h"

namespace finder {

namespace {

constexpr uint32_t POOL_SIZE = (LIST_SLOTS + 1) * HOST_PATH_MAX;
char POOL[POOL_SIZE];
uint32_t POOL_USED;

// Moves the texts in use to the start of the pool, in pool order, so that no
// text is overwritten before it has moved.
void compact() {
    uint16_t order[LIST_SLOTS + 1];
    unsigned n = 0;
    for (uint16_t k = 0; k <= LIST_SLOTS; ++k) {
        if (FILE_INFO[k].path.len == 0) continue;
        unsigned j = n++;
        while (j > 0 && FILE_INFO[order[j - 1]].path.offset > FILE_INFO[k].path.offset) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = k;
    }
    uint32_t to = 0;
    for (unsigned i = 0; i < n; ++i) {
        EntryPath& p = FILE_INFO[order[i]].path;
        memmove(POOL + to, POOL + p.offset, p.len);
        p.offset = to;
        to += p.len;
    }
    POOL_USED = to;
}

// Room for n characters at the pool's end, for the path p.
char* reserve(EntryPath& p, unsigned n) {
    p.len = 0;  // its old text is no longer in use
    if (POOL_USED + n > POOL_SIZE) compact();
    p.offset = POOL_USED;
    POOL_USED += n;
    return POOL + p.offset;
}

}  // namespace

const char* EntryPath::data() const { return POOL + offset; }

void EntryPath::assign(const char* text, unsigned n) {
    if (n > HOST_PATH_MAX) n = HOST_PATH_MAX;
    // A text that lies in the pool itself could move while room is made.
    char held[HOST_PATH_MAX];
    if (text >= POOL && text < POOL + POOL_SIZE) {
        memcpy(held, text, n);
        text = held;
    }
    memcpy(reserve(*this, n), text, n);
    len = static_cast<uint16_t>(n);
}

void EntryPath::assign_joined(const char* dir, unsigned dir_len, const char* name, unsigned name_len) {
    unsigned n = dir_len + 1 + name_len;
    if (n > HOST_PATH_MAX) n = HOST_PATH_MAX;
    char* out = reserve(*this, n);
    unsigned d = dir_len < n ? dir_len : n;
    memcpy(out, dir, d);
    if (d < n) out[d] = '/';
    if (d + 1 < n) memcpy(out + d + 1, name, n - d - 1);
    len = static_cast<uint16_t>(n);
}

const char* EntryPath::c_str(char* out, unsigned cap) const {
    unsigned n = len < cap - 1 ? len : cap - 1;
    memcpy(out, data(), n);
    out[n] = '\0';
    return out;
}

}  // namespace finder
