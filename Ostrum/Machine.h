#ifndef OSTRUM_MACHINE_H
#define OSTRUM_MACHINE_H

// The machine the collectors count on: its processors, dies, clusters and the
// uncore PMU devices the kernel publishes, read once through the
// machine-description root and never changed afterwards. Every collector of
// a run shares the one reading; a test that switches to another described
// machine gets a reading of that machine.

#include <memory>
#include <string>
#include <vector>

struct Machine {
    int processorCount = 0;   // processor packages
    int cores = 0;            // configured processors
    int corePerCluster = 4;   // every Quendar cluster has four cores
    int corePerDie = 0;
    int corePerProcessor = 0;
    int dieCount = 0;
    int diePerProcessor = 0;
    int clusterCount = 0;
    int clusterPerDie = 0;
    int clusterPerSccl = 0;   // L3 cluster PMUs per super cluster (SCCL)
    int ddrCtlPerDie = 4;     // DDR controllers per die
    std::vector<int> sccls;   // SCCL numbers that have a home-agent PMU

    // Reads the machine in use now (SysRoot's root).
    static Machine Read();

    // The reading of the machine in use now: made on the first call for a
    // machine root and shared by every later call for the same root.
    static std::shared_ptr<const Machine> Current();

    // The log text of the SCCL scan: "uncore sccls: " and each number
    // followed by a space.
    std::string ScclsText() const;
};

#endif
