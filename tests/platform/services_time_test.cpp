// Entry times: the unpacking by whole days gives what the C library's local
// time gives, across changes of offset, in zones with odd offsets, before
// 1970 and far out, whichever way the days are met, and it follows a change
// of TZ.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <thread>

#include "platform/posix/entry_time.h"

namespace {

std::string shown(const pc::DateTime& t) {
    char buf[64];
    snprintf(buf, sizeof buf, "%d-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}

std::string by_library(int64_t seconds) {
    pc::DateTime t{};
    time_t tt = static_cast<time_t>(seconds);
    struct tm tm;
    if (localtime_r(&tt, &tm) == nullptr) return shown(t);
    t.year = tm.tm_year + 1900;
    t.month = static_cast<uint8_t>(tm.tm_mon + 1);
    t.day = static_cast<uint8_t>(tm.tm_mday);
    t.hour = static_cast<uint8_t>(tm.tm_hour);
    t.minute = static_cast<uint8_t>(tm.tm_min);
    t.second = static_cast<uint8_t>(tm.tm_sec);
    return shown(t);
}

class UnpackTime : public ::testing::Test {
protected:
    void TearDown() override {
        if (saved_) setenv("TZ", saved_tz_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
        pc::detail::time_zone_check();
    }
    void zone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
        pc::detail::time_zone_check();
    }
    bool saved_ = getenv("TZ") != nullptr;
    std::string saved_tz_ = saved_ ? getenv("TZ") : "";
};

TEST_F(UnpackTime, AgreesWithTheLibrary) {
    // Spans around changes of offset (each zone's own), a zone with a
    // 45-minute offset, one whose offset changed by a whole day, one whose
    // summer time starts at midnight UTC (1 March), and times before 1970
    // and past the cached range.  Days are met forwards and then, with the
    // days forgotten, backwards: a day's neighbour on either side may have
    // its slot made first.
    const char* zones[] = {"UTC",          "Europe/Berlin",       "America/New_York",       "Australia/Lord_Howe",
                           "Asia/Kathmandu", "Pacific/Apia",      "right/Europe/London",    "EST5EDT,M3.2.0,M11.1.0",
                           "STD0DST-1,J60/0,J300/0"};
    const int64_t starts[] = {1711846800 - 3 * 86400, 1729987200 - 3 * 86400, 1325376000 - 3 * 86400,
                              1709251200 - 3 * 86400, -86400 * 400,          -2208988800 - 86400,
                              7258118400 - 86400,     1483228800 - 2 * 86400};
    constexpr int64_t SPAN = 7 * 86400, STEP = 1799;
    for (const char* tz : zones) {
        for (bool backwards : {false, true}) {
            zone("");  // another zone, then this one: its days forgotten
            zone(tz);
            for (int64_t from : starts) {
                // Twice over: the second pass meets every day again, from the cache.
                for (int pass = 0; pass < 2; ++pass) {
                    for (int64_t i = 0; i <= SPAN / STEP; ++i) {
                        const int64_t t = backwards ? from + SPAN - i * STEP : from + i * STEP;
                        pc::DateTime got;
                        pc::detail::unpack_time(t, got);
                        ASSERT_EQ(shown(got), by_library(t)) << tz << " at " << t << (backwards ? " backwards" : "");
                    }
                }
            }
        }
    }
}

// Local midnights, and one second before and after, in zones east and
// west of UTC, one with a 45-minute offset, and two whose clocks change at
// midnight: the date turns exactly at the midnight.
TEST_F(UnpackTime, LocalMidnights) {
    const char* zones[] = {"Europe/Berlin", "America/New_York", "Asia/Kathmandu", "America/Sao_Paulo",
                           "STD0DST-1,J60/0,J300/0"};
    const int dates[][3] = {{2024, 3, 31}, {2024, 10, 27}, {2018, 11, 4}, {2018, 2, 18}, {2026, 3, 1},
                            {2026, 10, 27}, {1969, 12, 31}, {2000, 1, 1}, {2026, 12, 31}};
    for (const char* tz : zones) {
        zone(tz);
        for (const auto& d : dates) {
            struct tm tm = {};
            tm.tm_year = d[0] - 1900;
            tm.tm_mon = d[1] - 1;
            tm.tm_mday = d[2];
            tm.tm_isdst = -1;
            const int64_t midnight = mktime(&tm);
            for (int64_t t : {midnight - 1, midnight, midnight + 1}) {
                pc::DateTime got;
                pc::detail::unpack_time(t, got);
                EXPECT_EQ(shown(got), by_library(t)) << tz << " at " << t;
            }
        }
    }
}

TEST_F(UnpackTime, FollowsAChangeOfZone) {
    const int64_t t = 1700000000;
    zone("UTC");
    pc::DateTime utc, tokyo;
    pc::detail::unpack_time(t, utc);
    zone("Asia/Tokyo");
    pc::detail::unpack_time(t, tokyo);
    EXPECT_EQ(shown(utc), "2023-11-14 22:13:20");
    EXPECT_EQ(shown(tokyo), "2023-11-15 07:13:20");
}

// A thread's first unpack, with no check of the zone made on it before,
// makes the thread's days and agrees too.
TEST_F(UnpackTime, AThreadsFirstUnpackAgrees) {
    zone("Europe/Berlin");
    std::string got, want = by_library(1711846800);
    std::thread([&] {
        pc::DateTime t;
        pc::detail::unpack_time(1711846800, t);
        got = shown(t);
    }).join();
    EXPECT_EQ(got, want);
}

}  // namespace
