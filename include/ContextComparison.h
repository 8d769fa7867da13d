#ifndef QUENDAR_CONTEXTCOMPARISON_H
#define QUENDAR_CONTEXTCOMPARISON_H

// What changed between the machine contexts of two runs: the first thing a
// comparison of runs shows, since a BIOS setting or a kernel that changed
// explains figures that moved.

#include <string>
#include <vector>

#include "MachineContext.h"

struct ContextDifference {
    // The field as the data files name it, groups joined with dots:
    // "kernel.release", "sysctls.vm.swappiness",
    // "firmware_attributes.<device>.pending_reboot",
    // "firmware_attributes.<device>.attributes.<name>".
    std::string field;
    // The value in each run; nothing when that run's machine did not publish
    // it (or had no such sysctl, interface or attribute). The pending flag
    // reads "true" or "false".
    ContextValue a;
    ContextValue b;

    bool operator==(const ContextDifference& other) const
    {
        return field == other.field && a == other.a && b == other.b;
    }
};

// Every field whose value differs, in a stable order: the scalar fields in
// the order of the data files, then the sysctls (a's order, then those only
// b has), the BIOS interfaces by device name and in each its pending flag
// and then its attributes by name.
std::vector<ContextDifference> CompareContexts(const MachineContext& a, const MachineContext& b);

#endif
