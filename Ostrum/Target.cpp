#include "Target.h"

#include <algorithm>
#include <utility>

#include "Logger.h"
#include "TargetLookup.h"

namespace {

Logger log;

// Beyond this many threads the counters follow them on any CPU rather than
// one counter per thread and CPU.
const size_t kMaxThreadsPerCpu = 128;

const TargetScope* g_scope = nullptr;

}  // namespace

Target Target::Resolve(int pid, const std::string& cpu, const std::string& threadKeywords)
{
    LinuxOperate lop;
    Target target;
    target.pid = pid;
    target.owner = TargetLookup::OwnerOf(lop, pid);
    if (pid == target.owner) {
        target.threads = TargetLookup::ThreadsOf(lop, pid, threadKeywords);
    } else {
        target.threads = {pid};
    }
    target.ResolveCpus(lop, cpu);
    return target;
}

void Target::ResolveCpus(LinuxOperate& lop, std::string cpu)
{
    // Every usable CPU: the affinity list of process 1 on a real machine, the
    // online list of a machine description.
    auto usableCpus = [&lop]() {
        const std::string described = lop.GetOnlineCpuListStr();
        if (!described.empty()) {
            return described;
        }
        return lop.GetAffinityListStr(1);
    };
    if (cpu == "-1" && pid == -1) {
        cpu = usableCpus();
    }
    if (threads.size() > kMaxThreadsPerCpu) {
        cpu = "-1";
        anyCpu = true;
    }
    if (pid != owner || (!threads.empty() && threads.size() <= kMaxThreadsPerCpu)) {
        if (cpu == "-1") {
            cpu = usableCpus();
        }
        anyCpu = false;
    }
    cpuList = cpu;
    QUENDAR_LOG(INFO, "perf open cpus: %s", cpu.c_str());
    // A CPU named twice (-c 0,0) is counted once: its counters would add
    // the same events to the totals again, while the die columns take each
    // CPU once.
    cpus.clear();
    for (int core : TargetLookup::CpusOf(lop, cpu)) {
        if (std::find(cpus.begin(), cpus.end(), core) == cpus.end()) {
            cpus.push_back(core);
        }
    }
}

TargetScope::TargetScope(const Target& target, std::string cpu, std::string threadKeywords)
    : m_outer(g_scope), m_target(&target), m_cpu(std::move(cpu)), m_keywords(std::move(threadKeywords))
{
    g_scope = this;
}

TargetScope::~TargetScope()
{
    g_scope = m_outer;
}

const Target* TargetScope::Current(int pid, const std::string& cpu, const std::string& threadKeywords)
{
    if (g_scope == nullptr || g_scope->m_target->pid != pid || g_scope->m_cpu != cpu ||
        g_scope->m_keywords != threadKeywords) {
        return nullptr;
    }
    return g_scope->m_target;
}
