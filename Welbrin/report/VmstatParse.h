#ifndef WELBRIN_VMSTAT_PARSE_H
#define WELBRIN_VMSTAT_PARSE_H

// Run queue, memory and swap from Welbrin's memory sampling loop: every
// second a time stamp line (">>>>2024-03-14 10:00:01"), vmstat's header and
// one sample line, and a few /proc/meminfo lines.

#include <string>

#include "ReportLimits.h"
#include "ReportText.h"

struct VmstatData {
    SampleTable runQueue;  // "runnable" (r), "blocked" (b)
    SampleTable memoryMiB; // "free", "buffers", "cache", "swap used", "available"
    SampleTable swap;      // "swap in", "swap out" (KiB/s)
};

VmstatData ParseVmstat(const std::string& text);
// Within `check`'s limits: past one, no data and `check` says which.
VmstatData ParseVmstat(const std::string& text, LimitCheck& check);

#endif
