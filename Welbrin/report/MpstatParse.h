#ifndef WELBRIN_MPSTAT_PARSE_H
#define WELBRIN_MPSTAT_PARSE_H

// CPU utilisation from mpstat's per-interval reports (-P ALL -u).

#include <string>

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

#endif
