#ifndef WELBRIN_PERF_FINDINGS_H
#define WELBRIN_PERF_FINDINGS_H

// What perf says about its own results, so a run can tell "perf found
// nothing" (an idle process never ran while it was watched) from "perf
// failed" (a data file cut short, a perf that could not count).

#include <string>
#include <vector>

// perf report's own line for a data file without samples ("The ... data has
// no samples!"), made printable; empty when it says no such thing.
std::string PerfReportNoSamples(const std::string& reportOutput);

// The counters of a perf stat output, by what perf printed for them.
struct PerfStatCounters {
    int counted = 0;                        // rows with a value
    std::vector<std::string> notCounted;    // events shown "<not counted>"
    std::vector<std::string> notSupported;  // events shown "<not supported>"

    // perf ran, listed its events and counted none of them.
    bool NothingCounted() const { return counted == 0 && !(notCounted.empty() && notSupported.empty()); }
};
PerfStatCounters ReadPerfStatCounters(const std::string& statOutput);

// Whether a perf data file is whole: perf's file header ("PERFILE2"), and
// the data and feature sections it announces all inside the file. False,
// with `reason`, for a file cut short or not perf's.
bool PerfDataIntact(const std::string& path, std::string& reason);

#endif
