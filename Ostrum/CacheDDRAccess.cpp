#include "CacheDDRAccess.h"

#include <iostream>
#include <iterator>

#include "DieWalk.h"
#include "Logger.h"
#include "OstrumModel.h"
#include "ReportRegistry.h"

static Logger log;
static String innerStr;

namespace {

enum Level { L2, L3, DDR };

// (event name, true to add or false to subtract); the model's description
// gives each name its code.
using NamedTerms = std::vector<std::pair<const char*, bool>>;

// Report rows, in order: label, cells, level whose total is the denominator,
// the events it sums, and whether a blank line follows. A row exists on the
// models that count all its events.
struct AccessRow {
    const char* label;
    CacheDDRAccess::Cells CacheDDRAccess::*cells;
    Level level;
    NamedTerms terms;
    bool blankAfter;
};
const AccessRow kRows[] = {
    {"L2 Hit Local  Cluster :", &CacheDDRAccess::m_L2HitLocalMap, L2,
     {{"L2_Hit", true}, {"LoadRL2Hit_IntraCluster", false}, {"StoreRL2Hit_IntraCluster", false}}, false},
    {"L2 Hit Remote Cluster :", &CacheDDRAccess::m_L2HitRemoteClusterMap, L2,
     {{"LoadRL2Hit_IntraCluster", true}, {"StoreRL2Hit_IntraCluster", true}}, true},
    {"L3 Hit Local  Cluster :", &CacheDDRAccess::m_L3HitLocalClusterMap, L3,
     {{"LoadL3Hit_IntraCluster", true}, {"StoreL3Hit_IntraCluster", true}}, false},
    {"L3 Hit Remote Cluster :", &CacheDDRAccess::m_L3HitRemoteClusterMap, L3,
     {{"LoadL3Hit_InterCluster", true}, {"StoreL3Hit_InterCluster", true}}, false},
    {"L3 Hit Remote Chip    :", &CacheDDRAccess::m_L3HitRemoteChipMap, L3,
     {{"LoadRL3Hit_InterChip", true}, {"StoreRL3Hit_InterChip", true}}, true},
    {"DDR Access Local  Die :", &CacheDDRAccess::m_DDRHitLoaclMap, DDR,
     {{"LoadLDDR_Local_IntraChip", true}, {"StoreLDDR_Local_IntraChip", true}}, false},
    {"DDR Access Remote Die :", &CacheDDRAccess::m_DDRHitRemoteDieMap, DDR,
     {{"LoadLDDR_Remote_IntraChip", true}, {"StoreLDDR_Remote_IntraChip", true}}, false},
    {"DDR Access Remote Chip:", &CacheDDRAccess::m_DDRHitRemoteChipMap, DDR,
     {{"LoadLDDR_Remote_InterChip", true}, {"StoreLDDR_Remote_InterChip", true}}, false},
};

// The hits of each level: every event of the level.
const NamedTerms kTotals[] = {
    {{"L2_Hit", true}},
    {{"LoadL3Hit_IntraCluster", true}, {"LoadL3Hit_InterCluster", true}, {"LoadRL3Hit_InterChip", true},
     {"StoreL3Hit_IntraCluster", true}, {"StoreL3Hit_InterCluster", true}, {"StoreRL3Hit_InterChip", true}},
    {{"LoadLDDR_Local_IntraChip", true}, {"LoadLDDR_Remote_IntraChip", true}, {"LoadLDDR_Remote_InterChip", true},
     {"StoreLDDR_Local_IntraChip", true}, {"StoreLDDR_Remote_IntraChip", true},
     {"StoreLDDR_Remote_InterChip", true}},
};

// Whether the model counts every event of the terms.
bool Counts(const OstrumModel& model, const NamedTerms& terms)
{
    for (const auto& term : terms) {
        if (OstrumModels::AccessCodeOf(model, term.first) == 0) {
            return false;
        }
    }
    return true;
}

// Whether the model counts L2 hits by locality: the report has L2 rows.
bool HasL2Rows(const OstrumModel& model)
{
    for (const AccessRow& row : kRows) {
        if (row.level == L2 && !Counts(model, row.terms)) {
            return false;
        }
    }
    return true;
}

// The terms with the model's codes in place of the event names.
CacheDDRAccess::Terms CodeTerms(const OstrumModel& model, const NamedTerms& terms)
{
    CacheDDRAccess::Terms coded;
    for (const auto& term : terms) {
        coded.emplace_back(CacheDDRAccess::CodeText(OstrumModels::AccessCodeOf(model, term.first)), term.second);
    }
    return coded;
}

constexpr int kLabelWidth = 25;
constexpr int kCellWidth = 11;
constexpr int kTitleWidth = 98;

// A locality is a difference of estimated counts (L2 local is all L2 hits
// minus the remote ones); multiplexing can push it below zero, which is
// shown as no hits rather than as a wrapped-around count.
uint64_t NotBelowZero(int64_t count)
{
    return count < 0 ? 0 : static_cast<uint64_t>(count);
}

}  // namespace

