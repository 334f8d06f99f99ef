// Local time by whole UTC days.  A walk meets the same few days again and
// again, and the C library's conversion takes a lock and reads the zone's
// rules each time: a day over which local time keeps one offset from UTC
// (checked at its start, its middle and the next day's start) is kept in a
// slot with the second at which the local date turns and the local dates
// before and after; its times are then unpacked by arithmetic.  A day with a
// change of offset (or a leap second) goes to the C library every time.
// Slots are kept per thread and dropped when TZ changes.
#include "platform/posix/entry_time.h"

#include <stdlib.h>
#include <time.h>

#include <memory>
#include <new>
#include <string>

namespace pc::detail {
namespace {

constexpr int64_t DAY = 86400;
constexpr unsigned SLOTS = 1024;

struct DaySlot {
    int64_t day = INT64_MIN;  // the UTC day (days since 1970-01-01) it holds
    bool changes = false;     // local time changes its offset that day: the C library's every time
    uint32_t turn = 0;        // the second of that day from which the local date is `after`
    DateTime before{}, after{};  // the local dates, at midnight
};

struct Slots {
    DaySlot slot[SLOTS];
    std::string tz;  // TZ when they were made
};
thread_local std::unique_ptr<Slots> slots;

int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b < 0); }

// The C library's local time of t; false when it cannot show it.
bool library_time(int64_t t, struct tm& tm) {
    const time_t tt = static_cast<time_t>(t);
    return localtime_r(&tt, &tm) != nullptr && tm.tm_year + 1900LL >= INT32_MIN && tm.tm_year + 1900LL <= INT32_MAX;
}

DateTime date_time(const struct tm& tm) {
    DateTime out{};
    out.year = static_cast<int32_t>(tm.tm_year + 1900LL);
    out.month = static_cast<uint8_t>(tm.tm_mon + 1);
    out.day = static_cast<uint8_t>(tm.tm_mday);
    out.hour = static_cast<uint8_t>(tm.tm_hour);
    out.minute = static_cast<uint8_t>(tm.tm_min);
    out.second = static_cast<uint8_t>(tm.tm_sec);
    return out;
}

// The C library's local time of t, or all zeros where it cannot show it.
DateTime library_date_time(int64_t t) {
    struct tm tm;
    return library_time(t, tm) ? date_time(tm) : DateTime{};
}

// Days since 1970-01-01 of a civil date, and the date of such a day, by
// arithmetic alone (the C library's UTC conversions count a zone's leap
// seconds, as in the "right/" zones).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = floor_div(y, 400);
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

DateTime date_of(int64_t z) {
    z += 719468;
    const int64_t era = floor_div(z, 146097);
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    DateTime out{};
    out.month = static_cast<uint8_t>(mp < 10 ? mp + 3 : mp - 9);
    out.day = static_cast<uint8_t>(doy - (153 * mp + 2) / 5 + 1);
    out.year = static_cast<int32_t>(static_cast<int64_t>(yoe) + era * 400 + (out.month <= 2));
    return out;
}

// Local time less UTC at t; false when the C library cannot say or shows a
// leap second.
bool offset_at(int64_t t, int64_t& offset) {
    struct tm tm;
    if (!library_time(t, tm) || tm.tm_sec > 59) return false;
    offset = days_from_civil(tm.tm_year + 1900LL, tm.tm_mon + 1, tm.tm_mday) * DAY + tm.tm_hour * 3600 +
             tm.tm_min * 60 + tm.tm_sec - t;
    return true;
}

void make_slot(int64_t day, DaySlot& s) {
    s.day = day;
    int64_t a, b, c;
    s.changes = !offset_at(day * DAY, a) || !offset_at(day * DAY + DAY / 2, b) || !offset_at(day * DAY + DAY, c) ||
                a != b || b != c;
    if (s.changes) return;
    const int64_t first = floor_div(day * DAY + a, DAY);  // the local day the UTC day starts in
    s.turn = static_cast<uint32_t>((first + 1) * DAY - a - day * DAY);
    s.before = date_of(first);
    s.after = date_of(first + 1);
}

// The days of years 1 to 9999: their years fit and their arithmetic is exact.
constexpr int64_t CACHED_FROM = -62135596800LL, CACHED_TO = 253402300800LL;

}  // namespace

void time_zone_check() {
    const char* tz = getenv("TZ");
    const std::string now = tz == nullptr ? std::string("\1") : std::string(tz);  // "\1": no TZ
    if (slots && slots->tz == now) return;
    if (!slots) slots = std::make_unique<Slots>();
    *slots = Slots{};
    slots->tz = now;
    tzset();
}

void unpack_time(int64_t seconds, DateTime& out) {
    if (seconds < CACHED_FROM || seconds >= CACHED_TO) {
        out = library_date_time(seconds);
        return;
    }
    // A thread's first unpack: slots of its own, for the zone the walk's
    // thread checked (tzset is left to it); without memory for them, the C
    // library's conversion.
    if (!slots) slots.reset(new (std::nothrow) Slots);
    if (!slots) {
        out = library_date_time(seconds);
        return;
    }
    const int64_t day = floor_div(seconds, DAY);
    DaySlot& s = slots->slot[static_cast<uint64_t>(day) % SLOTS];
    if (s.day != day) make_slot(day, s);
    if (s.changes) {
        out = library_date_time(seconds);
        return;
    }
    const unsigned in_utc_day = static_cast<unsigned>(seconds - day * DAY);
    const bool after = in_utc_day >= s.turn;
    const unsigned in_day = after ? in_utc_day - s.turn : in_utc_day + static_cast<unsigned>(DAY) - s.turn;
    out = after ? s.after : s.before;
    out.hour = static_cast<uint8_t>(in_day / 3600);
    out.minute = static_cast<uint8_t>(in_day / 60 % 60);
    out.second = static_cast<uint8_t>(in_day % 60);
}

}  // namespace pc::detail
