#ifndef OSTRUM_TARGET_LOOKUP_H
#define OSTRUM_TARGET_LOOKUP_H

// The library's lookups of what Ostrum measures (the process or thread, its
// threads, the CPUs). Ostrum measures nothing without its target, and the
// lookups are made deep inside the run (the collectors' constructors, every
// period's thread refresh), where no status can be chosen: a lookup that
// finds nothing throws NotFound, which carries the reason up to `main`. main
// shows it as one line on standard error and ends with status 1, without
// tearing the run down (nothing was measured, so nothing is reported).

#include <stdexcept>
#include <string>

#include "LinuxOperate.h"
#include "OstrumTypes.h"

namespace TargetLookup {

// what(): the one line that says what was not found.
class NotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

int OwnerOf(LinuxOperate& lop, int tid);
ThreadSet ThreadsOf(LinuxOperate& lop, int pid, const std::string& threadKeywords);
std::string CommandOf(LinuxOperate& lop, int pid);
CoreList CpusOf(LinuxOperate& lop, const std::string& cpuList);

}  // namespace TargetLookup

#endif
