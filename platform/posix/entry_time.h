// An entry's modification time in local time.  Internal to platform/posix.
#pragma once

#include <stdint.h>

#include "platform/pc.h"

namespace pc::detail {

// Unpacks seconds since the epoch into local time, as the C library's
// localtime_r gives it; a time that local time cannot show gives year,
// month and day 0.  The days met already are unpacked without the C
// library; the thread that opens a walk or a search calls time_zone_check
// before, so that a change of TZ is seen (other threads unpack by the zone
// it checked).
void unpack_time(int64_t seconds, DateTime& out);
void time_zone_check();

}  // namespace pc::detail
