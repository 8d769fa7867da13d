#ifndef WELBRIN_DESCRIPTOR_LIMIT_H
#define WELBRIN_DESCRIPTOR_LIMIT_H

// How many open files a run needs. Seven tasks run at once, each with its
// result file and the pipe of its command, and each perf recording opens one
// descriptor per event and CPU; perf and the tools inherit Welbrin's limit.
// A run that found out half way would leave half its files; so the limit is
// settled before anything starts.

#include <string>

// Descriptors a run over `cpuCount` CPUs needs at least.
long DescriptorsNeeded(int cpuCount);

// Raises the soft open-files limit to `needed` where the hard limit allows
// it. False, with `reason` saying what the limit is and what a run needs,
// when the hard limit is lower (as after `ulimit -n 12`): the administrator
// set it, and Welbrin does not lift it.
bool EnsureDescriptors(long needed, std::string& reason);

#endif
