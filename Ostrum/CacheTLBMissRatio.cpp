#include "CacheTLBMissRatio.h"

#include <iterator>
#include <iostream>

#include "DieWalk.h"
#include "FormulaRatio.h"
#include "Logger.h"
#include "MissRatios.h"

static Logger log;
static String innerStr;

namespace {

// Where each row of the report (models/common/miss-ratios.json) keeps its
// cells.
using RowCells = std::map<std::string, std::string> CacheTLBMissRatio::*;
const std::map<std::string, RowCells> kCellsOfRow = {
    {"L1I Cache Miss:", &CacheTLBMissRatio::m_L1IcacheMissMap},
    {"L1D Cache Miss:", &CacheTLBMissRatio::m_L1DcacheMissMap},
    {"L2I Cache Miss:", &CacheTLBMissRatio::m_L2IcacheMissMap},
    {"L2D Cache Miss:", &CacheTLBMissRatio::m_L2DcacheMissMap},
    {"L3  Cache Miss:", &CacheTLBMissRatio::m_L3cacheMissMap},
    {"L1I TLB   Miss:", &CacheTLBMissRatio::m_L1ITLBMissMap},
    {"L1D TLB   Miss:", &CacheTLBMissRatio::m_L1DTLBMissMap},
    {"L2I TLB   Miss:", &CacheTLBMissRatio::m_L2ITLBMissMap},
    {"L2D TLB   Miss:", &CacheTLBMissRatio::m_L2DTLBMissMap},
};

// Each row's share, parsed once, over its two events: position 0 the miss
// event, 1 the reference event.
const FormulaRatio& ShareOf(const std::pair<int, int>& miss, const std::pair<int, int>& ref)
{
    static const std::vector<FormulaRatio> shares = [] {
        std::vector<FormulaRatio> made;
        for (const MissRatioRow& row : kMissRatioRows) {
            made.emplace_back(row.share, FormulaNames{row.miss.event, row.references.event});
        }
        return made;
    }();
    // A pair no row names is its misses over its references all the same.
    static const FormulaRatio any("misses / references", FormulaNames{"misses", "references"});
    for (size_t k = 0; k < std::size(kMissRatioRows); ++k) {
        if (kMissRatioRows[k].miss.code == miss.second && kMissRatioRows[k].references.code == ref.second) {
            return shares[k];
        }
    }
    return any;
}

constexpr int kLabelWidth = 18;
constexpr int kCellWidth = 15;
constexpr int kTitleWidth = 98;

}  // namespace

CacheTLBMissRatio::CacheTLBMissRatio(int pid, std::string cpu, ParamMap params)
    : Ostrum(pid, std::move(cpu), std::move(params))
{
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
    QUENDAR_LOG_ENTRY();
    PerfEventVec events;
    for (const MissRatioRow& row : kMissRatioRows) {
        events.emplace_back(m_coreEventType, row.miss.code);
        events.emplace_back(m_coreEventType, row.references.code);
    }
    return events;
}

