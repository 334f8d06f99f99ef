// The entries' full paths, kept in one pool in the machine's storage (pc.h):
// on DOS a full list of paths would not fit beside the file list in the data
// segment.  A path is two records: its directory's text, written once for a
// run of entries from the same directory, and a name record that names that
// directory record and holds the rest of the path.
//
//   directory record:  length (2 bytes), the text
//   name record:       place of its directory record (4 bytes, NO_DIR for a
//                      path without a separator), length (2 bytes), the text
//
// New records are added at the pool's end, a name record always after its
// directory record and before the next one.  The walk writes each slot's path
// once, and the pool holds every slot's longest path at once: it never fills.
#include "finder/finder.h"
#include "platform/runtime.h"

namespace finder {

namespace {

constexpr uint32_t NO_DIR = 0xFFFFFFFFu;
constexpr unsigned DIR_HEAD = 2;   // a directory record's length field
constexpr unsigned NAME_HEAD = 6;  // a name record's directory place and length
// A path of at most PATH_MAX_CHARS, directory and separator included, takes
// its two records' fields and its text less the separator.
constexpr uint32_t SLOT_BYTES = pc::PATH_MAX_CHARS + DIR_HEAD + NAME_HEAD;
constexpr uint32_t POOL_SIZE = (LIST_SLOTS + 1) * SLOT_BYTES;
constexpr unsigned CHUNK = 64;  // the bytes one comparison through the data segment reads

pc::StoreBlock POOL;
uint32_t POOL_USED;
uint32_t LAST_DIR = NO_DIR;  // the directory record written last, while reusable

void need_pool() {
    if (POOL == 0 && pc::store_take(POOL_SIZE, POOL) != pc::DOS_OK) rt::run_error(rt::ERR_HEAP_OVERFLOW);
}

uint16_t read_u16(uint32_t at) {
    uint8_t b[2];
    pc::store_read(POOL, at, b, 2);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t read_u32(uint32_t at) {
    uint8_t b[4];
    pc::store_read(POOL, at, b, 4);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

void write_u16(uint32_t at, uint16_t v) {
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    pc::store_write(POOL, at, b, 2);
}

void write_u32(uint32_t at, uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    pc::store_write(POOL, at, b, 4);
}

void write_text(uint32_t at, const char* text, unsigned n) {
    while (n > 0) {
        uint16_t part = static_cast<uint16_t>(n < 0x8000u ? n : 0x8000u);
        pc::store_write(POOL, at, text, part);
        at += part;
        text += part;
        n -= part;
    }
}

bool dir_record_holds(uint32_t at, const char* text, unsigned n) {
    if (read_u16(at) != n) return false;
    char chunk[CHUNK];
    for (unsigned done = 0; done < n;) {
        uint16_t part = static_cast<uint16_t>(n - done < CHUNK ? n - done : CHUNK);
        pc::store_read(POOL, at + DIR_HEAD + done, chunk, part);
        if (memcmp(chunk, text + done, part) != 0) return false;
        done += part;
    }
    return true;
}

// Room for n bytes of records at the pool's end, for the path p.  A pool
// that could fill would mean paths written more often than once a slot: the
// heap-overflow stop, never a path written over another.
uint32_t reserve(EntryPath& p, uint32_t n) {
    need_pool();
    p.ref = 0;
    if (POOL_USED + n > POOL_SIZE) rt::run_error(rt::ERR_HEAP_OVERFLOW);
    uint32_t at = POOL_USED;
    POOL_USED += n;
    return at;
}

// The path p as dir (the separator following it) and rest; dir_len NO_DIR:
// a path without a directory.
void store(EntryPath& p, const char* dir, uint32_t dir_len, const char* rest, unsigned rest_len) {
    bool reuse = dir_len != NO_DIR && LAST_DIR != NO_DIR && POOL != 0 && dir_record_holds(LAST_DIR, dir, dir_len);
    uint32_t need = NAME_HEAD + rest_len + (dir_len == NO_DIR || reuse ? 0 : DIR_HEAD + dir_len);
    uint32_t at = reserve(p, need);
    uint32_t dir_at = NO_DIR;
    if (dir_len != NO_DIR) {
        if (reuse) {
            dir_at = LAST_DIR;
        } else {
            dir_at = at;
            write_u16(at, static_cast<uint16_t>(dir_len));
            write_text(at + DIR_HEAD, dir, dir_len);
            at += DIR_HEAD + dir_len;
            LAST_DIR = dir_at;
        }
    }
    write_u32(at, dir_at);
    write_u16(at + 4, static_cast<uint16_t>(rest_len));
    write_text(at + NAME_HEAD, rest, rest_len);
    p.ref = at + 1;
}

}  // namespace

void CLEAR_ENTRY_PATHS() {
    for (EntryInfo& e : FILE_INFO) e.path.clear();
    POOL_USED = 0;
    LAST_DIR = NO_DIR;
}

unsigned EntryPath::length() const {
    if (ref == 0) return 0;
    uint32_t dir = read_u32(ref - 1);
    unsigned n = read_u16(ref - 1 + 4);
    return dir == NO_DIR ? n : read_u16(dir) + 1 + n;
}

void EntryPath::assign(const char* text, unsigned n) {
    if (n > pc::PATH_MAX_CHARS) n = pc::PATH_MAX_CHARS;
    unsigned sep = n;
    while (sep > 0 && text[sep - 1] != pc::PATH_SEPARATOR) --sep;
    if (sep == 0)
        store(*this, nullptr, NO_DIR, text, n);
    else
        store(*this, text, sep - 1, text + sep, n - sep);
}

void EntryPath::assign_joined(const char* dir, unsigned dir_len, const char* name, unsigned name_len) {
    // Cut, as the joined text would be, at the longest path.
    unsigned n = dir_len + 1 + name_len;
    if (n > pc::PATH_MAX_CHARS) n = pc::PATH_MAX_CHARS;
    if (dir_len >= n)
        store(*this, nullptr, NO_DIR, dir, n);
    else
        store(*this, dir, dir_len, name, n - dir_len - 1);
}

const char* EntryPath::c_str(char* out, unsigned cap) const {
    unsigned w = 0;
    auto put = [&](uint32_t at, unsigned n) {
        if (n > cap - 1 - w) n = cap - 1 - w;
        if (n > 0) pc::store_read(POOL, at, out + w, static_cast<uint16_t>(n));
        w += n;
    };
    if (ref != 0) {
        uint32_t at = ref - 1;
        uint32_t dir = read_u32(at);
        if (dir != NO_DIR) {
            put(dir + DIR_HEAD, read_u16(dir));
            if (w < cap - 1) out[w++] = pc::PATH_SEPARATOR;
        }
        put(at + NAME_HEAD, read_u16(at + 4));
    }
    out[w] = '\0';
    return out;
}

}  // namespace finder
