// Reading one directory into a snapshot.  getdents64 straight into a buffer
// on the stack: no directory stream to allocate, and the descriptor stays the
// caller's, so a reader can open a subdirectory relative to it.
#include "platform/posix/dir_read.h"

#include <dirent.h>
#include <stdlib.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>

#include "platform/posix/name_sort.h"
#include "platform/posix/pattern.h"
#include "platform/pc.h"
#include "platform/posix/services.h"

namespace pc::detail {

const ReadFilter WHOLE_DIRECTORY = {"*.*", 3, 0x3F};

namespace {
// The size from which a directory's names are looked at by several threads.
constexpr size_t SPLIT_FROM = 512;
// The attribute byte of an entry not kept (no real one has the high bits).
constexpr uint8_t DROPPED = 0xFF;
}  // namespace

namespace {

bool is_dot_name(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A directory's names are read straight into its snapshot's pool, its
// entries and their sort keys into the reading thread's scratch vectors,
// which keep their room from one directory to the next (up to SCRATCH_KEEP
// bytes each); the snapshot then takes the entries in order, in room of at
// most twice their size: a deep walk's many live snapshots hold little
// spare room.
struct Scratch {
    std::vector<DirEntry> entries;
    SortRoom sort;
};
constexpr size_t SCRATCH_KEEP = 16384;
thread_local Scratch scratch;

// Snapshots whose searches have ended, kept with their room for the next
// reads on the same thread, so that a walk of small directories allocates
// nothing per directory: at most SPARES_MAX of them, none of more than
// SPARE_BYTES.  A snapshot's vectors keep no more than twice the room its
// directory needs.
constexpr size_t SPARES_MAX = 16;
constexpr size_t SPARE_BYTES = 8192;
thread_local std::vector<std::unique_ptr<DirSnapshot>> spares;

std::unique_ptr<DirSnapshot> new_snapshot() {
    if (spares.empty()) return std::make_unique<DirSnapshot>();
    std::unique_ptr<DirSnapshot> s = std::move(spares.back());
    spares.pop_back();
    return s;
}

// "." or ".." (name: the literal, its NUL copied with it), with the stat of
// the directory it stands for.
void add_dot_entry(std::vector<DirEntry>& entries, std::vector<char>& names, const char* name, unsigned len,
                   const struct stat& st) {
    DirEntry e;
    e.mtime = st.st_mtim.tv_sec;
    e.size = static_cast<uint64_t>(st.st_size);
    e.ino = st.st_ino;
    e.name_at = static_cast<uint32_t>(names.size());
    e.name_len = static_cast<uint8_t>(len);
    e.attr = ATTR_DIRECTORY;
    names.insert(names.end(), name, name + len + 1);
    entries.push_back(e);
}

void release_scratch(Scratch& s) {
    s.entries.clear();
    if (s.entries.capacity() * sizeof(DirEntry) > SCRATCH_KEEP) std::vector<DirEntry>().swap(s.entries);
    release_sort_room(s.sort, SCRATCH_KEEP);
}

// "*.*" and "*" match every name.
bool every_name(const ReadFilter& f) {
    return (f.plen == 3 && memcmp(f.pattern, "*.*", 3) == 0) || (f.plen == 1 && f.pattern[0] == '*');
}

bool passes(const ReadFilter& f, const char* name, unsigned len, uint8_t attr) {
    return admitted(attr, f.mask) && pattern_matches(f.pattern, f.plen, name, len);
}

}  // namespace

namespace {

// Local time by whole UTC days: a day over which local time runs at one
// offset from UTC (checked at its start, its middle and the next day's
// start) keeps, in a slot, the second of the day at which the local date
// turns and the local dates before and after it; its times are then unpacked
// by arithmetic alone.  A day with a change of offset (or of leap seconds)
// goes to the C library every time, and so does one whose offset changes at
// the next day's very start.  Kept per thread; dropped when TZ changes.
constexpr int64_t DAY = 86400;
constexpr unsigned DAY_SLOTS = 1024;
// Days from 1900 to 2200: the arithmetic is exact there, and every day and
// year fits in the slot.
constexpr int64_t CACHED_FROM = -2208988800LL, CACHED_TO = 7258118400LL;
static_assert(CACHED_FROM % DAY == 0);

// A slot in one word, so that the days a walk meets take few cache lines:
// bits 0-7 tell which day it holds (the day's number over DAY_SLOTS, plus
// 128; 0: none), bits 8-24 the second of the day (1 to 86400) from which
// the local date is the later one, bits 25-42 the earlier local date and
// bits 43-60 the later one.  A date is its year less 1899 (nine bits), its
// month (four) and its day (five).
using DaySlot = uint64_t;
constexpr unsigned TURN_AT = 8, BEFORE_AT = 25, AFTER_AT = 43;

uint64_t day_tag(int64_t day) { return static_cast<uint64_t>((day >> 10) + 128); }  // DAY_SLOTS is 1 << 10

// Made on a thread's first unpack: the threads that read ahead unpack no
// times and carry none of it.  The plain pointer is what each unpack reads
// (thread storage without a destructor is read directly); the owner frees
// the table when the thread ends.
thread_local DaySlot* day_slot_table;
thread_local std::unique_ptr<DaySlot[]> day_slot_owner;
thread_local std::string day_slots_tz;

[[gnu::noinline]] DaySlot* make_day_slots() {
    day_slot_owner = std::make_unique<DaySlot[]>(DAY_SLOTS);  // zeros: none
    day_slot_table = day_slot_owner.get();
    return day_slot_table;
}

DaySlot* day_slots() {
    DaySlot* slots = day_slot_table;
    return slots != nullptr ? slots : make_day_slots();
}

// a / B rounded down; B a constant, so that the division is a multiplication.
template <int64_t B>
int64_t floor_div(int64_t a) {
    return a / B - (a % B < 0);
}

// Days since 1970-01-01 of a civil date, and back.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = floor_div<400>(y);
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = floor_div<146097>(z);
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

uint64_t packed_date(int64_t days) {
    int64_t y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    return static_cast<uint64_t>(y - 1899) << 9 | m << 5 | d;
}

// The UTC day of a time in the cached range.  Counted from CACHED_FROM (a
// day's start), the seconds are not negative: an unsigned division rounds
// them down.
int64_t utc_day(int64_t seconds) {
    return static_cast<int64_t>(static_cast<uint64_t>(seconds - CACHED_FROM) / DAY) + CACHED_FROM / DAY;
}

// The local date and time of a second of a UTC day, by the day's slot.
void unpack_by_slot(DaySlot slot, unsigned in_utc_day, DateTime& out) {
    const unsigned turn = static_cast<unsigned>(slot >> TURN_AT) & 0x1FFFF;
    const bool after = in_utc_day >= turn;
    const unsigned in_day = after ? in_utc_day - turn : in_utc_day + static_cast<unsigned>(DAY) - turn;
    const unsigned date = static_cast<unsigned>(slot >> (after ? AFTER_AT : BEFORE_AT)) & 0x3FFFF;
    out = DateTime{};
    out.year = static_cast<int32_t>(date >> 9) + 1899;
    out.month = static_cast<uint8_t>(date >> 5 & 0xF);
    out.day = static_cast<uint8_t>(date & 0x1F);
    out.hour = static_cast<uint8_t>(in_day / 3600);
    out.minute = static_cast<uint8_t>(in_day / 60 % 60);
    out.second = static_cast<uint8_t>(in_day % 60);
}

// Seconds since 1970-01-01 00:00 of a local date and time, counted as if
// it were UTC: less the instant it shows, local time's offset.
int64_t local_seconds(const DateTime& dt) {
    return days_from_civil(dt.year, dt.month, dt.day) * DAY + dt.hour * 3600 + dt.minute * 60 + dt.second;
}

[[gnu::noinline]] void unpack_slow(int64_t seconds, DateTime& out) {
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

// Local time less UTC at t, as the C library gives it; false when it
// cannot say or shows a leap second.
bool offset_at(int64_t t, int64_t& offset) {
    DateTime dt;
    unpack_slow(t, dt);
    if (dt.month == 0 || dt.second > 59) return false;
    offset = local_seconds(dt) - t;
    return true;
}

// The offset a slot made for day holds: local time runs at it from the
// day's start to the next day's start, both included.  False when the
// slot holds another day or none.
bool slot_offset(const DaySlot* slots, int64_t day, int64_t& offset) {
    const DaySlot slot = slots[static_cast<uint64_t>(day) % DAY_SLOTS];
    if ((slot & 0xFF) != day_tag(day)) return false;
    DateTime start;  // the local time as the day starts
    unpack_by_slot(slot, 0, start);
    offset = local_seconds(start) - day * DAY;
    return true;
}

// The slot of a day not met yet, or 0 when local time changes its offset
// from UTC during it or as the next day starts.  A neighbouring day's slot
// stands for the check at their shared midnight, so that a run of days met
// takes two calls to the C library a day, not three.  Out of line: the days
// a walk has met are unpacked with no call and few registers saved.
[[gnu::noinline]] DaySlot day_slot_for(const DaySlot* slots, int64_t day) {
    int64_t a, b, c;
    if (!(slot_offset(slots, day - 1, a) || offset_at(day * DAY, a)) || !offset_at(day * DAY + DAY / 2, b) ||
        a != b || !(slot_offset(slots, day + 1, c) || offset_at(day * DAY + DAY, c)) || b != c)
        return 0;
    // The local day the UTC day starts in, and where the next begins.
    const int64_t first = floor_div<DAY>(day * DAY + a);
    const uint64_t turn = static_cast<uint64_t>((first + 1) * DAY - a - day * DAY);
    return day_tag(day) | turn << TURN_AT | packed_date(first) << BEFORE_AT | packed_date(first + 1) << AFTER_AT;
}

}  // namespace

void time_zone_check() {
    const char* tz = getenv("TZ");
    std::string now = tz == nullptr ? std::string("\1") : std::string(tz);
    if (now == day_slots_tz) return;
    day_slots_tz = now;
    DaySlot* slots = day_slots();
    for (unsigned i = 0; i < DAY_SLOTS; ++i) slots[i] = 0;
}

namespace {

// A time of a day whose slot is not made yet.  The thread's first unpack,
// a day not met and a day that local time cannot keep in a slot go out of
// line, so that the days met already are unpacked with no call made and no
// register saved.
[[gnu::noinline]] void unpack_new_day(int64_t seconds, DateTime& out) {
    const int64_t day = utc_day(seconds);
    DaySlot* const slots = day_slots();
    DaySlot& slot = slots[static_cast<uint64_t>(day) % DAY_SLOTS];
    if ((slot & 0xFF) != day_tag(day)) {
        const DaySlot made = day_slot_for(slots, day);
        if (made == 0) return unpack_slow(seconds, out);
        slot = made;
    }
    unpack_by_slot(slot, static_cast<unsigned>(seconds - day * DAY), out);
}

}  // namespace

void unpack_time(int64_t seconds, DateTime& out) {
    if (seconds < CACHED_FROM || seconds >= CACHED_TO) return unpack_slow(seconds, out);
    const int64_t day = utc_day(seconds);
    const DaySlot* slots = day_slot_table;
    if (slots == nullptr) return unpack_new_day(seconds, out);
    const DaySlot slot = slots[static_cast<uint64_t>(day) % DAY_SLOTS];
    if ((slot & 0xFF) != day_tag(day)) return unpack_new_day(seconds, out);
    unpack_by_slot(slot, static_cast<unsigned>(seconds - day * DAY), out);
}

uint8_t attributes_of(const char* name, const struct stat& st) {
    bool dot_name = name[0] == '.' && !is_dot_name(name);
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

bool admitted(uint8_t attr, uint8_t mask) {
    return (attr & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY) & ~mask) == 0;
}

bool (*interrupt_walk_call)(WalkCall) = nullptr;

namespace {
// True when the call is to fail with EINTR before it is made (tests).
bool interrupted(WalkCall call) {
    if (interrupt_walk_call == nullptr || !interrupt_walk_call(call)) return false;
    errno = EINTR;
    return true;
}
}  // namespace

int open_at(int at_fd, const char* path, int flags) {
    for (;;) {
        int fd = interrupted(WalkCall::open) ? -1 : openat(at_fd, path, flags);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

int stat_at(int at_fd, const char* path, struct stat* st, int flags) {
    for (;;) {
        int r = interrupted(WalkCall::stat) ? -1 : fstatat(at_fd, path, st, flags);
        if (r == 0 || errno != EINTR) return r;
    }
}

long read_entries(int fd, char* buf, size_t size) {
    for (;;) {
        long n = interrupted(WalkCall::read) ? -1 : static_cast<long>(getdents64(fd, buf, size));
        if (n >= 0 || errno != EINTR) return n;
    }
}

int open_dir(int at_fd, const char* path) {
    if (at_fd >= 0) return open_at(at_fd, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return open_at(AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int open_error(int err) { return err == ENOENT ? DOS_PATH_NOT_FOUND : dos_error_from_errno(err); }

bool work_on(Split& t) {
    bool any = false;
    for (;;) {
        size_t from = t.next.load(std::memory_order_relaxed);
        const size_t ready = t.ready.load(std::memory_order_acquire);  // its entries and names with it
        if (from >= ready) return any;
        const size_t to = std::min(from + t.range, ready);
        if (!t.next.compare_exchange_weak(from, to, std::memory_order_acq_rel, std::memory_order_relaxed)) continue;
        (*t.look)(from, to);
        any = true;
        // Sequentially consistent with the reader's reader_waits: one of
        // the two sees the other's store.
        t.finished.fetch_add(static_cast<unsigned>(to - from));
        if (t.reader_waits.load()) t.finished.notify_one();
    }
}

void settle(Split& t) {
    work_on(t);  // every ready entry is claimed when it returns
    const unsigned ready = static_cast<unsigned>(t.ready.load(std::memory_order_relaxed));
    t.reader_waits.store(true);
    for (unsigned f; (f = t.finished.load()) != ready;) t.finished.wait(f);
    t.reader_waits.store(false);
}

void read_open_dir(int fd, const ReadFilter& filter, const ReadHow& how, DirRead& out) {
    out = DirRead{};
    struct stat self, parent;
    if (how.known_self != nullptr) {
        self = *how.known_self;
    } else if (stat_at(fd, "", &self, AT_EMPTY_PATH) != 0) {
        out.err = dos_error_from_errno(errno);
        return;
    }
    if (how.self != nullptr) *how.self = self;
    out.identified = true;
    out.dev = self.st_dev;
    out.ino = self.st_ino;
    if (how.refuse != nullptr && how.refuse(self.st_dev, self.st_ino)) {
        out.err = DOS_NO_MORE_FILES;
        return;
    }

    // The names go straight into the snapshot's pool; the entries into the
    // scratch, to be put in order.  Every read leaves the scratch empty
    // however it ends, so that the next finds it so.
    std::unique_ptr<DirSnapshot> s = new_snapshot();
    std::vector<char>& names = s->names;
    names.clear();
    Scratch& w = scratch;
    struct Release {
        Scratch& w;
        ~Release() { release_scratch(w); }
    } release_at_end{w};

    // A stat of an entry made through fd shows the directory searchable, so
    // that its "..", when the caller knows it, need not be looked up.
    std::atomic<bool> searchable{false};

    // Where the pool and the entries are, for the threads that look at them
    // (they read these only while they hold a range; the reader moves the
    // pool and the entries only when no range is held).
    const char* pool = nullptr;
    DirEntry* ents = nullptr;

    // Looks at the entry e (its name is in the pool already): its attributes,
    // time and size, or attr DROPPED when it has gone meanwhile, lies on
    // another drive or is not admitted.
    auto look_at = [&](DirEntry& e) {
        const char* name = pool + e.name_at;
        struct stat st;
        e.attr = DROPPED;
        if (stat_at(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
        searchable.store(true, std::memory_order_relaxed);
        if (S_ISDIR(st.st_mode) && st.st_dev != self.st_dev) return;
        uint8_t attr = attributes_of(name, st);
        if (!admitted(attr, filter.mask)) return;
        e.attr = attr;
        e.mtime = st.st_mtim.tv_sec;
        e.size = static_cast<uint64_t>(st.st_size);
        e.ino = st.st_ino;
        e.no_subdirs = S_ISDIR(st.st_mode) && st.st_nlink == 2;
    };
    auto look_range = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) look_at(ents[i]);
    };
    std::function<void(size_t, size_t)> look;  // look_range, for the other threads once shared
    // The pool and the entries where they are now, for look_at.
    auto point_at_room = [&] {
        pool = names.data();
        ents = w.entries.data();
    };

    // A large directory read by a thread that can share the work: from
    // SPLIT_FROM names on, each batch's entries are made ready for other
    // threads to look at while the reader reads the next batch, so that the
    // stats run beside the reading instead of after it.  However the read
    // ends (short of memory, reserve throws), no entry is left claimed when
    // the pool and the scratch go: the rest is counted as looked at unseen,
    // and the split is withdrawn.
    Split t;
    struct Shared {
        Split& t;
        const Sharing* by = nullptr;
        bool done = false;
        void end(bool look_rest) {
            if (by == nullptr || done) return;
            done = true;
            if (!look_rest) {
                const size_t ready = t.ready.load();
                const size_t from = t.next.exchange(ready);
                if (from < ready) t.finished.fetch_add(static_cast<unsigned>(ready - from));
            }
            settle(t);
            by->withdraw(t);
        }
        ~Shared() { end(false); }
    } shared{t};
    // The entries of the names in the pool from made_at on, appended to the
    // scratch.  (The names of entries dropped stay in the pool.)
    size_t made_at = 0;
    auto make_entries = [&] {
        while (made_at < names.size()) {
            DirEntry e{};
            e.name_at = static_cast<uint32_t>(made_at);
            e.name_len = static_cast<uint8_t>(strlen(&names[made_at]));
            e.attr = DROPPED;
            w.entries.push_back(e);
            made_at += e.name_len + 1u;
        }
    };

    // Room for `more` entries and `bytes` more of the pool, made (once no
    // range is held) when the present room is short.
    auto room_for = [&](size_t more, size_t bytes) {
        const bool moves = w.entries.capacity() < w.entries.size() + more || names.capacity() < names.size() + bytes;
        if (!moves) return;
        settle(t);
        if (w.entries.capacity() < w.entries.size() + more)
            w.entries.reserve(std::max(w.entries.size() + more, 2 * w.entries.capacity()));
        if (names.capacity() < names.size() + bytes) names.reserve(std::max(names.size() + bytes, 2 * names.capacity()));
        point_at_room();
    };

    const bool all_names = every_name(filter);
    size_t read_count = 0;
    uint64_t record_bytes = 0;  // what getdents64 has given so far
    alignas(8) char buf[8192];
    for (;;) {
        long n = read_entries(fd, buf, sizeof buf);
        if (n <= 0) break;  // the end, or a failure part-way: what was read stands
        record_bytes += static_cast<uint64_t>(n);
        if (shared.by != nullptr) {
            // A batch's names take fewer bytes than its records, and the
            // entries are at most a record each (24 bytes at least): room
            // for both at once, so that nothing claimed moves while names
            // are added.  The pool holds sixteen bytes more (see name_sort.h).
            room_for(static_cast<size_t>(n) / 24 + 2, static_cast<size_t>(n) + 16);
        } else {
            // Room for the batch's names at once, by the share of a record
            // a name of common length takes (a third), and for the sort's
            // sixteen bytes: a small directory's pool is allocated once, not
            // grown name by name.  Longer names grow it by doubling.
            const size_t want = names.size() + static_cast<size_t>(n) / 3 + 16;
            if (names.capacity() < want) names.reserve(std::max(want, 2 * names.capacity()));
        }
        for (long at = 0; at < n;) {
            auto* de = reinterpret_cast<struct dirent64*>(buf + at);
            at += de->d_reclen;
            const char* name = de->d_name;
            if (is_dot_name(name)) continue;
            if (how.cancel != nullptr && how.cancel->load(std::memory_order_relaxed)) {
                out.err = -1;
                return;
            }
            size_t len = strlen(name);
            if (len > 255 || (!all_names && !pattern_matches(filter.pattern, filter.plen, name, static_cast<unsigned>(len))))
                continue;
            names.insert(names.end(), name, name + len + 1);  // the entries made and looked at below
            ++read_count;
        }
        if (shared.by != nullptr) {
            make_entries();
            t.ready.store(w.entries.size(), std::memory_order_release);
            shared.by->more(t);
        } else if (how.share != nullptr && read_count >= SPLIT_FROM) {
            // Offered from here on, with room for the names and entries that
            // the directory's size foretells by what its records have taken
            // so far (on ext4 a little more than it holds), or at least twice
            // as many as so far: the room is made again only when no range
            // is held, which costs the reader a wait.
            const uint64_t size = self.st_size > 0 ? static_cast<uint64_t>(self.st_size) : 0;
            const uint64_t scale = std::min<uint64_t>(std::max<uint64_t>(size / record_bytes, 2), 256);
            const size_t entries_want = read_count * scale + 2;
            const size_t names_want = names.size() * scale + 16;
            if (w.entries.capacity() < entries_want) w.entries.reserve(entries_want);
            if (names.capacity() < names_want) names.reserve(names_want);
            make_entries();
            point_at_room();
            if (!look) look = look_range;
            t.look = &look;
            t.ready.store(w.entries.size(), std::memory_order_release);
            if (how.share->offer(t)) shared.by = how.share;
        }
    }

    // The entries of the names read: in room of exactly their number (and
    // "." and ".."), when no thread shares the work: a large directory's
    // entries grown by doubling would leave the room they outgrew behind.
    // Then looked at, if no other thread has, and put in byte order of the
    // names, as compare_text gives it (unsigned bytes, a name before the
    // longer ones it begins), sorted by keys of their first twelve bytes:
    // most names are told apart by the key alone.  The pool holds sixteen
    // bytes more meanwhile (see name_sort.h).
    {
        const size_t pool_size = names.size();
        auto dropped = [](const DirEntry& e) { return e.attr == DROPPED; };
        if (shared.by == nullptr) {
            w.entries.reserve(read_count + 2);
            make_entries();
            point_at_room();
            look_range(0, w.entries.size());
            w.entries.erase(std::remove_if(w.entries.begin(), w.entries.end(), dropped), w.entries.end());
            names.resize(pool_size + 16);
            sort_by_name(w.entries, names.data(), w.sort);
        } else {
            // Sorted while the other threads look at the last entries (the
            // sort reads only their names), then put in order, and those
            // dropped taken out in order.
            names.resize(pool_size + 16);  // within the room made for the last batch
            sort_by_name(w.entries, names.data(), w.sort, shared.by);
            shared.end(true);
            permute_in_place(w.entries, w.sort.keys);
            w.sort.keys.clear();
            w.entries.erase(std::remove_if(w.entries.begin(), w.entries.end(), dropped), w.entries.end());
        }
        names.resize(pool_size);
        if (how.cancel != nullptr && how.cancel->load(std::memory_order_relaxed)) {
            out.err = -1;
            return;
        }
    }

    // "." and ".." come first, except in a drive's root: "/" or the mount
    // point of a filesystem.  The caller's stat of the parent stands for
    // ".." only in a directory shown searchable: in one that is not, ".."
    // cannot be looked at either, and that too makes it a root.
    bool have_parent = how.parent != nullptr && searchable.load(std::memory_order_relaxed);
    if (have_parent) parent = *how.parent;
    bool drive_root = (!have_parent && stat_at(fd, "..", &parent, 0) != 0) || parent.st_dev != self.st_dev ||
                      parent.st_ino == self.st_ino;
    bool dot = false, dotdot = false;
    if (!drive_root) {
        dot = all_names ? admitted(ATTR_DIRECTORY, filter.mask) : passes(filter, ".", 1, ATTR_DIRECTORY);
        dotdot = all_names ? dot : passes(filter, "..", 2, ATTR_DIRECTORY);
    }

    s->dev = self.st_dev;
    s->ino = self.st_ino;
    const size_t count = w.entries.size(), total = count + dot + dotdot;
    if (w.entries.capacity() * sizeof(DirEntry) > SCRATCH_KEEP) {
        // A large directory's vectors are handed over as they are, its
        // entries put in order where they are: a copy of exactly its size
        // would hold both at once.
        permute_in_place(w.entries, w.sort.keys);
        s->entries = std::move(w.entries);
        if (dot) add_dot_entry(s->entries, s->names, ".", 1, self);
        if (dotdot) add_dot_entry(s->entries, s->names, "..", 2, parent);
        std::rotate(s->entries.begin(), s->entries.end() - (dot + dotdot), s->entries.end());
    } else {
        // Otherwise the snapshot's own room (at most twice its size) takes
        // the entries in order, "." and ".." first.
        if (s->entries.capacity() > 2 * total + 64 / sizeof(DirEntry)) std::vector<DirEntry>().swap(s->entries);
        s->entries.clear();
        s->entries.reserve(total);
        if (dot) add_dot_entry(s->entries, s->names, ".", 1, self);
        if (dotdot) add_dot_entry(s->entries, s->names, "..", 2, parent);
        if (w.sort.keys.size() != count) s->entries.insert(s->entries.end(), w.entries.begin(), w.entries.end());  // in order
        else
            for (const NameKey& k : w.sort.keys) s->entries.push_back(w.entries[k.index]);
    }
    // Room of at most twice the pool's size (and a little): a pool grown
    // by doubling has no more.
    if (names.capacity() > 2 * names.size() + 64) std::vector<char>(names).swap(names);
    out.snap = std::move(s);
}

void recycle_snapshot(std::unique_ptr<DirSnapshot> s) {
    if (spares.size() >= SPARES_MAX || s->bytes() > SPARE_BYTES) return;
    s->key_len = 0;
    s->key_hash = 0;
    s->delivered = SIZE_MAX;
    s->owner = -1;
    s->entries.clear();
    s->names.clear();
    try {
        spares.push_back(std::move(s));
    } catch (const std::bad_alloc&) {
        // Short of memory for the list: the snapshot is freed instead.
    }
}

void filter_snapshot(DirSnapshot& s, const ReadFilter& filter) {
    bool all_names = filter.plen == 3 && memcmp(filter.pattern, "*.*", 3) == 0;
    if (all_names && (filter.mask & 0x16) == 0x16) return;
    size_t kept = 0;
    for (const DirEntry& e : s.entries)
        if (passes(filter, s.name(e), e.name_len, e.attr)) s.entries[kept++] = e;
    s.entries.resize(kept);
}

void walk_key(const char* prefix, size_t len, std::string& key) {
    key.assign(prefix, len);
    for (char& c : key) c = c == '/' ? '\0' : c;  // a select the compiler does many bytes at a time
}

uint64_t key_hash(const char* key, size_t len) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (size_t i = 0; i < len; ++i) h = (h ^ static_cast<unsigned char>(key[i])) * 1099511628211ull;
    return h;
}

std::string key_path(const std::string& key) {
    if (key.size() <= 1) return "/";
    std::string path(key, 0, key.size() - 1);
    std::replace(path.begin(), path.end(), '\0', '/');
    return path;
}

}  // namespace pc::detail
