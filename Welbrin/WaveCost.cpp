/*
 * Adds CPU time into a wave's cost under the kind of command that spent it and formats all the
 * totals as one report line.
 */
#include "WaveCost.h"

#include <cstdio>

void WaveCost::Add(CommandCost kind, const CpuTime& time)
{
    // Each kind has its own sum; sampling is kept apart from tools and perf stat.
    switch (kind) {
        case CommandCost::Tool:
            tools += time;
            break;
        case CommandCost::PerfStat:
            perfStat += time;
            break;
        case CommandCost::PerfSampling:
            perfSampling += time;
            break;
    }
}

CpuTime WaveCost::StartedWithoutSampling() const
{
    // The sum of tools and perf stat, leaving out perf sampling.
    CpuTime sum = tools;
    sum += perfStat;
    return sum;
}

std::string WaveCostLine(const WaveCost& cost)
{
    char line[256];
    // snprintf stops at the 256-byte buffer, so an overlong phase name cuts the line short instead
    // of overrunning it.
    std::snprintf(line, sizeof(line),
                  "%s: %.2f s wall, CPU (user + system) s: Welbrin %.2f, tools %.2f, perf stat %.2f, "
                  "perf sampling %.2f",
                  cost.phase.c_str(), cost.wallSeconds, cost.welbrin.Total(), cost.tools.Total(),
                  cost.perfStat.Total(), cost.perfSampling.Total());
    return line;
}
