// Calendar day numbers (days from 1 March 1900) and date texts.
#pragma once

#include <stdint.h>

#include "platform/pstring.h"

namespace util {

// The day number of a date, -1 when the date is not valid.  A year below 100
// is taken as 1900 + year.
int32_t DAY_NUMBER(uint16_t year, uint16_t month, uint16_t day);
// The date and weekday (0 = Sunday) of day number n; all 0 outside 0..72,989.
void DAY_TO_DATE(int32_t n, uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& weekday);
// Day number of the second date minus that of the first, -1 when either is
// not valid.
int32_t DAYS_BETWEEN(uint16_t year1, uint16_t month1, uint16_t day1,
                     uint16_t year2, uint16_t month2, uint16_t day2);
// The date in style 0 to 4; empty for an invalid date or another style.
MaxString DATE_TEXT(uint16_t year, uint16_t month, uint16_t day, uint16_t style);

}  // namespace util
