#include "PrefetchHits.h"

#include <iostream>
#include <iterator>

#include "DieWalk.h"
#include "Logger.h"
#include "OstrumModel.h"
#include "FormulaRatio.h"
#include "PrefetchRates.h"

static Logger log;
static String innerStr;

namespace {

const FormulaNames& PrefetchNames()
{
    static const FormulaNames names(std::begin(kPrefetchEvents), std::end(kPrefetchEvents));
    return names;
}

const FormulaSums& PrefetchSums()
{
    static const FormulaSums sums = [] {
        FormulaSums made;
        for (const PrefetchSum& sum : kPrefetchSums) {
            made.emplace_back(sum.name, sum.formula);
        }
        return made;
    }();
    return sums;
}

// The lines of the report (models/common/prefetch-rates.json), each share
// parsed once.
struct Line {
    const char* label;
    FormulaRatio share;
};

const std::vector<Line>& Lines()
{
    static const std::vector<Line> lines = [] {
        std::vector<Line> made;
        for (const PrefetchRate& rate : kPrefetchRates) {
            made.push_back({rate.label, FormulaRatio(rate.share, PrefetchNames(), PrefetchSums())});
        }
        return made;
    }();
    return lines;
}

// The line of the report a key shows.
const Line* LineOf(const std::string& key)
{
    for (const Line& line : Lines()) {
        if (key == line.label) {
            return &line;
        }
    }
    return nullptr;
}

// The counts that tell whether prefetching is on at all: the good and the
// bad prefetches.
const TopDownFormula& NamedSum(const char* name)
{
    static const TopDownFormula good("{Good}", PrefetchNames(), FormulaArithmetic::Whole, PrefetchSums());
    static const TopDownFormula bad("{Bad}", PrefetchNames(), FormulaArithmetic::Whole, PrefetchSums());
    return std::string(name) == "Good" ? good : bad;
}

const char* const kDisabledWarning =
    "\nWARNING: CPU Prefetch is Disable, need open prefetch to get prefetch hit rate\n";
const char* const kEnableAdvice = "\nSuggestion: Set CPU prefetch enable is good for performance\n";
const char* const kDisableAdvice = "\nSuggestion: Set CPU prefetch disable is good for performance\n";

}  // namespace

PrefetchHits::PrefetchHits(int pid, std::string cpu, ParamMap params)
    : Ostrum(pid, std::move(cpu), std::move(params))
{
    for (const PrefetchRate& rate : kPrefetchRates) {
        m_outKeyVec.emplace_back(rate.label);
        m_prefetchResMap[rate.label];
    }
    // The events and their codes are the model's (models/*.json).
    for (const ModelEvent& event : OstrumModels::Of(m_lop.GetQuendarProcessor()).prefetch) {
        m_PrefechEventsMap[event.event] = {m_coreEventType, event.code};
    }
    m_dieWidth = 11;
    m_leftWidth = 25;
    m_rightWidth = 11;
    m_perfEvents = GetPerfEvents();
    m_fdMaxCount = static_cast<int>(m_cpuIntVec.size() * m_pidSet.size() * m_perfEvents.size());
    m_prefetchGoodRatio = -1;
}

std::map<PerfEvent, std::string> PrefetchHits::NamedEvents()
{
    std::map<PerfEvent, std::string> names = Ostrum::NamedEvents();
    for (const auto& [name, event] : m_PrefechEventsMap) {
        names.emplace(PerfEvent(event.first, event.second), name);
    }
    return names;
}

PerfEventVec PrefetchHits::GetPerfEvents()
{
    QUENDAR_LOG_ENTRY();
    PerfEventVec events;
    for (const auto& [name, event] : m_PrefechEventsMap) {
        events.push_back(event);
    }
    return events;
}

void PrefetchHits::GetPmuCountMap()
{
    m_pmuCoreCountMap.clear();
    for (const auto& [name, event] : m_PrefechEventsMap) {
        m_pmuCountMap[name] = Counters().Total(event);
        m_pmuCoreCountMap[name] = Counters().CpuCounts(event);
    }
}

uint64_t PrefetchHits::CountOfTerms(const TopDownFormula& sum, const FormulaNames& names, int position)
{
    return sum.EvaluateWhole([&](size_t name) -> uint64_t {
        if (position < 0) {
            // An event the period has no count of counts 0 (and is recorded so).
            return m_pmuCountMap[names[name]];
        }
        const std::vector<uint64_t>& perCpu = m_pmuCoreCountMap[names[name]];
        return static_cast<size_t>(position) < perCpu.size() ? perCpu[static_cast<size_t>(position)] : 0;
    });
}

uint64_t PrefetchHits::GetEventCountSum(std::vector<std::string> names)
{
    return CountOfTerms(TopDownFormula::SumOf(names), names, -1);
}

std::map<std::string, std::string> PrefetchHits::GetSubSection(std::string desc)
{
    const uint64_t good = CountOfTerms(NamedSum("Good"), PrefetchNames(), -1);
    const uint64_t bad = CountOfTerms(NamedSum("Bad"), PrefetchNames(), -1);
    if (good == 0 || bad == 0) {
        m_prefetchAdv = kDisabledWarning;
        return {};
    }
    // A key the report has no line for shows nothing.
    const Line* line = LineOf(desc);
    if (line == nullptr) {
        return {};
    }
    const std::string title = m_str.FormatLen(desc + " :", m_leftWidth, "left", ' ');
    const TopDownFormula& hits = line->share.Hits();
    const TopDownFormula& of = line->share.Of();
    m_dieRatioMap[desc] = _GetDieOwnRatios(hits, of, PrefetchNames(), PrefetchNames());
    return _GetSubSection(title, hits, PrefetchNames(), CountOfTerms(of, PrefetchNames(), -1));
}

