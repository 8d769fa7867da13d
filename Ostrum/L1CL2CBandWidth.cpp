/*
 * Gives per-die and system MB/s for each row of kCoreBandwidthRows, with one core event per row.
 * The constructor registers the events. Table starts a report, rebuilds m_resMap and the figures
 * through GetPerfRes and _GetLevelRow, and lays them out as the bandwidth table.
 */
#include "L1CL2CBandWidth.h"

#include <cstdio>
#include <iostream>
#include <utility>

#include "BandwidthFormula.h"
#include "BandwidthRows.h"
#include "Logger.h"
#include "common.h"

namespace {
Logger log;
String innerStr;

}  // namespace

L1CL2CBandWidth::L1CL2CBandWidth(int pid, std::string cpu, ParamMap params)
    : Ostrum(pid, std::move(cpu), std::move(params))
{
    m_perfEvents = GetPerfEvents();
    // Counts become per-second rates: the figures do not depend on -i.
    m_bwFlag = true;
    m_interval = 1;
    // Needs m_perfEvents filled first: two events on eight CPUs for one pid give 16 descriptors.
    m_fdMaxCount = static_cast<int>(m_perfEvents.size() * m_cpuIntVec.size() * m_pidSet.size());
}

PerfEventVec L1CL2CBandWidth::GetPerfEvents()
{
    QUENDAR_LOG_ENTRY();
    for (const CoreBandwidthRow& level : kCoreBandwidthRows) {
        InsertEventsMap(level.group, level.name, PerfEvent(m_coreEventType, level.config));
    }
    return m_perfEvents;
}

std::vector<FormulaEvents> L1CL2CBandWidth::Formulas()
{
    std::vector<FormulaEvents> formulas;
    for (const CoreBandwidthRow& level : kCoreBandwidthRows) {
        formulas.push_back({ReportFigures::RowName(level.label), {PerfEvent(m_coreEventType, level.config)}});
    }
    return formulas;
}

void L1CL2CBandWidth::_GetLevelRow(const std::string& group, const std::string& name, const std::string& label,
                                   int bytes)
{
    const PerfEvent event = m_eventsMap[group][name];
    for (int d = 0; d < m_dieCount; ++d) {
        // Die d spans cores d*corePerDie to (d+1)*corePerDie-1; with 32 cores per die, die 1 sums
        // cores 32 to 63.
        const uint64_t count = _GetCoresAndEventsCount(event, d * m_corePerDie, d * m_corePerDie + m_corePerDie - 1);
        // Per-CPU counts do not exist when threads are followed on any CPU.
        const FigureCell value = m_cpuNoneFlag ? BlankCell() : FixedCell(DieMegabytes(count, bytes), 2);
        m_resMap[group]["die" + std::to_string(d)] = value.text;
        Figures().Add(label, FigureColumn::Die, d, value, "MB/s");
    }
    // The system figure comes from the event's count as a whole rather than from the die cells, so
    // it is filled even when those cells are blank.
    const FigureCell total = FixedCell(TotalMegabytes(_GetEventsCount(event), bytes), 2);
    m_resMap[group]["system"] = total.text;
    Figures().Add(label, FigureColumn::Total, -1, total, "MB/s");
}

void L1CL2CBandWidth::GetPerfRes()
{
    for (const CoreBandwidthRow& level : kCoreBandwidthRows) {
        _GetLevelRow(level.group, level.name, level.label, level.bytes);
    }
}

ReportTable L1CL2CBandWidth::Table(int interval)
{
    m_interval = interval;
    if (!BeginReport("Cache and DDR Bandwidth")) {
        return EmptyTable();
    }
    // Cleared so that entries from a previous period cannot survive into this one.
    m_resMap.clear();
    GetPerfRes();
    return TableOf(GetPrintTitle("Cache and DDR Bandwidth", true, "TOTAL", ""), BandwidthLayout());
}

std::string L1CL2CBandWidth::GetPrintStr(PerfEventVec events, int interval)
{
    (void)events;
    QUENDAR_LOG_ENTRY();
    return Render(interval);
}
