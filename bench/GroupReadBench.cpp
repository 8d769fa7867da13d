// What one read(2) of a counter costs the kernel, alone and as a group, on
// the running kernel with software events (these machines have no hardware
// PMU): the figure beside which ostrum-footprint.sh puts the reads of a
// period to estimate the kernel's share of Ostrum's cost.
//
// Opens, on the CPU the program runs on (pinned there, so no pass moves it),
// a group of software events (task-clock leading the others) and the same
// events each on its own, enables them, and times CounterSet read passes of
// each set. Prints the microseconds per read call and per counter of each
// (the median pass).
//
//   ostrum_group_read_bench [passes]        default 200
//
// Needs per-CPU counters (root, or kernel.perf_event_paranoid <= 0).

#include <linux/perf_event.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "CounterSet.h"
#include "CpuAffinity.h"
#include "PmuAccess.h"

namespace {

const PerfEventVec kEvents = {
    {PERF_TYPE_SOFTWARE, PERF_COUNT_SW_TASK_CLOCK},       {PERF_TYPE_SOFTWARE, PERF_COUNT_SW_CONTEXT_SWITCHES},
    {PERF_TYPE_SOFTWARE, PERF_COUNT_SW_PAGE_FAULTS},      {PERF_TYPE_SOFTWARE, PERF_COUNT_SW_CPU_MIGRATIONS},
    {PERF_TYPE_SOFTWARE, PERF_COUNT_SW_PAGE_FAULTS_MIN},  {PERF_TYPE_SOFTWARE, PERF_COUNT_SW_PAGE_FAULTS_MAJ},
    {PERF_TYPE_SOFTWARE, PERF_COUNT_SW_ALIGNMENT_FAULTS}, {PERF_TYPE_SOFTWARE, PERF_COUNT_SW_EMULATION_FAULTS},
};

struct Cost {
    double perRead = 0;     // microseconds per read call
    double perCounter = 0;  // microseconds per counter
    size_t reads = 0;
};

Cost Measure(bool grouped, const CoreList& cpus, int passes)
{
    CounterSet set;
    set.Prepare(kEvents, cpus.size(), 1);
    CounterOpening opening;
    opening.cpus = &cpus;
    opening.threads = {-1};
    if (grouped) {
        set.OpenGroups({kEvents}, opening);
    } else {
        set.Open(kEvents, opening);
    }
    if (set.Failed()) {
        std::exit(1);
    }
    set.ActFrom(PERF_EVENT_IOC_ENABLE, 0);
    std::vector<double> seconds;
    Cost cost;
    for (int p = 0; p < passes; ++p) {
        set.Read();
        const CounterSet::ReadCost read = set.TakeReadCost();
        seconds.push_back(read.seconds);
        cost.reads = read.counters;
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2] * 1e6;
    cost.perRead = cost.reads != 0 ? median / static_cast<double>(cost.reads) : 0;
    cost.perCounter = median / static_cast<double>(kEvents.size() * cpus.size());
    return cost;
}

}  // namespace

int main(int argc, char** argv)
{
    const int passes = argc > 1 ? static_cast<int>(std::strtol(argv[1], nullptr, 10)) : 200;
    if (passes < 1 || passes > 100000) {
        std::fprintf(stderr, "usage: %s [passes (1..100000)]\n", argv[0]);
        return 1;
    }
    PmuAccess::UseKernel();
    const CoreList cpus = {Affinity().front()};
    SetAffinity(cpus);
    const Cost alone = Measure(false, cpus, passes);
    const Cost group = Measure(true, cpus, passes);
    std::printf("%zu software events on each of %zu CPUs, median of %d passes\n", kEvents.size(), cpus.size(), passes);
    std::printf("alone:   %zu reads a pass, %.3f us per read, %.3f us per counter\n", alone.reads, alone.perRead,
                alone.perCounter);
    std::printf("grouped: %zu reads a pass, %.3f us per read, %.3f us per counter\n", group.reads, group.perRead,
                group.perCounter);
    std::printf("per_read_us %.3f\ngroup_read_us %.3f\n", alone.perRead, group.perRead);
    return 0;
}
