// An entry's modification time in local time.  Internal to platform/posix.
#pragma once

#include <stdint.h>

#include "platform/pc.h"

namespace pc::detail {

// Unpacks seconds since the epoch into local time, as the C library's
// localtime_r gives it; a time that local time cannot show gives year,
// month and day 0.  The days met already are unpacked without the C
// library; call time_zone_check before a batch of times, so that a change
// of TZ is seen.
void unpack_time(int64_t seconds, DateTime& out);
void time_zone_check();

}  // namespace pc::detail
