#include "CacheTLBMissRatio.h"

#include <iterator>
#include <iostream>

#include "CoreEvents.h"
#include "DieWalk.h"
#include "Logger.h"
#include "ReportRegistry.h"

static Logger log;
static String innerStr;

namespace {

// The events, in pairs: entry 2k is the miss event and entry 2k + 1 the
// reference event of report row k.
struct MissEvent {
    const char* name;
    int code;
};
const MissEvent kEvents[] = {
    {"L1ICacheMissCount", CoreEvent::L1I_CACHE_REFILL}, {"L1ICacheCount", CoreEvent::L1I_CACHE},
    {"L1DCacheMissCount", CoreEvent::L1D_CACHE_REFILL}, {"L1DCacheCount", CoreEvent::L1D_CACHE},
    {"L2ICacheMissCount", CoreEvent::L2I_CACHE_REFILL}, {"L2ICacheCount", CoreEvent::L2I_CACHE},
    {"L2DCacheMissCount", CoreEvent::L2D_CACHE_REFILL}, {"L2DCacheCount", CoreEvent::L2D_CACHE},
    {"L3CacheMissCount", CoreEvent::LL_CACHE_MISS},     {"L3CacheCount", CoreEvent::LL_CACHE},
    {"L1ITLBMissCount", CoreEvent::L1I_TLB_REFILL},     {"L1ITLBCount", CoreEvent::L1I_TLB},
    {"L1DTLBMissCount", CoreEvent::L1D_TLB_REFILL},     {"L1DTLBCount", CoreEvent::L1D_TLB},
    {"L2ITLBMissCount", CoreEvent::L2I_TLB_REFILL},     {"L2ITLBCount", CoreEvent::L2I_TLB},
    {"L2DTLBMissCount", CoreEvent::L2D_TLB_REFILL},     {"L2DTLBCount", CoreEvent::L2D_TLB},
};

// Report rows in order: label, cells, and whether a blank line follows.
struct MissRow {
    const char* label;
    std::map<std::string, std::string> CacheTLBMissRatio::*cells;
    bool blankAfter;
};
const MissRow kRows[] = {
    {"L1I Cache Miss:", &CacheTLBMissRatio::m_L1IcacheMissMap, false},
    {"L1D Cache Miss:", &CacheTLBMissRatio::m_L1DcacheMissMap, false},
    {"L2I Cache Miss:", &CacheTLBMissRatio::m_L2IcacheMissMap, false},
    {"L2D Cache Miss:", &CacheTLBMissRatio::m_L2DcacheMissMap, false},
    {"L3  Cache Miss:", &CacheTLBMissRatio::m_L3cacheMissMap, true},
    {"L1I TLB   Miss:", &CacheTLBMissRatio::m_L1ITLBMissMap, false},
    {"L1D TLB   Miss:", &CacheTLBMissRatio::m_L1DTLBMissMap, false},
    {"L2I TLB   Miss:", &CacheTLBMissRatio::m_L2ITLBMissMap, false},
    {"L2D TLB   Miss:", &CacheTLBMissRatio::m_L2DTLBMissMap, false},
};

constexpr int kLabelWidth = 18;
constexpr int kCellWidth = 15;
constexpr int kTitleWidth = 98;

}  // namespace

CacheTLBMissRatio::CacheTLBMissRatio(int pid, std::string cpu, ParamMap params)
    : Ostrum(pid, std::move(cpu), std::move(params))
{
    SetKind(ReportRegistry::Find("cache-miss"));
    m_perfEvents = GetPerfEvents();
    // A ratio above 100 % is never shown, nor a miss count above its
    // references in the data files.
    for (size_t k = 0; k + 1 < m_perfEvents.size(); k += 2) {
        BoundCount(m_perfEvents[k], m_perfEvents[k + 1]);
    }
    m_fdMaxCount = static_cast<int>(m_cpuIntVec.size() * m_pidSet.size() * m_perfEvents.size());
}

PerfEventVec CacheTLBMissRatio::GetPerfEvents()
{
    log.Log(DEBUG, QuendarBaseName(__FILE__), __LINE__, "%s", __PRETTY_FUNCTION__);
    PerfEventVec events;
    for (const MissEvent& event : kEvents) {
        events.emplace_back(m_coreEventType, event.code);
    }
    return events;
}

std::vector<std::pair<std::string, int>> CacheTLBMissRatio::EventNames()
{
    std::vector<std::pair<std::string, int>> names;
    for (const MissEvent& event : kEvents) {
        names.emplace_back(event.name, event.code);
    }
    return names;
}

