// A collector's report as a record: what its last report showed and the
// counts and times of the events behind it, for the data files.

#include <cstdio>

#include "DieWalk.h"
#include "Ostrum.h"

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
    record.perCpu = perCpuEntries && DieWalk(m_cpuIntVec, m_dieCount, m_corePerDie).HasDies();
    record.cpus = m_cpuIntVec;
    const std::map<PerfEvent, std::string>& names = EventNames();
    const size_t cpus = m_cpuIntVec.size();
    const CounterSlotsMap& periodTimes = counters.PeriodCpuTimes();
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
        entry.cpuTimes.resize(cpus);
        const auto period = periodTimes.find(event);
        if (period != periodTimes.end()) {
            for (size_t ci = 0; ci < cpus && ci < period->second.size(); ++ci) {
                entry.cpuTimes[ci] = period->second[ci];
            }
        }
        if (record.perCpu) {
            entry.cpuCounts.assign(cpus, 0);
            const auto perCpu = m_perfCoreCountResMap.find(event);
            if (perCpu != m_perfCoreCountResMap.end()) {
                for (size_t ci = 0; ci < cpus && ci < perCpu->second.size(); ++ci) {
                    entry.cpuCounts[ci] = perCpu->second[ci];
                }
            }
        }
        record.events.push_back(std::move(entry));
    }
    return record;
}
