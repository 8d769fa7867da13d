#ifndef WELBRIN_PROCESS_TREE_H
#define WELBRIN_PROCESS_TREE_H

// The processes a Welbrin run starts: every collection command runs through
// a shell, and the tools under it start processes of their own (timeout,
// perf and its workload, the sampling loops). Stopping a run means stopping
// all of them, whatever their process group.

#include <vector>

namespace ProcessTree {

// Makes this process the reaper of its orphaned descendants, so a process
// whose parent was stopped first is still found among the run's processes.
void AdoptOrphans();

// Whether `pid` names a process that is running (not ended, not a zombie).
bool IsRunning(int pid);

// The descendants of `root` that have not ended (zombies left out).
std::vector<int> LiveDescendants(int root);

// Stops every descendant of `root`: SIGTERM first, so perf can close its data
// file, SIGKILL to what is left after `graceMs`. Waits at most `boundMs` in
// all; true when none is left.
bool StopDescendants(int root, int graceMs, int boundMs);

}  // namespace ProcessTree

#endif
