#ifndef WELBRIN_MPSTAT_PARSE_H
#define WELBRIN_MPSTAT_PARSE_H

// CPU utilisation from mpstat's per-interval reports (-P ALL -u).

#include <string>

#include "ReportLimits.h"
#include "ReportText.h"

struct MpstatData {
    // Busy share (100 - %idle) per CPU: series "all", "0", "1", ...; NaN in
    // the intervals where a CPU was offline.
    SampleTable busy;
    // Where the time of all CPUs went: "user", "nice", "system", "iowait",
    // "irq" (hard and soft interrupts), "steal".
    SampleTable split;
};

MpstatData ParseMpstat(const std::string& text);
// Within `check`'s limits: past one, no data and `check` says which.
MpstatData ParseMpstat(const std::string& text, LimitCheck& check);

#endif