CacheDDRAccess::CacheDDRAccess(int pid, std::string cpu, ParamMap params)
    : Ostrum(pid, std::move(cpu), std::move(params)), m_model(OstrumModels::Of(m_lop.GetQuendarProcessor()))
{
    SetKind(ReportRegistry::Find("access"));
    m_perfEvents = GetPerfEvents();
    m_fdMaxCount = static_cast<int>(m_cpuIntVec.size() * m_pidSet.size() * m_perfEvents.size());
}

std::string CacheDDRAccess::CodeText(int config)
{
    return innerStr.GetCFormatStr("0x%04x", static_cast<unsigned>(config));
}

void CacheDDRAccess::_GetQuendarQ60PMU()
{
    for (const ModelEvent& event : m_model.access) {
        m_eventsThisMap[event.event] = PerfEvent(m_coreEventType, event.code);
    }
}

void CacheDDRAccess::_GetQuendarQ60BPMU()
{
    // The table without L2 rows: the model's description lists fewer events,
    // filled alike.
    _GetQuendarQ60PMU();
}

PerfEventVec CacheDDRAccess::GetPerfEvents()
{
    QUENDAR_LOG_ENTRY();
    if (m_model.access.empty()) {
        // The model counts no access localities.
    } else if (HasL2Rows(m_model)) {
        _GetQuendarQ60PMU();
    } else {
        _GetQuendarQ60BPMU();
    }
    PerfEventVec events;
    for (const auto& [name, event] : m_eventsThisMap) {
        events.push_back(event);
    }
    return events;
}

void CacheDDRAccess::GetPmuCountMap()
{
    m_pmuCoreCountMap.clear();
    for (const PerfEvent& event : m_perfEvents) {
        const std::string key = CodeText(event.second);
        m_pmuCountMap[key] = m_perfCountResMap[event];
        const std::vector<uint64_t>& perCpu = m_perfCoreCountResMap[event];
        std::vector<uint64_t>& counts = m_pmuCoreCountMap[key];
        for (size_t i = 0; i < m_cpuIntVec.size(); ++i) {
            counts.push_back(i < perCpu.size() ? perCpu[i] : 0);
        }
    }
}

int64_t CacheDDRAccess::_GetCountofEvents(const Terms& terms, const std::map<std::string, uint64_t>& countMap)
{
    int64_t sum = 0;
    for (const auto& [code, add] : terms) {
        const auto it = countMap.find(code);
        const auto count = it == countMap.end() ? int64_t{0} : static_cast<int64_t>(it->second);
        sum += add ? count : -count;
    }
    return sum;
}

int64_t CacheDDRAccess::_GetCoreCountofEvents(const Terms& terms, int index,
                                              const std::map<std::string, std::vector<uint64_t>>& countMap)
{
    int64_t sum = 0;
    for (const auto& [code, add] : terms) {
        const auto it = countMap.find(code);
        const auto count = it != countMap.end() && index >= 0 && static_cast<size_t>(index) < it->second.size()
                               ? static_cast<int64_t>(it->second[static_cast<size_t>(index)])
                               : int64_t{0};
        sum += add ? count : -count;
    }
    return sum;
}

void CacheDDRAccess::_Init(Cells* result)
{
    result->clear();
    for (int die = 0; die < m_dieCount; ++die) {
        (*result)["die" + std::to_string(die)] = "/";
    }
    (*result)["system"] = "/";
    for (int cluster = 0; cluster < m_clusterCount; ++cluster) {
        (*result)["cluster" + std::to_string(cluster)] = "/";
    }
    for (int processor = 0; processor < m_processorCount; ++processor) {
        (*result)["processor" + std::to_string(processor)] = "/";
    }
}

void CacheDDRAccess::Init()
{
    m_dieRatioMap.clear();
    for (const AccessRow& row : kRows) {
        _Init(&(this->*row.cells));
    }
}

