// The CPUs the process may use.  Internal to platform/posix.
#pragma once

namespace pc::detail {

// The CPUs of the process's affinity mask, and no more than its cgroups'
// CPU quota allows.
unsigned usable_cpus();
// The CPUs a quota text allows ("QUOTA PERIOD" in microseconds, rounded up;
// 0 for "max" or anything unreadable).
unsigned cpus_in_quota(const char* text);

}  // namespace pc::detail
