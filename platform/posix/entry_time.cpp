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
#include <string>

namespace pc::detail {
namespace {

constexpr int64_t DAY = 86400;
constexpr unsigned SLOTS = 1024;
constexpr int64_t NO_DAY = INT64_MIN;

struct Date {
    int32_t year;
    uint8_t month, day;
};

struct DaySlot {
    int64_t day = NO_DAY;  // the UTC day (days since 1970-01-01) it holds
    bool changes;          // local time changes its offset that day: the C library's every time
    uint32_t turn;         // the second of that day from which the local date is `after`
    Date before, after;
};

struct Slots {
    DaySlot slot[SLOTS];
    std::string tz = "\1";  // TZ when they were made ("\1": none yet)
};
thread_local std::unique_ptr<Slots> slots;

// a / b rounded down.
int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b < 0); }

// Days since 1970-01-01 of a civil date, and back.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = floor_div(y, 400);
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

Date civil_from_days(int64_t z) {
    z += 719468;
    const int64_t era = floor_div(z, 146097);
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return Date{static_cast<int32_t>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2)), static_cast<uint8_t>(m),
                static_cast<uint8_t>(d)};
}

void unpack_by_library(int64_t seconds, DateTime& out) {
    out = DateTime{};  // year, month and day 0: not a valid date
    const time_t t = static_cast<time_t>(seconds);
    struct tm tm;
    if (localtime_r(&t, &tm) == nullptr) return;
    const int64_t year = tm.tm_year + 1900LL;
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
    unpack_by_library(t, dt);
    if (dt.month == 0 || dt.second > 59) return false;
    offset = days_from_civil(dt.year, dt.month, dt.day) * DAY + dt.hour * 3600 + dt.minute * 60 + dt.second - t;
    return true;
}

// Makes the slot of a UTC day.
void make_slot(int64_t day, DaySlot& s) {
    s.day = day;
    int64_t a, b, c;
    s.changes = !offset_at(day * DAY, a) || !offset_at(day * DAY + DAY / 2, b) || !offset_at(day * DAY + DAY, c) ||
                a != b || b != c;
    if (s.changes) return;
    const int64_t first = floor_div(day * DAY + a, DAY);  // the local day the UTC day starts in
    s.turn = static_cast<uint32_t>((first + 1) * DAY - a - day * DAY);
    s.before = civil_from_days(first);
    s.after = civil_from_days(first + 1);
}

// The days of years 1 to 9999: their arithmetic is exact and their years fit.
constexpr int64_t CACHED_FROM = -62135596800LL, CACHED_TO = 253402300800LL;

}  // namespace

void time_zone_check() {
    const char* tz = getenv("TZ");
    const std::string now = tz == nullptr ? std::string() : std::string(tz);
    if (slots && slots->tz == now) return;
    if (!slots) slots = std::make_unique<Slots>();
    *slots = Slots{};
    slots->tz = now;
    tzset();
}

void unpack_time(int64_t seconds, DateTime& out) {
    if (seconds < CACHED_FROM || seconds >= CACHED_TO) return unpack_by_library(seconds, out);
    if (!slots) time_zone_check();
    const int64_t day = floor_div(seconds, DAY);
    DaySlot& s = slots->slot[static_cast<uint64_t>(day) % SLOTS];
    if (s.day != day) make_slot(day, s);
    if (s.changes) return unpack_by_library(seconds, out);
    const unsigned in_utc_day = static_cast<unsigned>(seconds - day * DAY);
    const bool after = in_utc_day >= s.turn;
    const unsigned in_day = after ? in_utc_day - s.turn : in_utc_day + static_cast<unsigned>(DAY) - s.turn;
    const Date& d = after ? s.after : s.before;
    out = DateTime{};
    out.year = d.year;
    out.month = d.month;
    out.day = d.day;
    out.hour = static_cast<uint8_t>(in_day / 3600);
    out.minute = static_cast<uint8_t>(in_day / 60 % 60);
    out.second = static_cast<uint8_t>(in_day % 60);
}

}  // namespace pc::detail
