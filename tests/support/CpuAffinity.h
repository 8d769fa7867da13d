#ifndef QUENDAR_TEST_CPU_AFFINITY_H
#define QUENDAR_TEST_CPU_AFFINITY_H

// The calling thread's CPU affinity, read and set as a list of CPU numbers:
// the tests and benchmarks that move a thread between CPUs put it back.

#include <sched.h>

#include <vector>

// The CPUs the calling thread may run on (empty when they cannot be read).
inline std::vector<int> Affinity()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set)) {
                cpus.push_back(cpu);
            }
        }
    }
    return cpus;
}

// Confines the calling thread to the CPUs; false when the kernel refuses.
inline bool SetAffinity(const std::vector<int>& cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) {
        CPU_SET(cpu, &set);
    }
    return sched_setaffinity(0, sizeof(set), &set) == 0;
}

#endif
