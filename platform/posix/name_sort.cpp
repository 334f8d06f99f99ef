// Sorting a directory's entries by name (name_sort.h).
#include "platform/posix/name_sort.h"

#include <string.h>

#include <algorithm>
#include <functional>

namespace pc::detail {

namespace {

// The first twelve bytes of a name as two numbers, in their order, a short
// name filled out with zeros (bytes no name holds): comparing keys compares
// the names' first twelve bytes.  Read as two whole words, which the pool
// allows by holding sixteen bytes more than its names while keys are made.
uint64_t word_of(const char* at, unsigned len) {
    uint64_t w;
    memcpy(&w, at, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    w = __builtin_bswap64(w);  // the first byte highest
#endif
    return len >= 8 ? w : len == 0 ? 0 : w & ~0ull << (8 * (8 - len));
}
void name_key(const char* name, unsigned len, uint64_t& hi, uint32_t& mid) {
    hi = word_of(name, len);
    mid = static_cast<uint32_t>(word_of(name + 8, len > 8 ? len - 8 : 0) >> 32);
}

// From this many keys a run is sorted by radix, below it by comparison.
constexpr size_t RADIX_FROM = 96;
// From this many names a directory's sort is shared, when its read is
// (and half as many lie in runs alike in their first twelve bytes).
constexpr size_t SHARED_SORT_FROM = 4096;
// The radix sort's counts, a table per byte of the key; one a thread, since
// a sort is done with them before it sorts the runs its keys leave alike.
thread_local uint32_t radix_counts[12][256];

// Byte p of a key, the least significant first: the four of mid, then the
// eight of hi.
unsigned key_byte(const NameKey& k, unsigned p) {
    return p < 4 ? (k.mid >> (8 * p)) & 0xFF : static_cast<unsigned>(k.hi >> (8 * (p - 4))) & 0xFF;
}

// Sorts n keys by (hi, mid), as the comparison in sort_run does: a stable
// pass per byte, the least significant first, past the bytes every key
// shares (names alike in their first bytes, the zeros after short ones).
// A large directory's keys take a few passes of plain moves, where a
// comparison sort makes many compares the processor cannot foresee.  tmp:
// room for n keys.
void radix_sort(NameKey* keys, size_t n, NameKey* tmp) {
    auto& counts = radix_counts;
    memset(counts, 0, sizeof counts);
    for (size_t i = 0; i < n; ++i)
        for (unsigned p = 0; p < 12; ++p) ++counts[p][key_byte(keys[i], p)];
    NameKey* src = keys;
    NameKey* dst = tmp;
    for (unsigned p = 0; p < 12; ++p) {
        uint32_t* at = counts[p];
        if (at[key_byte(src[0], p)] == n) continue;  // the same in every key
        uint32_t sum = 0;
        for (unsigned b = 0; b < 256; ++b) {
            const uint32_t c = at[b];
            at[b] = sum;
            sum += c;
        }
        for (size_t i = 0; i < n; ++i) dst[at[key_byte(src[i], p)]++] = src[i];
        std::swap(src, dst);
    }
    if (src != keys) memcpy(keys, src, n * sizeof(NameKey));
}

// Sorts keys [from, to), of names alike in their first `off` bytes and
// keyed by the twelve after them, into the byte order of their names.  Names
// alike in those twelve too (equal keys whose last byte is not 0: longer
// names) are sorted again by the twelve after them, each such run by
// itself: names that share a long start (x86_64-linux-gnu-...) are told
// apart without going back to their first bytes, and without a compare of
// whole strings for every step of the sort.
// With runs (and off 0), the runs alike in the first twelve bytes are listed
// there instead of sorted.  The sort of a run uses tmp only as far as the
// run is long.
void sort_run(NameKey* from, NameKey* to, const char* pool, const DirEntry* entries, unsigned off,
              NameKey* tmp, std::vector<KeyRun>* runs = nullptr) {
    if (off > 0)
        for (NameKey* k = from; k < to; ++k) {
            const DirEntry& e = entries[k->index];
            if (e.name_len > off) name_key(pool + e.name_at + off, e.name_len - off, k->hi, k->mid);
            else k->hi = 0, k->mid = 0;
        }
    if (static_cast<size_t>(to - from) >= RADIX_FROM)
        radix_sort(from, static_cast<size_t>(to - from), tmp);
    else
        std::sort(from, to, [](const NameKey& a, const NameKey& b) { return a.hi != b.hi ? a.hi < b.hi : a.mid < b.mid; });
    for (NameKey* run = from; run < to;) {
        NameKey* end = run + 1;
        while (end < to && end->hi == run->hi && end->mid == run->mid) ++end;
        if (end - run > 1 && (run->mid & 0xFF) != 0) {
            if (runs != nullptr)
                runs->push_back({static_cast<uint32_t>(run - from), static_cast<uint32_t>(end - from)});
            else
                sort_run(run, end, pool, entries, off + 12, tmp);
        }
        run = end;
    }
}

}  // namespace

void sort_by_name(const std::vector<DirEntry>& entries, const char* pool, SortRoom& room, const Sharing* share) {
    room.keys.clear();
    if (entries.size() < 2) return;
    room.keys.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const DirEntry& e = entries[i];
        NameKey& k = room.keys[i];
        name_key(pool + e.name_at, e.name_len, k.hi, k.mid);
        k.index = static_cast<uint32_t>(i);
    }
    if (room.keys.size() >= RADIX_FROM) room.sorted.resize(room.keys.size());
    NameKey* const keys = room.keys.data();
    NameKey* const tmp = room.sorted.data();
    const DirEntry* const ents = entries.data();
    const size_t n = room.keys.size();
    if (share == nullptr || n < SHARED_SORT_FROM) return sort_run(keys, keys + n, pool, ents, 0, tmp);
    room.runs.clear();
    sort_run(keys, keys + n, pool, ents, 0, tmp, &room.runs);
    std::sort(room.runs.begin(), room.runs.end(), [](KeyRun a, KeyRun b) { return a.to - a.from > b.to - b.from; });
    size_t in_runs = 0;
    for (const KeyRun& r : room.runs) in_runs += r.to - r.from;
    // Each run is sorted apart from the others, in its own part of tmp.
    const KeyRun* const runs = room.runs.data();
    const std::function<void(size_t, size_t)> sort_runs = [=](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            sort_run(keys + runs[i].from, keys + runs[i].to, pool, ents, 12, tmp + runs[i].from);
    };
    Split t;
    t.look = &sort_runs;
    t.range = 1;
    t.ready.store(room.runs.size(), std::memory_order_release);
    if (in_runs < SHARED_SORT_FROM / 2 || room.runs.size() < 2 || !share->offer(t))
        return sort_runs(0, room.runs.size());
    settle(t);
    share->withdraw(t);
}

// Puts the entries in the order of the sorted keys, where they are: the
// entry at i becomes the one at keys[i].index, cycle by cycle.
void permute_in_place(std::vector<DirEntry>& entries, std::vector<NameKey>& keys) {
    if (keys.size() != entries.size()) return;  // fewer than two entries: no keys, in order
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].index == i) continue;
        DirEntry first = entries[i];
        size_t j = i;
        for (;;) {
            size_t from = keys[j].index;
            keys[j].index = static_cast<uint32_t>(j);  // placed
            if (from == i) {
                entries[j] = first;
                break;
            }
            entries[j] = entries[from];
            j = from;
        }
    }
}

void release_sort_room(SortRoom& room, size_t keep_bytes) {
    room.keys.clear();
    room.runs.clear();
    if (room.keys.capacity() * sizeof(NameKey) > keep_bytes) std::vector<NameKey>().swap(room.keys);
    if (room.sorted.capacity() * sizeof(NameKey) > keep_bytes) std::vector<NameKey>().swap(room.sorted);
    if (room.runs.capacity() * sizeof(KeyRun) > keep_bytes) std::vector<KeyRun>().swap(room.runs);
}

}  // namespace pc::detail
