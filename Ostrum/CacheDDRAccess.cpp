#include "CacheDDRAccess.h"

#include <iostream>
#include <iterator>

#include "AccessRows.h"
#include "DieWalk.h"
#include "FormulaRatio.h"
#include "Logger.h"
#include "OstrumModel.h"

static Logger log;
static String innerStr;

namespace {

// The report's shares, each parsed once: its hits over the hits of its level
// (models/common/access-rows.json), over the access event names every model
// description uses.
struct Share {
    const AccessRow* row;
    FormulaRatio ratio;
};

const FormulaNames& AccessNames()
{
    static const FormulaNames names(std::begin(kAccessEvents), std::end(kAccessEvents));
    return names;
}

const std::vector<Share>& Shares()
{
    static const std::vector<Share> shares = [] {
        FormulaSums sums;
        for (const AccessSum& sum : kAccessSums) {
            sums.emplace_back(sum.name, sum.formula);
        }
        std::vector<Share> made;
        for (const AccessRow& row : kAccessRows) {
            made.push_back({&row, FormulaRatio(row.share, AccessNames(), sums)});
        }
        return made;
    }();
    return shares;
}

// Where each row keeps its cells.
const std::map<std::string, CacheDDRAccess::Cells CacheDDRAccess::*> kCellsOfRow = {
    {"L2 Hit Local  Cluster :", &CacheDDRAccess::m_L2HitLocalMap},
    {"L2 Hit Remote Cluster :", &CacheDDRAccess::m_L2HitRemoteClusterMap},
    {"L3 Hit Local  Cluster :", &CacheDDRAccess::m_L3HitLocalClusterMap},
    {"L3 Hit Remote Cluster :", &CacheDDRAccess::m_L3HitRemoteClusterMap},
    {"L3 Hit Remote Chip    :", &CacheDDRAccess::m_L3HitRemoteChipMap},
    {"DDR Access Local  Die :", &CacheDDRAccess::m_DDRHitLoaclMap},
    {"DDR Access Remote Die :", &CacheDDRAccess::m_DDRHitRemoteDieMap},
    {"DDR Access Remote Chip:", &CacheDDRAccess::m_DDRHitRemoteChipMap},
};

// Whether the model counts every event the row's hits read.
bool Counts(const OstrumModel& model, const Share& share)
{
    for (size_t name : share.ratio.Hits().NamesRead()) {
        if (OstrumModels::AccessCodeOf(model, AccessNames()[name].c_str()) == 0) {
            return false;
        }
    }
    return true;
}

// Whether the model counts L2 hits by locality: the report shows the rows
// that are only shown where counted.
bool HasL2Rows(const OstrumModel& model)
{
    for (const Share& share : Shares()) {
        if (share.row->optional && !Counts(model, share)) {
            return false;
        }
    }
    return true;
}

// A term list as a sum of counts, term by term from zero as the list reads,
// over the codes it names.
TopDownFormula TermsFormula(const CacheDDRAccess::Terms& terms, FormulaNames& codes)
{
    std::vector<bool> subtract;
    for (const auto& [code, add] : terms) {
        codes.push_back(code);
        subtract.push_back(!add);
    }
    return TopDownFormula::SumOf(codes, subtract);
}

constexpr int kLabelWidth = 25;
constexpr int kCellWidth = 11;
constexpr int kTitleWidth = 98;

}  // namespace

CacheDDRAccess::CacheDDRAccess(int pid, std::string cpu, ParamMap params)
    : Ostrum(pid, std::move(cpu), std::move(params)), m_model(OstrumModels::Of(m_lop.GetQuendarProcessor()))
{
    for (const std::string& name : AccessNames()) {
        m_accessCodes.push_back(CodeText(OstrumModels::AccessCodeOf(m_model, name.c_str())));
    }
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
        m_pmuCountMap[key] = Counters().Total(event);
        const std::vector<uint64_t>& perCpu = Counters().CpuCounts(event);
        std::vector<uint64_t>& counts = m_pmuCoreCountMap[key];
        for (size_t i = 0; i < m_cpuIntVec.size(); ++i) {
            counts.push_back(i < perCpu.size() ? perCpu[i] : 0);
        }
    }
}

int64_t CacheDDRAccess::_GetCountofEvents(const Terms& terms, const std::map<std::string, uint64_t>& countMap)
{
    FormulaNames codes;
    const TopDownFormula sum = TermsFormula(terms, codes);
    return static_cast<int64_t>(sum.EvaluateWhole([&](size_t name) {
        const auto it = countMap.find(codes[name]);
        return it == countMap.end() ? uint64_t{0} : it->second;
    }));
}

int64_t CacheDDRAccess::_GetCoreCountofEvents(const Terms& terms, int index,
                                              const std::map<std::string, std::vector<uint64_t>>& countMap)
{
    FormulaNames codes;
    const TopDownFormula sum = TermsFormula(terms, codes);
    return static_cast<int64_t>(sum.EvaluateWhole([&](size_t name) {
        const auto it = countMap.find(codes[name]);
        return it != countMap.end() && index >= 0 && static_cast<size_t>(index) < it->second.size()
                   ? it->second[static_cast<size_t>(index)]
                   : uint64_t{0};
    }));
}

uint64_t CacheDDRAccess::CountOfTerms(const TopDownFormula& sum, int position) const
{
    // An access event is counted by the code the model gives it; a name the
    // model does not count reads no count.
    return sum.EvaluateWhole([&](size_t name) {
        const std::string& code = m_accessCodes[name];
        if (position < 0) {
            const auto it = m_pmuCountMap.find(code);
            return it == m_pmuCountMap.end() ? uint64_t{0} : it->second;
        }
        const auto it = m_pmuCoreCountMap.find(code);
        return it != m_pmuCoreCountMap.end() && static_cast<size_t>(position) < it->second.size()
                   ? it->second[static_cast<size_t>(position)]
                   : uint64_t{0};
    });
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
    for (const auto& [label, cells] : kCellsOfRow) {
        _Init(&(this->*cells));
    }
}

