// The command line: how many days back, exactly or within, this directory or
// the whole drive; the cutoff date; the selection rule; the scanning message.
#include "finder/finder.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "util/calendar.h"

namespace finder {

void READ_COMMAND_LINE() {
    MaxString first;
    rt::param_str(1, first);
    if (first.length() > 4) first.assign("9999");
    MaxString copy = first;  // kept for the test for "A"
    if (first.empty()) first.assign("1");

    int32_t value = 0;
    if (rt::val(first, value)) {
        DAYS = static_cast<int16_t>(value);  // at most four characters: -999 to 9999
    } else {
        DAYS = 1;
        toolkit::UP_STRING(copy);
        if (copy.equals("A")) THIS_DIR_ONLY = false;
    }

    EXACT = false;
    if (DAYS < 0) {
        DAYS = static_cast<int16_t>(-DAYS);
        EXACT = true;
    }

    MaxString second;
    rt::param_str(2, second);
    if (!second.empty()) {
        toolkit::UP_STRING(second);
        if (second.equals("A")) THIS_DIR_ONLY = false;
    }
}

void COMPUTE_CUTOFF() {
    int32_t today = util::DAY_NUMBER(TODAY_YEAR, TODAY_MONTH, TODAY_DAY);
    uint16_t year, month, day, weekday;
    util::DAY_TO_DATE(today - DAYS, year, month, day, weekday);
    CUTOFF_TEXT = util::DATE_TEXT(year, month, day, 3);
}

bool SELECTED(int32_t year, int32_t month, int32_t day) {
    // The calendar counts from 1900; a host date outside its years is no
    // valid date (its age is then -1, as for any invalid date).
    if (year < 1900 || year > 9999) year = month = day = 0;
    int32_t age = util::DAYS_BETWEEN(static_cast<uint16_t>(year), static_cast<uint16_t>(month),
                                     static_cast<uint16_t>(day), TODAY_YEAR, TODAY_MONTH, TODAY_DAY);
    return EXACT ? age == DAYS : age < DAYS;
}

void SCANNING_MESSAGE() {
    con::writeln(THIS_DIR_ONLY ? "Scanning this directory for files created"
                               : "Scanning all directories for files created");
    const char* day_word = DAYS == 1 ? "day" : "days";
    con::write(EXACT ? "EXACTLY " : "within the last ");
    con::write_int(DAYS);
    con::write(" ");
    con::write(day_word);
    con::writeln(EXACT ? " ago ...standby..." : " ...standby...");
}

}  // namespace finder
