#ifndef WELBRIN_PIDSTAT_PARSE_H
#define WELBRIN_PIDSTAT_PARSE_H

// The busiest processes and threads from pidstat -h -r -u -w -R -d -t: one
// line per process ("TID" -) and per thread ("TGID" -) every second.

#include <string>
#include <vector>

#include "ReportLimits.h"
#include "ReportText.h"

struct TaskLoad {
    std::string command;
    long long pid = 0;      // the process (TGID)
    long long tid = 0;      // the thread; equal to pid for a process
    double meanCpu = 0;     // %CPU over the samples of the run
    double peakCpu = 0;
    double meanRssKiB = 0;  // processes only
    double readKBs = 0;
    double writeKBs = 0;
    double switchesPerSec = 0;  // voluntary and involuntary
    size_t samples = 0;
};

struct PidstatData {
    // Busiest first (mean %CPU, then peak).
    std::vector<TaskLoad> processes;
    std::vector<TaskLoad> threads;
    // %CPU per sample of the busiest processes: series "command (pid)".
    SampleTable busiestCpu;
};

// `chartTop` processes get a series in busiestCpu.
PidstatData ParsePidstat(const std::string& text, size_t chartTop = 5);
// Within `check`'s limits: past one, no data and `check` says which.
PidstatData ParsePidstat(const std::string& text, LimitCheck& check, size_t chartTop = 5);

#endif
