#ifndef WELBRIN_WAVE_COST_H
#define WELBRIN_WAVE_COST_H

// What a phase of a run cost the machine it studies: wall time, and the CPU
// time of Welbrin's own threads and of every command it started, with
// perf's sampling and perf stat apart from the other tools (they are the
// heavy ones, and their cost is asked for).

#include <string>

#include "CpuTime.h"

// Whose account a command's CPU time goes to.
enum class CommandCost { Tool, PerfStat, PerfSampling };

struct WaveCost {
    std::string phase;  // "unpacking", "first wave", "second wave"
    double wallSeconds = 0;
    CpuTime welbrin;       // Welbrin's own threads
    CpuTime tools;         // every command started, save those below
    CpuTime perfStat;      // perf stat
    CpuTime perfSampling;  // the perf record of the flame graphs

    void Add(CommandCost kind, const CpuTime& time);
    // Everything Welbrin started, perf's sampling apart.
    CpuTime StartedWithoutSampling() const;
};

// One line for the debug log, e.g. "first wave: 3.02 s wall, CPU (user +
// system) s: Welbrin 0.04, tools 0.31, perf stat 0.10, perf sampling 0.00".
std::string WaveCostLine(const WaveCost& cost);

#endif
