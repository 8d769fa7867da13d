#ifndef WELBRIN_PERF_STAT_PARSE_H
#define WELBRIN_PERF_STAT_PARSE_H

// perf stat's counter figures. perf is the machine's own where it works, so
// its text varies: grouped digits, "msec" units, hybrid PMU names
// ("cpu_core/cycles/"), modifiers ("cycles:u"), "<not supported>" and
// "<not counted>", and a running share "(38.42%)" when the kernel had to
// multiplex the counters.

#include <string>
#include <vector>

struct PerfCounter {
    std::string event;     // as printed
    std::string base;      // without PMU and modifiers: "cycles"
    bool counted = false;  // false: "<not supported>" or "<not counted>"
    std::string status;    // the text perf printed instead of a value
    double value = 0;
    std::string unit;      // "msec" or empty
    double runningPercent = 100;  // below 100 when multiplexed
    std::string comment;   // perf's own note after '#'
};

struct PerfRatio {
    std::string name;
    std::string formula;
    bool known = false;
    double value = 0;
    bool percent = false;
    // For a ratio that is not known, what its events had instead of a
    // count: "not supported", "not counted" (perf printed no figure for
    // them) or "divisor 0".
    std::string unknownAs;
};

struct PerfStatData {
    std::vector<PerfCounter> counters;
    double elapsedSeconds = 0;
    bool hasElapsed = false;
    bool multiplexed = false;
    std::string target;  // "system wide", "process id '1234'"
    // IPC, branch-miss, cache-miss and other shares, from the counters
    // summed over PMUs; unknown where a counter is missing.
    std::vector<PerfRatio> ratios;
    // A counted value by base name, summed over PMUs; false when none.
    bool Sum(const std::string& base, double& value) const;
    // What perf printed for an event it did not count: "<not supported>",
    // "<not counted>", or empty when perf printed no row for it at all (and
    // also when it did count it).
    std::string StatusOf(const std::string& base) const;
};

// The events whose missing counts leave ratios unknown, grouped by what perf
// printed for them ("<not supported>", "<not counted>", "" for no row,
// "0" for a divisor that counted nothing), each group in ratio order.
struct PerfUncounted {
    std::string status;
    std::vector<std::string> events;
};

PerfStatData ParsePerfStat(const std::string& text);

std::vector<PerfUncounted> UncountedRatioEvents(const PerfStatData& data);

#endif