std::vector<std::pair<std::string, int>> CacheTLBMissRatio::EventNames()
{
    std::vector<std::pair<std::string, int>> names;
    for (const MissRatioRow& row : kMissRatioRows) {
        names.emplace_back(row.miss.name, row.miss.code);
        names.emplace_back(row.references.name, row.references.code);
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
    for (const MissRatioRow& row : kMissRatioRows) {
        auto& cells = this->*kCellsOfRow.at(row.label);
        cells.clear();
        cells["system"] = "/";
        for (int die = 0; die < m_dieCount; ++die) {
            cells["die" + std::to_string(die)] = "/";
        }
    }
}

void CacheTLBMissRatio::GetCacheTLBMissRatio(std::vector<std::pair<int, int>> events)
{
    QUENDAR_LOG_ENTRY();
    init();
    for (size_t k = 0; k < std::size(kMissRatioRows); ++k) {
        if (2 * k + 1 >= events.size()) {
            break;
        }
        const char* label = kMissRatioRows[k].label;
        _GetCacheTLBMissRatio(events[2 * k], events[2 * k + 1], &(this->*kCellsOfRow.at(label)));
        m_dieRatioMap[label] = _GetDieOwnRatios(events[2 * k], events[2 * k + 1]);
    }
}

void CacheTLBMissRatio::_GetCacheTLBMissRatio(std::pair<int, int> miss, std::pair<int, int> ref,
                                              std::map<std::string, std::string>* out)
{
    QUENDAR_LOG_ENTRY();
    const FormulaRatio& share = ShareOf(miss, ref);
    // The misses are held at the references (BoundCount).
    const auto total = [&](const TopDownFormula& side) {
        return static_cast<double>(side.EvaluateWhole([&](size_t name) { return Count(name == 0 ? miss : ref); }));
    };
    const double refCount = total(share.Of());
    const std::string system = DieWalk::PercentText(total(share.Hits()), refCount);

    DieWalk walk(m_cpuIntVec, m_dieCount, m_corePerDie);
    for (const auto& [key, text] : walk.ShareCells(PerCpuOf(share.Hits(), miss, ref), refCount)) {
        (*out)[key] = text;
    }
    (*out)["system"] = system;
}

std::function<int64_t(size_t)> CacheTLBMissRatio::PerCpuOf(const TopDownFormula& side, std::pair<int, int> miss,
                                                          std::pair<int, int> ref)
{
    const std::vector<uint64_t>* misses = &Counters().CpuCounts(miss);
    const std::vector<uint64_t>* references = &Counters().CpuCounts(ref);
    return [&side, misses, references](size_t position) {
        return static_cast<int64_t>(side.EvaluateWhole([&](size_t name) {
            const std::vector<uint64_t>& counts = name == 0 ? *misses : *references;
            return position < counts.size() ? counts[position] : uint64_t{0};
        }));
    };
}

std::map<std::string, std::string> CacheTLBMissRatio::_GetDieOwnRatios(std::pair<int, int> miss,
                                                                       std::pair<int, int> ref)
{
    const FormulaRatio& share = ShareOf(miss, ref);
    // Held at the die's references, as the TOTAL column is.
    return DieWalk(m_cpuIntVec, m_dieCount, m_corePerDie)
        .RatioCells(PerCpuOf(share.Hits(), miss, ref), PerCpuOf(share.Of(), miss, ref), true);
}

std::string CacheTLBMissRatio::GetPrintStr(PerfEventVec events, int interval)
{
    QUENDAR_LOG_ENTRY();
    (void)interval;
    return ReportTablePrinter::Print(MissRatioTable(std::move(events)));
}

ReportTable CacheTLBMissRatio::Table(int interval)
{
    QUENDAR_LOG_ENTRY();
    (void)interval;
    return MissRatioTable(m_perfEvents);
}

ReportTable CacheTLBMissRatio::MissRatioTable(PerfEventVec events)
{
    if (!BeginReport("Cache and TLB Miss Ratio")) {
        return EmptyTable();
    }
    GetCacheTLBMissRatio(events);

    TableLayout layout;
    layout.labelWidth = kLabelWidth;
    layout.dieWidth = kCellWidth;
    layout.columns = {TableColumn{FigureColumn::Total, kCellWidth, "center", "", ""}};
    for (const MissRatioRow& row : kMissRatioRows) {
        auto& cells = this->*kCellsOfRow.at(row.label);
        auto& ratios = m_dieRatioMap[row.label];
        for (int die = 0; die < m_dieCount; ++die) {
            const std::string key = "die" + std::to_string(die);
            const auto ratio = ratios.find(key);
            Figures().AddDieShare(row.label, die, PrintedCell(cells[key]), PrintedCell(ratio == ratios.end() ? "/" : ratio->second));
        }
        Figures().Add(row.label, FigureColumn::Total, -1, PrintedCell(cells["system"]), "%");
        if (row.blankAfter) {
            layout.blankAfter.push_back(row.label);
        }
    }
    return TableOf(TitleLine("Cache and TLB Miss Ratio", kTitleWidth) +
                       TableHeadRows(kLabelWidth, kCellWidth, {"TOTAL"}, "\n"),
                   layout);
}