void CacheDDRAccess::_GetCacheDDRAccess(Terms terms, uint64_t total, Cells* result)
{
    GetPmuCountMap();
    _GetCacheDDRAccess(
        [&](int position) {
            return position < 0 ? static_cast<uint64_t>(_GetCountofEvents(terms, m_pmuCountMap))
                                : static_cast<uint64_t>(_GetCoreCountofEvents(terms, position, m_pmuCoreCountMap));
        },
        total, result);
}

void CacheDDRAccess::_GetCacheDDRAccess(const std::function<uint64_t(int position)>& hitsAt, uint64_t total,
                                        Cells* result)
{
    QUENDAR_LOG_ENTRY();
    // A locality is a difference of estimated counts, held at zero (its
    // 64-bit sum read as signed).
    const int64_t sum = FormulaRatio::NotBelowZero(static_cast<int64_t>(hitsAt(-1)));
    DieWalk walk(m_cpuIntVec, m_dieCount, m_corePerDie);
    if (walk.HasDies()) {
        const std::vector<int64_t> dieSums =
            walk.Sums([&](size_t position) { return static_cast<int64_t>(hitsAt(static_cast<int>(position))); });
        for (size_t die = 0; die < dieSums.size(); ++die) {
            (*result)["die" + std::to_string(die)] = DieWalk::PercentText(
                static_cast<double>(FormulaRatio::NotBelowZero(dieSums[die])), static_cast<double>(total));
        }
    }
    (*result)["system"] = DieWalk::PercentText(static_cast<double>(sum), static_cast<double>(total));
    (*result)["counts"] = std::to_string(sum);
}

void CacheDDRAccess::ComputeAccessShares(bool onlyCounted)
{
    for (const Share& share : Shares()) {
        if (onlyCounted && !Counts(m_model, share)) {
            continue;
        }
        const TopDownFormula& hits = share.ratio.Hits();
        const TopDownFormula& of = share.ratio.Of();
        const uint64_t total = static_cast<uint64_t>(FormulaRatio::NotBelowZero(static_cast<int64_t>(CountOfTerms(of, -1))));
        GetPmuCountMap();
        _GetCacheDDRAccess([&](int position) { return CountOfTerms(hits, position); }, total,
                           &(this->*kCellsOfRow.at(share.row->label)));
        auto at = [this](const TopDownFormula& sum) {
            return [this, &sum](size_t position) { return static_cast<int64_t>(CountOfTerms(sum, static_cast<int>(position))); };
        };
        m_dieRatioMap[share.row->label] = DieWalk(m_cpuIntVec, m_dieCount, m_corePerDie).RatioCells(at(hits), at(of));
    }
}

void CacheDDRAccess::GetQ60CacheDDRAccess(PerfEventVec events)
{
    QUENDAR_LOG_ENTRY();
    (void)events;
    Init();
    GetPmuCountMap();
    ComputeAccessShares(false);
}

void CacheDDRAccess::GetQ60BCacheDDRAccess(PerfEventVec events)
{
    QUENDAR_LOG_ENTRY();
    (void)events;
    Init();
    GetPmuCountMap();
    // The rows the model does not count keep their "/".
    ComputeAccessShares(true);
}

std::string CacheDDRAccess::GetPrintStr(PerfEventVec events, int interval)
{
    QUENDAR_LOG_ENTRY();
    (void)events;
    return Render(interval);
}

ReportTable CacheDDRAccess::Table(int interval)
{
    QUENDAR_LOG_ENTRY();
    (void)interval;
    if (!BeginReport("Cache and DDR Hit Ratio")) {
        return EmptyTable();
    }
    const bool l2Rows = HasL2Rows(m_model);
    if (m_model.access.empty()) {
        // The model counts no access localities: the rows stay empty.
    } else if (l2Rows) {
        GetQ60CacheDDRAccess(m_perfEvents);
    } else {
        GetQ60BCacheDDRAccess(m_perfEvents);
    }

    TableLayout layout;
    layout.labelWidth = kLabelWidth;
    layout.dieWidth = kCellWidth;
    layout.columns = {TableColumn{FigureColumn::Total, kCellWidth, "center", "", "|  "},
                      TableColumn{FigureColumn::Count, kCellWidth, "left", "", ""}};
    for (const AccessRow& row : kAccessRows) {
        if (row.optional && !l2Rows) {
            continue;
        }
        Cells& cells = this->*kCellsOfRow.at(row.label);
        Cells& ratios = m_dieRatioMap[row.label];
        for (int die = 0; die < m_dieCount; ++die) {
            const std::string key = "die" + std::to_string(die);
            const auto ratio = ratios.find(key);
            Figures().AddDieShare(row.label, die, PrintedCell(cells[key]), PrintedCell(ratio == ratios.end() ? "/" : ratio->second));
        }
        Figures().Add(row.label, FigureColumn::Total, -1, PrintedCell(cells["system"]), "%");
        Figures().Add(row.label, FigureColumn::Count, -1, PrintedCell(cells["counts"]), "count");
        if (row.blankAfter) {
            layout.blankAfter.push_back(row.label);
        }
    }
    return TableOf(TitleLine("Cache and DDR Hit Ratio", kTitleWidth) +
                       TableHeadRows(kLabelWidth, kCellWidth, {"TOTAL", "Hits"},
                                     m_str.FormatLen("", kCellWidth, "left", ' ') + "|  \n"),
                   layout);
}
