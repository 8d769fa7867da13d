/*
 * Counts L3 and DDR bandwidth per SCCL from the uncore PMU devices under
 * /sys/bus/event_source/devices. For every SCCL in m_sccls, the constructor finds the L3 units
 * matching the model's pattern and the DDR controllers. It registers each device's event under a
 * name built from the SCCL and the device index, and if nothing is found it records why. Table
 * sums each SCCL's events by walking those names from index 0. It turns the sums into MB/s cells
 * per die and for the system, and heads the table with a note that the figures cover the whole
 * machine.
 */
#include "L3CMemBandWidth.h"

#include <iostream>
#include <utility>
#include <vector>

#include "BandwidthFormula.h"
#include "BandwidthRows.h"
#include "Logger.h"
#include "OstrumModel.h"
#include "TargetLookup.h"

static Logger log;
static String innerStr;

namespace {

const char* const kDevices = "/sys/bus/event_source/devices/";

// The DDR traffic events of every DDR controller, in row order.
const char* const kDDREventNames[] = {"flux_rd", "flux_wr"};

}  // namespace

L3CMemBandWidth::L3CMemBandWidth(int pid, std::string cpu, ParamMap params)
    : Ostrum(pid, cpu, std::move(params))
{
    // Events are searched before the core list is built. An empty list keeps the devices looked
    // for and the reason, for the report.
    m_perfEvents = GetPerfEvents();
    if (m_perfEvents.empty()) {
        m_notCounted = _NotCountedReason();
    }
    m_cpuIntVec = GetCoreList(cpu);
    // Pid -1 replaces any -p target in every pid set, just as GetCoreList rebuilds the core list
    // from "0" whatever -c said.
    m_pid = -1;
    m_pidSet = {-1};
    m_pidAddSet = {-1};
    m_bwFlag = true;
    m_interval = 1;
    m_fdMaxCount = static_cast<int>(m_perfEvents.size() * m_cpuIntVec.size() * m_pidSet.size());
}

std::string L3CMemBandWidth::L3EventName(std::string processor)
{
    // Each model names the L3 unit's 64-byte transfer event differently; the
    // model table keeps the names out of the binary's plain text like the
    // other model-specific sysfs names.
    return OstrumModels::Of(processor).l3Event();
}

std::string L3CMemBandWidth::L3DevicePattern(std::string processor, int sccl)
{
    // Some models publish their L3 units as "uc" devices.
    const char* unit = OstrumModels::Of(processor).l3Device;
    // For SCCL 3 the pattern is the devices directory, then vexa_sccl3_, the model's unit name and
    // a *, which matches every unit of that SCCL.
    return innerStr.GetCFormatStr("%svexa_sccl%d_%s*", kDevices, sccl, unit);
}

NotCounted L3CMemBandWidth::_NotCountedReason()
{
    // The home agents name the SCCLs, home agent 2 of SCCL 1 says the
    // kernel publishes uncore PMUs at all, and the L3 units and DDR
    // controllers of each SCCL carry the events.
    const std::string devices = kDevices;
    const std::string l3Unit = OstrumModels::Of(m_lop.GetQuendarProcessor()).l3Device;
    NotCounted why;
    why.devicesLookedFor = {devices + "vexa_sccl*_hha*", kUncoreCheckDevice, devices + "vexa_sccl*_" + l3Unit + "*",
                            devices + "vexa_sccl*_ddrc*"};
    // With uncore PMUs present, the devices exist but yielded no events. Without them, the shared
    // no-uncore line is the reason.
    why.reason = HasUncore() ? "No L3 or DDR event could be read from these devices: their event files are missing "
                               "or empty, or the CPU their cpumask names is offline"
                             : kNoUncoreLine;
    return why;
}

CoreList L3CMemBandWidth::GetCoreList(std::string cpu)
{
    QUENDAR_LOG_ENTRY();
    // Uncore counters are opened once per event on the CPU their device's
    // cpumask names; the core list only makes that one opening happen.
    (void)cpu;
    // The -c text is replaced by "0" and m_cpuNoneFlag is set, so the user's CPU list has no
    // effect here.
    m_cpuStr = "0";
    m_cpuNoneFlag = true;
    return TargetLookup::CpusOf(m_lop, "0");
}