void CacheDDRAccess::_GetCacheDDRAccess(Terms terms, uint64_t total, Cells* result)
{
    QUENDAR_LOG_ENTRY();
    GetPmuCountMap();
    const uint64_t sum = NotBelowZero(_GetCountofEvents(terms, m_pmuCountMap));
    DieWalk walk(m_cpuIntVec, m_dieCount, m_corePerDie);
    if (walk.HasDies()) {
        const std::vector<int64_t> dieSums = walk.Sums([&](size_t position) {
            return _GetCoreCountofEvents(terms, static_cast<int>(position), m_pmuCoreCountMap);
        });
        for (size_t die = 0; die < dieSums.size(); ++die) {
            (*result)["die" + std::to_string(die)] = DieWalk::PercentText(
                static_cast<double>(NotBelowZero(dieSums[die])), static_cast<double>(total));
        }
    }
    (*result)["system"] = DieWalk::PercentText(static_cast<double>(sum), static_cast<double>(total));
    (*result)["counts"] = std::to_string(sum);
}

CacheDDRAccess::Cells CacheDDRAccess::_GetDieOwnRatios(const Terms& terms, const Terms& levelTerms)
{
    auto of = [this](const Terms& summed) {
        return [this, terms = &summed](size_t position) {
            return _GetCoreCountofEvents(*terms, static_cast<int>(position), m_pmuCoreCountMap);
        };
    };
    return DieWalk(m_cpuIntVec, m_dieCount, m_corePerDie).RatioCells(of(terms), of(levelTerms));
}

void CacheDDRAccess::GetQ60CacheDDRAccess(PerfEventVec events)
{
    QUENDAR_LOG_ENTRY();
    (void)events;
    Init();
    GetPmuCountMap();
    for (const AccessRow& row : kRows) {
        const uint64_t total = NotBelowZero(_GetCountofEvents(CodeTerms(m_model, kTotals[row.level]), m_pmuCountMap));
        _GetCacheDDRAccess(CodeTerms(m_model, row.terms), total, &(this->*row.cells));
        m_dieRatioMap[row.label] = _GetDieOwnRatios(CodeTerms(m_model, row.terms), CodeTerms(m_model, kTotals[row.level]));
    }
}

void CacheDDRAccess::GetQ60BCacheDDRAccess(PerfEventVec events)
{
    QUENDAR_LOG_ENTRY();
    (void)events;
    Init();
    GetPmuCountMap();
    for (const AccessRow& row : kRows) {
        if (!Counts(m_model, row.terms)) {
            continue;
        }
        const uint64_t total = NotBelowZero(_GetCountofEvents(CodeTerms(m_model, kTotals[row.level]), m_pmuCountMap));
        _GetCacheDDRAccess(CodeTerms(m_model, row.terms), total, &(this->*row.cells));
        m_dieRatioMap[row.label] = _GetDieOwnRatios(CodeTerms(m_model, row.terms), CodeTerms(m_model, kTotals[row.level]));
    }
}

std::string CacheDDRAccess::GetPrintStr(PerfEventVec events, int interval)
{
    QUENDAR_LOG_ENTRY();
    (void)interval;
    if (!BeginReport("Cache and DDR Hit Ratio")) {
        return "";
    }
    const bool l2Rows = HasL2Rows(m_model);
    if (m_model.access.empty()) {
        // The model counts no access localities: the rows stay empty.
    } else if (l2Rows) {
        GetQ60CacheDDRAccess(events);
    } else {
        GetQ60BCacheDDRAccess(events);
    }

    std::string text = m_str.FormatLen(innerStr.GetCFormatStr(" Cache and DDR Hit Ratio (pid: %d cpu: %s) ", m_pid,
                                                              m_cpuStr.c_str()),
                                       kTitleWidth, "center", '#') +
                       "\n";
    text += TableHeadRows(kLabelWidth, kCellWidth, {"TOTAL", "Hits"},
                          m_str.FormatLen("", kCellWidth, "left", ' ') + "|  \n");

    for (const AccessRow& row : kRows) {
        if (row.level == L2 && !l2Rows) {
            continue;
        }
        Cells& cells = this->*row.cells;
        Cells& ratios = m_dieRatioMap[row.label];
        text += m_str.FormatLen(row.label, kLabelWidth, "left", ' ');
        for (int die = 0; die < m_dieCount; ++die) {
            const std::string key = "die" + std::to_string(die);
            const std::string& cell = cells[key];
            const auto ratio = ratios.find(key);
            m_figures.AddDieShare(row.label, die, cell, ratio == ratios.end() ? "/" : ratio->second);
            text += m_str.FormatLen(cell, kCellWidth, "center", ' ') + "|";
        }
        m_figures.Add(row.label, FigureColumn::Total, -1, cells["system"], "%");
        m_figures.Add(row.label, FigureColumn::Count, -1, cells["counts"], "count");
        text += m_str.FormatLen(cells["system"], kCellWidth, "center", ' ') + "|  ";
        text += m_str.FormatLen(cells["counts"], kCellWidth, "left", ' ') + "\n";
        if (row.blankAfter) {
            text += "\n";
        }
    }
    return text;
}
