// A collector's report as a record: what its last report showed and the
// counts and times of the events behind it, for the data files.

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "DieWalk.h"
#include "Ostrum.h"

namespace {

// One entry per CPU of the core list: those of `values` (none when null),
// zeros for the CPUs it has none for.
template <typename T>
void PerCpu(std::vector<T>& out, const std::vector<T>* values, size_t cpus)
{
    if (values != nullptr) {
        out.assign(values->begin(), values->begin() + static_cast<std::ptrdiff_t>(std::min(cpus, values->size())));
    }
    out.resize(cpus);
}

}  // namespace

const std::map<PerfEvent, std::string>& Ostrum::EventNames()
{
    // A collector's events and their names are fixed once it counts.
    if (!m_eventNamesTaken) {
        m_eventNames = NamedEvents();
        m_eventNamesTaken = true;
    }
    return m_eventNames;
}

std::string Ostrum::UnnamedEvent(PerfEvent event)
{
    char text[64];
    std::snprintf(text, sizeof(text), "type %d config 0x%04x", event.first, static_cast<unsigned>(event.second));
    return text;
}

bool Ostrum::HasDieColumns()
{
    if (!m_dieColumnsTaken || m_dieColumnsCpus != m_cpuIntVec || m_dieColumnsDies != m_dieCount ||
        m_dieColumnsCorePerDie != m_corePerDie) {
        m_dieColumns = DieWalk(m_cpuIntVec, m_dieCount, m_corePerDie).HasDies();
        m_dieColumnsCpus = m_cpuIntVec;
        m_dieColumnsDies = m_dieCount;
        m_dieColumnsCorePerDie = m_corePerDie;
        m_dieColumnsTaken = true;
    }
    return m_dieColumns;
}

ReportRecord Ostrum::Record(const std::string& part, bool perCpuEntries)
{
    ReportRecord record;
    record.report = figures.Report();
    record.part = part;
    record.pid = m_pid;
    record.cpuList = m_cpuStr;
    record.perSecond = m_bwFlag;
    record.figures = figures.Figures();
    record.notCounted = m_notCounted;
    // Per-CPU entries belong to the reports with die columns; top-down sums
    // the whole set and the uncore counters are the machine's.
    record.perCpu = perCpuEntries && HasDieColumns();
    record.cpus = m_cpuIntVec;
    const std::map<PerfEvent, std::string>& names = EventNames();
    const size_t cpus = m_cpuIntVec.size();
    const CounterSlotsMap& periodTimes = counters.PeriodCpuTimes();
    record.events.reserve(m_perfEvents.size());
    for (const PerfEvent& event : m_perfEvents) {
        EventRecord entry;
        entry.type = event.first;
        entry.config = event.second;
        const auto name = names.find(event);
        if (name != names.end()) {
            entry.name = name->second;
        } else {
            entry.name = UnnamedEvent(event);
        }
        entry.uncore = m_uncoreCpuMask.count(event) != 0;
        entry.count = Count(event);
        const auto period = periodTimes.find(event);
        PerCpu(entry.cpuTimes, period != periodTimes.end() ? &period->second : nullptr, cpus);
        if (record.perCpu) {
            const auto perCpu = m_perfCoreCountResMap.find(event);
            PerCpu(entry.cpuCounts, perCpu != m_perfCoreCountResMap.end() ? &perCpu->second : nullptr, cpus);
        }
        record.events.push_back(std::move(entry));
    }
    return record;
}
