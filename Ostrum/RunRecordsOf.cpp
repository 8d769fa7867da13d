#include "RunRecordsOf.h"

#include <set>

#include "Machine.h"
#include "ReportRegistry.h"

RunShape RunShapeOf(const std::vector<Ostrum*>& collectors)
{
    RunShape shape;
    if (!collectors.empty()) {
        const Machine& machine = collectors.front()->Topology();
        shape.processors = machine.processorCount;
        shape.dies = machine.dieCount;
        shape.diesPerProcessor = machine.diePerProcessor;
        shape.cpus = machine.cores;
        shape.cpusPerDie = machine.corePerDie;
    }
    std::set<int> uncore;
    for (const Ostrum* collector : collectors) {
        // The uncore collector counts the whole machine whatever -c said; the
        // CPUs measured are those of the core collectors.
        const ReportKind* kind = collector->Kind();
        if (shape.cpusMeasured.empty() && (kind == nullptr || !kind->wholeMachine)) {
            shape.cpusMeasured = collector->m_cpuStr;
        }
        for (const auto& [event, mask] : collector->m_uncoreCpuMask) {
            uncore.insert(event.first);
        }
    }
    shape.uncoreTypes.assign(uncore.begin(), uncore.end());
    return shape;
}

std::vector<ReportRecord> RunRecordsOf(const std::vector<Ostrum*>& collectors)
{
    std::vector<ReportRecord> records;
    records.reserve(collectors.size());
    for (Ostrum* collector : collectors) {
        const ReportKind* kind = collector->Kind();
        records.push_back(kind == nullptr ? collector->Record("other", true)
                                          : collector->Record(kind->part, kind->perCpu));
    }
    return records;
}