std::map<std::string, std::string> PrefetchHits::_GetDieOwnRatios(const std::vector<std::string>& names,
                                                                  const std::vector<std::string>& denominatorNames)
{
    return _GetDieOwnRatios(TopDownFormula::SumOf(names), TopDownFormula::SumOf(denominatorNames), names,
                            denominatorNames);
}

std::map<std::string, std::string> PrefetchHits::_GetDieOwnRatios(const TopDownFormula& hits,
                                                                  const TopDownFormula& of,
                                                                  const FormulaNames& hitsNames,
                                                                  const FormulaNames& ofNames)
{
    auto at = [this](const TopDownFormula& sum, const FormulaNames& names) {
        return [this, &sum, &names](size_t position) {
            return static_cast<int64_t>(CountOfTerms(sum, names, static_cast<int>(position)));
        };
    };
    return DieWalk(m_cpuIntVec, m_dieCount, m_corePerDie).RatioCells(at(hits, hitsNames), at(of, ofNames));
}

std::map<std::string, std::string> PrefetchHits::_GetSubSection(std::string title, std::vector<std::string> names,
                                                               uint64_t denominator)
{
    return _GetSubSection(title, TopDownFormula::SumOf(names), names, denominator);
}

std::map<std::string, std::string> PrefetchHits::_GetSubSection(const std::string& title, const TopDownFormula& hits,
                                                               const FormulaNames& names, uint64_t denominator)
{
    DieWalk walk(m_cpuIntVec, m_dieCount, m_corePerDie);
    std::map<std::string, std::string> cells = walk.ShareCells(
        [&](size_t position) { return static_cast<int64_t>(CountOfTerms(hits, names, static_cast<int>(position))); },
        static_cast<double>(denominator));

    const uint64_t count = CountOfTerms(hits, names, -1);
    cells["system"] = DieWalk::PercentText(static_cast<double>(count), static_cast<double>(denominator));
    if (m_str.CheckSub(title, std::string("Total Good"))) {
        m_prefetchGoodRatio = FormulaRatio::Quotient(static_cast<double>(count), static_cast<double>(denominator));
    }
    cells["counts"] = std::to_string(count);
    return cells;
}

void PrefetchHits::GetPrefetchHits(std::vector<std::pair<int, int>> events)
{
    QUENDAR_LOG_ENTRY();
    (void)events;
    GetPmuCountMap();
    m_dieRatioMap.clear();
    for (auto& [key, cells] : m_prefetchResMap) {
        cells = GetSubSection(key);
    }
}

std::string PrefetchHits::GetPrintTitlesStr(std::string title)
{
    return TitleLine(title, m_leftWidth + m_dieWidth * m_dieCount + 2 * m_rightWidth) +
           TableHeadRows(m_leftWidth, m_dieWidth, {"TOTAL", "Counts"},
                         m_str.FormatLen("", m_dieWidth, "left", ' ') + "|\n");
}

std::string PrefetchHits::GetPrintStr(std::vector<std::pair<int, int>> events, int interval)
{
    QUENDAR_LOG_ENTRY();
    (void)events;
    return Render(interval);
}

ReportTable PrefetchHits::Table(int interval)
{
    QUENDAR_LOG_ENTRY();
    (void)interval;
    if (!BeginReport("Prefetch Hit Rate Evaluation")) {
        return EmptyTable();
    }
    GetPrefetchHits(m_perfEvents);
    const std::string head = GetPrintTitlesStr("Prefetch Hit Rate Evaluation");
    for (const std::string& key : m_outKeyVec) {
        const auto& cells = m_prefetchResMap[key];
        if (cells.empty()) {
            continue;  // a key without a line (or prefetching off) prints nothing
        }
        const auto& ratios = m_dieRatioMap[key];
        for (int die = 0; die < m_dieCount; ++die) {
            const std::string dieKey = "die" + std::to_string(die);
            const auto ratio = ratios.find(dieKey);
            Figures().AddDieShare(key + " :", die, PrintedCell(cells.at(dieKey)), PrintedCell(ratio == ratios.end() ? "/" : ratio->second));
        }
        Figures().Add(key + " :", FigureColumn::Total, -1, PrintedCell(cells.at("system")), "%");
        Figures().Add(key + " :", FigureColumn::Count, -1, PrintedCell(cells.at("counts")), "count");
    }
    if (m_prefetchGoodRatio != -1) {
        m_prefetchAdv = m_prefetchGoodRatio > 0.5 ? kEnableAdvice : kDisableAdvice;
    }
    TableLayout layout;
    layout.labelWidth = m_leftWidth;
    layout.dieWidth = m_dieWidth;
    layout.columns = {TableColumn{FigureColumn::Total, m_dieWidth, "center", "", "|"},
                      TableColumn{FigureColumn::Count, m_rightWidth, "center", "", ""}};
    return TableOf(head, layout, m_prefetchAdv);
}
