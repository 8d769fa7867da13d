#include "PrefetchHits.h"

#include <iostream>

#include "DieWalk.h"
#include "Logger.h"
#include "OstrumModel.h"
#include "PrefetchRates.h"
#include "ReportRegistry.h"

static Logger log;
static String innerStr;

namespace {

// The events whose counts tell whether prefetching is on at all.
const std::vector<std::string> kGoodEvents = {"SMS Good Prefetch", "MOP Good Prefetch"};
const std::vector<std::string> kBadEvents = {"SMS Bad Prefetch", "MOP Bad Prefetch"};

// The line of the report a key shows (models/common/prefetch-rates.json).
const PrefetchRate* RateOf(const std::string& key)
{
    for (const PrefetchRate& rate : PrefetchRates()) {
        if (key == rate.label) {
            return &rate;
        }
    }
    return nullptr;
}

const char* const kDisabledWarning =
    "\nWARNING: CPU Prefetch is Disable, need open prefetch to get prefetch hit rate\n";
const char* const kEnableAdvice = "\nSuggestion: Set CPU prefetch enable is good for performance\n";
const char* const kDisableAdvice = "\nSuggestion: Set CPU prefetch disable is good for performance\n";

}  // namespace

PrefetchHits::PrefetchHits(int pid, std::string cpu, ParamMap params)
    : Ostrum(pid, std::move(cpu), std::move(params))
{
    SetKind(ReportRegistry::Find("prefetch"));
    for (const PrefetchRate& rate : PrefetchRates()) {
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
        m_pmuCountMap[name] = m_perfCountResMap[event];
        m_pmuCoreCountMap[name] = m_perfCoreCountResMap[event];
    }
}

uint64_t PrefetchHits::GetEventCountSum(std::vector<std::string> names)
{
    uint64_t sum = 0;
    for (const std::string& name : names) {
        sum += m_pmuCountMap[name];
    }
    return sum;
}

std::map<std::string, std::string> PrefetchHits::GetSubSection(std::string desc)
{
    const uint64_t good = GetEventCountSum(kGoodEvents);
    const uint64_t bad = GetEventCountSum(kBadEvents);
    if (good == 0 || bad == 0) {
        m_prefetchAdv = kDisabledWarning;
        return {};
    }
    // A key the report has no line for shows nothing.
    const PrefetchRate* rate = RateOf(desc);
    if (rate == nullptr) {
        return {};
    }
    const std::string title = m_str.FormatLen(desc + " :", m_leftWidth, "left", ' ');
    m_dieRatioMap[desc] = _GetDieOwnRatios(rate->hits, rate->of);
    return _GetSubSection(title, rate->hits, GetEventCountSum(rate->of));
}

std::map<std::string, std::string> PrefetchHits::_GetDieOwnRatios(const std::vector<std::string>& names,
                                                                  const std::vector<std::string>& denominatorNames)
{
    auto of = [this](const std::vector<std::string>& summed) {
        return [this, names = &summed](size_t position) {
            int64_t sum = 0;
            for (const std::string& name : *names) {
                const std::vector<uint64_t>& perCpu = m_pmuCoreCountMap[name];
                sum += position < perCpu.size() ? static_cast<int64_t>(perCpu[position]) : 0;
            }
            return sum;
        };
    };
    return DieWalk(m_cpuIntVec, m_dieCount, m_corePerDie).RatioCells(of(names), of(denominatorNames));
}

std::map<std::string, std::string> PrefetchHits::_GetSubSection(std::string title, std::vector<std::string> names,
                                                               uint64_t denominator)
{
    std::map<std::string, std::string> cells;
    std::string line = title;

    DieWalk walk(m_cpuIntVec, m_dieCount, m_corePerDie);
    auto figureAt = [&](size_t position) {
        int64_t sum = 0;
        for (const std::string& name : names) {
            const std::vector<uint64_t>& perCpu = m_pmuCoreCountMap[name];
            sum += position < perCpu.size() ? static_cast<int64_t>(perCpu[position]) : 0;
        }
        return sum;
    };
    cells = walk.ShareCells(figureAt, static_cast<double>(denominator));
    for (int die = 0; die < m_dieCount; ++die) {
        line += m_str.FormatLen(cells["die" + std::to_string(die)], m_dieWidth, "center", ' ') + "|";
    }

    const uint64_t count = GetEventCountSum(names);
    cells["system"] = DieWalk::PercentText(static_cast<double>(count), static_cast<double>(denominator));
    if (m_str.CheckSub(title, std::string("Total Good"))) {
        m_prefetchGoodRatio = static_cast<double>(count) / static_cast<double>(denominator);
    }
    cells["counts"] = std::to_string(count);
    line += m_str.FormatLen(cells["system"], m_dieWidth, "center", ' ') + "|";
    line += m_str.FormatLen(cells["counts"], m_rightWidth, "center", ' ') + "\n";
    cells["out"] = line;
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
    std::string text =
        m_str.FormatLen(innerStr.GetCFormatStr(" %s (pid: %d cpu: %s) ", title.c_str(), m_pid, m_cpuStr.c_str()),
                        m_leftWidth + m_dieWidth * m_dieCount + 2 * m_rightWidth, "center", '#') +
        "\n";
    text += TableHeadRows(m_leftWidth, m_dieWidth, {"TOTAL", "Counts"},
                          m_str.FormatLen("", m_dieWidth, "left", ' ') + "|\n");
    return text;
}

std::string PrefetchHits::GetPrintStr(std::vector<std::pair<int, int>> events, int interval)
{
    QUENDAR_LOG_ENTRY();
    (void)interval;
    if (!BeginReport("Prefetch Hit Rate Evaluation")) {
        return "";
    }
    GetPrefetchHits(events);
    std::string text = GetPrintTitlesStr("Prefetch Hit Rate Evaluation");
    for (const std::string& key : m_outKeyVec) {
        const auto& cells = m_prefetchResMap[key];
        const auto out = cells.find("out");
        if (out != cells.end()) {
            text += out->second;
            // The figures in the order of the report's lines.
            const auto& ratios = m_dieRatioMap[key];
            for (int die = 0; die < m_dieCount; ++die) {
                const std::string dieKey = "die" + std::to_string(die);
                const auto ratio = ratios.find(dieKey);
                m_figures.AddDieShare(key, die, cells.at(dieKey), ratio == ratios.end() ? "/" : ratio->second);
            }
            m_figures.Add(key, FigureColumn::Total, -1, cells.at("system"), "%");
            m_figures.Add(key, FigureColumn::Count, -1, cells.at("counts"), "count");
        }
    }
    if (m_prefetchGoodRatio != -1) {
        m_prefetchAdv = m_prefetchGoodRatio > 0.5 ? kEnableAdvice : kDisableAdvice;
    }
    return text + m_prefetchAdv;
}
