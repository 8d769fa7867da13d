#ifndef WELBRIN_TRACEPOINTS_H
#define WELBRIN_TRACEPOINTS_H

// Which scheduler tracepoints the running kernel offers. perf record refuses
// the whole recording when one -e names a tracepoint the kernel lacks, so the
// off-CPU recording asks only for those that exist.

#include <functional>
#include <string>
#include <vector>

struct TracepointChoice {
    std::vector<std::string> present;
    std::vector<std::string> missing;
    // False when no tracing directory could be read: then nothing is known
    // and every wanted tracepoint is kept in `present`.
    bool known = false;
};

// Splits `wanted` ("sched:sched_switch", ...) by the kernel's list of events
// (the lines of tracefs' available_events, "subsystem:event" each).
TracepointChoice ChooseTracepoints(const std::vector<std::string>& wanted, const std::string& availableEvents,
                                   bool known);

// The same from the listing of `perf list` ("  sched:sched_switch   [Tracepoint
// event]" lines); unknown when it lists no tracepoint at all.
TracepointChoice ChooseTracepointsFromPerfList(const std::vector<std::string>& wanted, const std::string& perfList);

// Reads available_events from tracefs (or its old place under debugfs) of the
// machine and chooses among `wanted`. Where the kernel has tracefs but it is
// not mounted (the first run after boot), mounts it at its usual place first.
TracepointChoice ChooseMachineTracepoints(const std::vector<std::string>& wanted);

// As above; when the tracing directory still cannot be read, asks perf
// through `perfList`, which returns what `perf list` prints.
TracepointChoice ChooseMachineTracepoints(const std::vector<std::string>& wanted,
                                          const std::function<std::string()>& perfList);

// "-e a -e b" for perf record.
std::string TracepointOptions(const std::vector<std::string>& tracepoints);

#endif
