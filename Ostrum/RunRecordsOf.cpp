/*
 * Turns a run's collectors into the records the data files are written from. RunShapeOf builds the
 * run's shape once: the machine's sizes from the first collector's topology, the measured CPU
 * list, the uncore PMU types and, for grouped collectors, their counter groups with each event
 * named. RunRecordsOf is called per report and gives one record per collector, in the collectors'
 * order.
 */
#include "RunRecordsOf.h"

#include <set>

#include "Machine.h"
#include "ReportRegistry.h"

RunShape RunShapeOf(const std::vector<Ostrum*>& collectors)
{
    RunShape shape;
    // With no collectors every machine size stays 0.
    if (!collectors.empty()) {
        const Machine& machine = collectors.front()->Topology();
        shape.processors = machine.processorCount;
        shape.dies = machine.dieCount;
        shape.diesPerProcessor = machine.diePerProcessor;
        shape.cpus = machine.cores;
        shape.cpusPerDie = machine.corePerDie;
    }
    // The set drops repeated types and sorts them, so types 12, 9, 12 become [9, 12].
    std::set<int> uncore;
    for (const Ostrum* collector : collectors) {
        // The uncore collector counts the whole machine whatever -c said; the
        // CPUs measured are those of the core collectors.
        const ReportKind* kind = collector->Kind();
        // The first collector that is not whole-machine gives the list; one without a kind counts
        // as a core collector.
        if (shape.cpusMeasured.empty() && (kind == nullptr || !kind->wholeMachine)) {
            shape.cpusMeasured = collector->m_cpuStr;
        }
        for (const auto& [event, mask] : collector->m_uncoreCpuMask) {
            uncore.insert(event.first);
        }
    }
    shape.uncoreTypes.assign(uncore.begin(), uncore.end());
    for (Ostrum* collector : collectors) {
        if (!collector->Grouped()) {
            continue;
        }
        const CounterGroupPlan& plan = collector->GroupPlan();
        const std::map<PerfEvent, std::string>& names = collector->EventNames();
        const ReportKind* kind = collector->Kind();
        CountingGroups groups;
        groups.part = kind == nullptr ? "other" : kind->part;
        for (const PerfEventVec& group : plan.groups) {
            std::vector<std::string> named;
            for (const PerfEvent& event : group) {
                const auto name = names.find(event);
                // An event missing from the collector's names still gets a name, so a group keeps
                // its size.
                named.push_back(name != names.end() ? name->second : Ostrum::UnnamedEvent(event));
            }
            groups.groups.push_back(std::move(named));
        }
        groups.apart = plan.apart;
        groups.counters = plan.counters;
        groups.events = plan.events;
        shape.grouped = true;
        // Each grouped collector overwrites this, so the last one's value stands.
        shape.groupCounters = collector->GroupCounters();
        shape.groups.push_back(std::move(groups));
    }
    return shape;
}

std::vector<ReportRecord> RunRecordsOf(const std::vector<Ostrum*>& collectors)
{
    std::vector<ReportRecord> records;
    records.reserve(collectors.size());
    for (Ostrum* collector : collectors) {
        const ReportKind* kind = collector->Kind();
        // A collector without a kind is recorded as "other", with per-CPU entries.
        records.push_back(kind == nullptr ? collector->Record("other", true)
                                          : collector->Record(kind->part, kind->perCpu));
    }
    return records;
}
