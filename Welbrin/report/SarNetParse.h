#ifndef WELBRIN_SAR_NET_PARSE_H
#define WELBRIN_SAR_NET_PARSE_H

// Per-interface throughput, errors and drops, and TCP retransmits, from
// sar -n DEV,EDEV,TCP,ETCP.

#include <string>

#include "ReportLimits.h"
#include "ReportText.h"

struct SarNetData {
    // One series per interface; an interface that appears during the run
    // has NaN before it appears.
    SampleTable rxKBs;
    SampleTable txKBs;
    SampleTable errors;  // rxerr/s + txerr/s
    SampleTable drops;   // rxdrop/s + txdrop/s
    SampleTable tcp;     // "retrans/s", "active/s", "passive/s"
};

SarNetData ParseSarNet(const std::string& text);
// Within `check`'s limits: past one, no data and `check` says which.
SarNetData ParseSarNet(const std::string& text, LimitCheck& check);

#endif
