#ifndef WELBRIN_IOSTAT_PARSE_H
#define WELBRIN_IOSTAT_PARSE_H

// Per-device throughput, latency and utilisation from iostat -d -x -k.

#include <string>

#include "ReportLimits.h"
#include "ReportText.h"

struct IostatData {
    // One series per device each; a device that appears during the run has
    // NaN before it appears.
    SampleTable readKBs;
    SampleTable writeKBs;
    SampleTable readAwait;   // ms
    SampleTable writeAwait;  // ms
    SampleTable queue;       // average queue size
    SampleTable util;        // %
};

IostatData ParseIostat(const std::string& text);
// Within `check`'s limits: past one, no data and `check` says which.
IostatData ParseIostat(const std::string& text, LimitCheck& check);

#endif