std::map<PerfEvent, std::string> CacheTLBMissRatio::NamedEvents()
{
    std::map<PerfEvent, std::string> names = Ostrum::NamedEvents();
    for (const auto& [name, code] : EventNames()) {
        names.emplace(PerfEvent(m_coreEventType, code), name);
    }
    return names;
}

void CacheTLBMissRatio::init()
{
    m_dieRatioMap.clear();
    for (const MissRow& row : kRows) {
        auto& cells = this->*row.cells;
        cells.clear();
        cells["system"] = "/";
        for (int die = 0; die < m_dieCount; ++die) {
            cells["die" + std::to_string(die)] = "/";
        }
    }
}

void CacheTLBMissRatio::GetCacheTLBMissRatio(std::vector<std::pair<int, int>> events)
{
    log.Log(DEBUG, QuendarBaseName(__FILE__), __LINE__, "%s", __PRETTY_FUNCTION__);
    init();
    for (size_t k = 0; k < std::size(kRows); ++k) {
        if (2 * k + 1 >= events.size()) {
            break;
        }
        _GetCacheTLBMissRatio(events[2 * k], events[2 * k + 1], &(this->*kRows[k].cells));
        m_dieRatioMap[kRows[k].label] = _GetDieOwnRatios(events[2 * k], events[2 * k + 1]);
    }
}

void CacheTLBMissRatio::_GetCacheTLBMissRatio(std::pair<int, int> miss, std::pair<int, int> ref,
                                              std::map<std::string, std::string>* out)
{
    log.Log(DEBUG, QuendarBaseName(__FILE__), __LINE__, "%s", __PRETTY_FUNCTION__);
    // The misses are held at the references (BoundCount).
    const uint64_t missCount = Count(miss);
    const uint64_t refCount = Count(ref);
    const std::string total = DieWalk::PercentText(static_cast<double>(missCount), static_cast<double>(refCount));

    DieWalk walk(m_cpuIntVec, m_dieCount, m_corePerDie);
    const std::vector<uint64_t>& perCpu = m_perfCoreCountResMap[miss];
    auto figureAt = [&perCpu](size_t position) {
        return position < perCpu.size() ? static_cast<int64_t>(perCpu[position]) : int64_t{0};
    };
    for (const auto& [key, text] : walk.ShareCells(figureAt, static_cast<double>(refCount))) {
        (*out)[key] = text;
    }
    (*out)["system"] = total;
}

std::map<std::string, std::string> CacheTLBMissRatio::_GetDieOwnRatios(std::pair<int, int> miss,
                                                                       std::pair<int, int> ref)
{
    const std::vector<uint64_t>& misses = m_perfCoreCountResMap[miss];
    const std::vector<uint64_t>& references = m_perfCoreCountResMap[ref];
    auto at = [](const std::vector<uint64_t>& counts) {
        return [values = &counts](size_t position) {
            return position < values->size() ? static_cast<int64_t>((*values)[position]) : int64_t{0};
        };
    };
    // Held at the die's references, as the TOTAL column is.
    return DieWalk(m_cpuIntVec, m_dieCount, m_corePerDie).RatioCells(at(misses), at(references), true);
}

std::string CacheTLBMissRatio::GetPrintStr(PerfEventVec events, int interval)
{
    log.Log(DEBUG, QuendarBaseName(__FILE__), __LINE__, "%s", __PRETTY_FUNCTION__);
    (void)interval;
    if (!BeginReport("Cache and TLB Miss Ratio")) {
        return "";
    }
    GetCacheTLBMissRatio(events);

    std::string text = m_str.FormatLen(innerStr.GetCFormatStr(" Cache and TLB Miss Ratio (pid: %d cpu: %s) ", m_pid,
                                                              m_cpuStr.c_str()),
                                       kTitleWidth, "center", '#') +
                       "\n";
    text += TableHeadRows(kLabelWidth, kCellWidth, {"TOTAL"}, "\n");

    for (const MissRow& row : kRows) {
        auto& cells = this->*row.cells;
        auto& ratios = m_dieRatioMap[row.label];
        text += m_str.FormatLen(row.label, kLabelWidth, "left", ' ');
        for (int die = 0; die < m_dieCount; ++die) {
            const std::string key = "die" + std::to_string(die);
            const std::string& cell = cells[key];
            const auto ratio = ratios.find(key);
            m_figures.AddDieShare(row.label, die, cell, ratio == ratios.end() ? "/" : ratio->second);
            text += m_str.FormatLen(cell, kCellWidth, "center", ' ') + "|";
        }
        m_figures.Add(row.label, FigureColumn::Total, -1, cells["system"], "%");
        text += m_str.FormatLen(cells["system"], kCellWidth, "center", ' ') + "\n";
        if (row.blankAfter) {
            text += "\n";
        }
    }
    return text;
}
