#ifndef WELBRIN_RUN_SCOPE_H
#define WELBRIN_RUN_SCOPE_H

// What a run measured (which process, which CPUs, for how long, on which
// machine) and how two runs differ in it, so that a comparison never sets
// unlike figures side by side without a word.

#include <string>
#include <vector>

#include "RunData.h"

// What a figure depends on besides the load itself, as a mask.
enum ScopeAspect : unsigned {
    kScopeProcess = 1u,  // the process of -p, or the whole system
    kScopeCpus = 2u,     // the CPU list the recordings sampled
    kScopeTime = 4u,     // the collection time: counts over the run grow with it
};

struct ScopeDifference {
    unsigned aspect = 0;  // 0: a note only (host, Welbrin version, a run without its record)
    std::string key;      // "process", "cpus", "time", "host", "version" or "unrecorded"
    std::string text;     // one line for the top of the comparison
};

// Every difference of scope between the two runs, in the order above; none
// for two runs of one kind.
std::vector<ScopeDifference> ScopeDifferences(const RunData& before, const RunData& after);

// The aspects in which the runs differ.
unsigned DifferingAspects(const std::vector<ScopeDifference>& differences);

// "process, CPU list" for a mask of aspects.
std::string AspectWords(unsigned mask);

// The space-separated keys of a mask, for the page's data attributes.
std::string AspectKeys(unsigned mask);

#endif