PerfEventVec L3CMemBandWidth::GetPerfEvents()
{
    QUENDAR_LOG_ENTRY();
    _GetL3BWEvents();
    _GetDDRBWEvents();
    return m_perfEvents;
}

void L3CMemBandWidth::_GetL3BWEvents()
{
    const std::string processor = m_lop.GetQuendarProcessor();
    const std::string eventName = L3EventName(processor);
    for (int sccl : m_sccls) {
        PerfEventVec events = GetUncoreEvents(L3DevicePattern(processor, sccl), eventName);
        // Overwritten for each SCCL, so it ends with the last SCCL's count. The registered names
        // keep every SCCL's devices apart.
        m_l3CClusterNum = static_cast<int>(events.size());
        for (size_t j = 0; j < events.size(); ++j) {
            // The third device of SCCL 1 is registered as "sccl1_cluster2".
            InsertEventsMap("L3BW", innerStr.GetCFormatStr("sccl%d_cluster%zu", sccl, j), events[j]);
        }
    }
}

void L3CMemBandWidth::_GetDDRBWEvents()
{
    for (int sccl : m_sccls) {
        for (const char* name : kDDREventNames) {
            PerfEventVec events =
                GetUncoreEvents(innerStr.GetCFormatStr("%svexa_sccl%d_ddrc*", kDevices, sccl), name);
            m_ddrCtlNum = static_cast<int>(events.size());
            for (size_t k = 0; k < events.size(); ++k) {
                // Each controller gets one name per event, such as "sccl0_ddrCtl3_flux_wr", and
                // both events of a controller share its index.
                InsertEventsMap("DDRBW", innerStr.GetCFormatStr("sccl%d_ddrCtl%zu_%s", sccl, k, name), events[k]);
            }
        }
    }
}

uint64_t L3CMemBandWidth::_SumScclEvents(std::string group, int sccl, std::string nameSuffix)
{
    // Every SCCL is summed over its own devices: machines whose SCCLs carry
    // different numbers of L3 units or DDR controllers would otherwise lose
    // the traffic of the units beyond the count of the last SCCL searched.
    std::vector<uint64_t> counts;
    // A group with no registered event sums to 0.
    const auto groupIt = m_eventsMap.find(group);
    if (groupIt == m_eventsMap.end()) {
        return 0;
    }
    // The formats rebuild the registered names. L3 takes an empty suffix, giving "sccl1_cluster0";
    // DDR takes the event name, giving "sccl1_ddrCtl0_flux_rd".
    const char* format = group == "L3BW" ? "sccl%d_cluster%d%s" : "sccl%d_ddrCtl%d_%s";
    // Stops at the first missing index. This works because the registration loops number each
    // SCCL's devices from 0 without gaps.
    for (int unit = 0;; ++unit) {
        const auto it = groupIt->second.find(innerStr.GetCFormatStr(format, sccl, unit, nameSuffix.c_str()));
        if (it == groupIt->second.end()) {
            break;
        }
        counts.push_back(_GetEventsCount(it->second));
    }
    return SumOfCounts(counts);
}

void L3CMemBandWidth::_L3BWGetPerfRes()
{
    // The die index is the position in m_sccls, not the SCCL number: SCCLs 1 and 3 fill die0 and
    // die1.
    for (size_t i = 0; i < m_sccls.size(); ++i) {
        const uint64_t count = _SumScclEvents("L3BW", m_sccls[i], "");
        const FigureCell value = FixedCell(DieMegabytes(count, kL3BytesPerEvent), 2);
        m_resMap["L3BW"][innerStr.GetCFormatStr("die%zu", i)] = value.text;
        Figures().Add("L3 Cache  BW :", FigureColumn::Die, static_cast<int>(i), value, "MB/s");
    }
    PerfEventVec all;
    // The system figure counts every registered L3 event at once rather than adding the die cells.
    for (const auto& [name, event] : m_eventsMap["L3BW"]) {
        all.push_back(event);
    }
    const FigureCell total = FixedCell(DieMegabytes(_GetEventsCount(all), kL3BytesPerEvent), 2);
    m_resMap["L3BW"]["system"] = total.text;
    Figures().Add("L3 Cache  BW :", FigureColumn::Total, -1, total, "MB/s");
}

