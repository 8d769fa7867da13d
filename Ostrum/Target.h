#ifndef OSTRUM_TARGET_H
#define OSTRUM_TARGET_H

// What a run measures, resolved once for all its collectors: the process or
// thread (-p, or -e's command), its threads (those -K picks), and the CPUs
// its counters are opened on.
//
// The run resolves its target before it makes its collectors and holds it
// in a TargetScope while it makes them; a collector made inside the scope
// for the same pid and CPU option takes the run's target, one made outside
// any (a test, a tool) resolves its own. Reports with a target of their own
// (the uncore counters, on the CPU their PMU designates) keep it.

#include <string>

#include "LinuxOperate.h"
#include "OstrumTypes.h"

struct Target {
    int pid = -1;    // -1: the whole machine
    int owner = -1;  // the process of a thread given as pid; pid itself for a process
    ThreadSet threads;
    std::string cpuList;  // the CPU list the counters open on ("-1": any CPU, following threads)
    CoreList cpus;        // that list, each CPU once
    bool anyCpu = false;  // too many threads to count per CPU: counters follow them on any CPU

    // Resolves pid's owner and threads (those threadKeywords pick) and the
    // CPUs; throws TargetLookup::NotFound for a target that is not there.
    static Target Resolve(int pid, const std::string& cpu, const std::string& threadKeywords);

    // The CPU list for `cpu` (the -c option, "-1" for every CPU) with the
    // target's pid, owner and threads; sets cpuList, cpus and anyCpu.
    void ResolveCpus(LinuxOperate& lop, std::string cpu);
};

// The run's target while its collectors are made.
class TargetScope {
public:
    // `target` was resolved for the CPU option `cpu` and `threadKeywords`.
    TargetScope(const Target& target, std::string cpu, std::string threadKeywords);
    ~TargetScope();
    TargetScope(const TargetScope&) = delete;
    TargetScope& operator=(const TargetScope&) = delete;

    // The target of the scope standing, when it was resolved for this pid,
    // CPU option and thread keywords; nullptr otherwise.
    static const Target* Current(int pid, const std::string& cpu, const std::string& threadKeywords);

private:
    const TargetScope* m_outer;
    const Target* m_target;
    std::string m_cpu;
    std::string m_keywords;
};

#endif
