#ifndef OSTRUM_TARGET_LOOKUP_H
#define OSTRUM_TARGET_LOOKUP_H

// The library's lookups of what Ostrum measures (the process or thread, its
// threads, the CPUs). Ostrum measures nothing without its target: a lookup
// that finds nothing ends the run with status 1 after the reason, one line
// on standard error.

#include <string>

#include "LinuxOperate.h"
#include "OstrumTypes.h"

namespace TargetLookup {

int OwnerOf(LinuxOperate& lop, int tid);
ThreadSet ThreadsOf(LinuxOperate& lop, int pid, const std::string& threadKeywords);
std::string CommandOf(LinuxOperate& lop, int pid);
CoreList CpusOf(LinuxOperate& lop, const std::string& cpuList);

}  // namespace TargetLookup

#endif