void L3CMemBandWidth::_DDRBWGetPerfRes()
{
    std::vector<uint64_t> reads;
    std::vector<uint64_t> writes;
    // Per-die sums are kept so that the system read and write totals add up the same figures the
    // die cells show.
    for (size_t i = 0; i < m_sccls.size(); ++i) {
        const uint64_t rd = _SumScclEvents("DDRBW", m_sccls[i], kDDREventNames[0]);
        const uint64_t wr = _SumScclEvents("DDRBW", m_sccls[i], kDDREventNames[1]);
        reads.push_back(rd);
        writes.push_back(wr);
        const std::string die = innerStr.GetCFormatStr("die%zu", i);
        const FigureCell rdCell = FixedCell(DieMegabytes(rd, kDDRBytesPerEvent), 2);
        const FigureCell wrCell = FixedCell(DieMegabytes(wr, kDDRBytesPerEvent), 2);
        // Total is read plus write: 100 read and 50 write events give 150 before conversion to
        // MB/s.
        const FigureCell rwCell = FixedCell(DieMegabytes(SumOfCounts({rd, wr}), kDDRBytesPerEvent), 2);
        m_resMap["DDRBW"][die + "Rd"] = rdCell.text;
        m_resMap["DDRBW"][die + "Wr"] = wrCell.text;
        m_resMap["DDRBW"][die + "Rw"] = rwCell.text;
        Figures().Add("DDR RD    BW :", FigureColumn::Die, static_cast<int>(i), rdCell, "MB/s");
        Figures().Add("DDR WR    BW :", FigureColumn::Die, static_cast<int>(i), wrCell, "MB/s");
        Figures().Add("DDR TOTAL BW :", FigureColumn::Die, static_cast<int>(i), rwCell, "MB/s");
    }
    const uint64_t totalRd = SumOfCounts(reads);
    const uint64_t totalWr = SumOfCounts(writes);
    const FigureCell systemRd = FixedCell(DieMegabytes(totalRd, kDDRBytesPerEvent), 2);
    const FigureCell systemWr = FixedCell(DieMegabytes(totalWr, kDDRBytesPerEvent), 2);
    const FigureCell systemRw = FixedCell(DieMegabytes(SumOfCounts({totalRd, totalWr}), kDDRBytesPerEvent), 2);
    m_resMap["DDRBW"]["systemRd"] = systemRd.text;
    m_resMap["DDRBW"]["systemWr"] = systemWr.text;
    m_resMap["DDRBW"]["systemRw"] = systemRw.text;
    Figures().Add("DDR RD    BW :", FigureColumn::Total, -1, systemRd, "MB/s");
    Figures().Add("DDR WR    BW :", FigureColumn::Total, -1, systemWr, "MB/s");
    Figures().Add("DDR TOTAL BW :", FigureColumn::Total, -1, systemRw, "MB/s");
}

void L3CMemBandWidth::GetPerfRes()
{
    QUENDAR_LOG_ENTRY();
    _L3BWGetPerfRes();
    _DDRBWGetPerfRes();
}

ReportTable L3CMemBandWidth::Table(int interval)
{
    m_interval = interval;
    if (!BeginReport("Cache and DDR Bandwidth")) {
        return EmptyTable();
    }
    m_resMap.clear();
    GetPerfRes();
    // With 64 cores the note reads "...only for cpu 0-63 and user,kernel,hypervisor", centred
    // across the title and left column width and padded with '-'.
    const std::string note = m_str.FormatLen(
        m_str.GetCFormatStr("L3Cache and DDR bandwidth only for cpu 0-%d and user,kernel,hypervisor", m_cores - 1),
        m_titleWidth + m_leftLenShort, "center", '-');
    // The note line stands as the table's title.
    return TableOf(note + "\n", BandwidthLayout());
}

std::string L3CMemBandWidth::GetPrintStr(PerfEventVec events, int interval)
{
    QUENDAR_LOG_ENTRY();
    (void)events;
    return Render(interval);
}
