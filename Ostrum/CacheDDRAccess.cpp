/*
 * Builds the Cache and DDR hit ratio report. The constructor takes the processor's model and
 * collects its access events. Each period, `Table` blanks every cell map, computes the
 * access-locality rows from the counters through the shared `ShareReport`, and copies each row's
 * texts into the member map that `kCellsOfRow` names for its label. `Init` must run before
 * `ComputeRows`, so cells the model does not count keep "/". The per-term sums read the code-keyed
 * count maps that `GetPmuCountMap` fills.
 */
#include "CacheDDRAccess.h"

#include "DieWalk.h"
#include "FormulaRatio.h"
#include "Logger.h"
#include "ShareRows.h"

static Logger log;
static String innerStr;

namespace {

constexpr int kLabelWidth = 25;
constexpr int kCellWidth = 11;
constexpr int kTitleWidth = 98;

// Built once, on the first call. It has two columns: TOTAL, centred and followed by "|  ", then
// the count, left-aligned.
const ShareReport& AccessReport()
{
    static const ShareReport report(ShareRows::AccessLocality(),
                                    ShareStyle{"", false, kLabelWidth, kCellWidth,
                                               {TableColumn{FigureColumn::Total, kCellWidth, "center", "", "|  "},
                                                TableColumn{FigureColumn::Count, kCellWidth, "left", "", ""}}});
    return report;
}

// The map that shows each row's texts, by the row's label; a row without a
// map of its own is shown in the report and the data files all the same.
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

// A term list as a sum of counts, term by term from zero as the list reads,
// over the codes it names.
TopDownFormula TermsFormula(const CacheDDRAccess::Terms& terms, FormulaNames& codes)
{
    // `subtract` runs parallel to `codes`: entry k is true when term k is taken away. `codes` is
    // appended to, so the formula's indices are positions in it only when the caller passes it
    // empty. For terms {{"0x0001", true}, {"0x0002", false}} the sum is 0x0001's count minus
    // 0x0002's.
    std::vector<bool> subtract;
    for (const auto& [code, add] : terms) {
        codes.push_back(code);
        subtract.push_back(!add);
    }
    return TopDownFormula::SumOf(codes, subtract);
}

}  // namespace

CacheDDRAccess::CacheDDRAccess(int pid, std::string cpu, ParamMap params)
    : Ostrum(pid, std::move(cpu), std::move(params)), m_model(OstrumModels::Of(m_lop.GetQuendarProcessor()))
{
    // `m_model` is set in the initializer list, so the events can be taken from it here. The
    // descriptor bound is CPUs × processes × events: 4 CPUs, 1 process and 3 events give 12.
    m_perfEvents = GetPerfEvents();
    m_fdMaxCount = static_cast<int>(m_cpuIntVec.size() * m_pidSet.size() * m_perfEvents.size());
}

std::string CacheDDRAccess::CodeText(int config)
{
    // Gives at least four lowercase hex digits: config 26 becomes "0x001a". These texts are the
    // keys of both count maps.
    return innerStr.GetCFormatStr("0x%04x", static_cast<unsigned>(config));
}

void CacheDDRAccess::_GetQuendarQ60PMU()
{
    // One entry per model access event, keyed by the event's name, so a repeated name keeps the
    // last code.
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

const std::vector<std::optional<PerfEvent>>& CacheDDRAccess::AccessEvents() const
{
    // The model and its codes are fixed for the run: the events are looked
    // up by name once.
    if (!m_accessEventsMade || m_accessEventsType != m_coreEventType) {
        m_accessEvents.clear();
        for (const std::string& name : AccessReport().Names()) {
            const int code = OstrumModels::AccessCodeOf(m_model, name);
            m_accessEvents.push_back(code == 0 ? std::nullopt
                                               : std::optional<PerfEvent>(PerfEvent(m_coreEventType, code)));
        }
        m_accessEventsType = m_coreEventType;
        m_accessEventsMade = true;
    }
    return m_accessEvents;
}

ShareCounts CacheDDRAccess::AccessCounts() const
{
    return ShareCounts::Of(Counters(), AccessEvents());
}

std::vector<FormulaEvents> CacheDDRAccess::Formulas()
{
    const FormulaNames& names = AccessReport().Names();
    // Unlike `AccessEvents`, this looks each code up again on every call.
    return AccessReport().Formulas([&](size_t name) -> std::optional<PerfEvent> {
        const int code = OstrumModels::AccessCodeOf(m_model, names[name]);
        return code == 0 ? std::nullopt : std::optional<PerfEvent>(PerfEvent(m_coreEventType, code));
    });
}

bool CacheDDRAccess::CountsEveryRow() const
{
    // Whether a row is shown depends on which names the model counts alone.
    ShareCounts counts;
    // Only `isCounted` is filled, so a row's visibility depends on which names have events, not on
    // any count. The first hidden row makes the answer false.
    for (const std::optional<PerfEvent>& event : AccessEvents()) {
        counts.isCounted.push_back(event.has_value());
    }
    for (const ShareReport::Row& row : AccessReport().Rows()) {
        if (!AccessReport().Shown(row, counts)) {
            return false;
        }
    }
    return true;
}

PerfEventVec CacheDDRAccess::GetPerfEvents()
{
    QUENDAR_LOG_ENTRY();
    // With no access events in the model, `m_eventsThisMap` stays unfilled and no events are
    // returned.
    if (m_model.access.empty()) {
        // The model counts no access localities.
    } else if (CountsEveryRow()) {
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
    // Only the per-CPU map is cleared. Totals are overwritten key by key. Each per-CPU list is
    // padded with 0 up to the number of CPUs.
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
        // A missing code or an index outside that code's list counts 0.
        return it != countMap.end() && index >= 0 && static_cast<size_t>(index) < it->second.size()
                   ? it->second[static_cast<size_t>(index)]
                   : uint64_t{0};
    }));
}

void CacheDDRAccess::_Init(Cells* result)
{
    // The keys are the machine's dies, clusters and processors: made once,
    // set back every period.
    if (m_blankCells.empty()) {
        // The blank keys are die0…, system, cluster… and processor…: with 2 dies and 4 clusters
        // that gives die0, die1, system and cluster0 to cluster3, plus the processors. They are
        // built once, and each call resets `result` from them.
        for (int die = 0; die < m_dieCount; ++die) {
            m_blankCells["die" + std::to_string(die)] = "/";
        }
        m_blankCells["system"] = "/";
        for (int cluster = 0; cluster < m_clusterCount; ++cluster) {
            m_blankCells["cluster" + std::to_string(cluster)] = "/";
        }
        for (int processor = 0; processor < m_processorCount; ++processor) {
            m_blankCells["processor" + std::to_string(processor)] = "/";
        }
    }
    ShareCells::Blank(*result, m_blankCells);
}

void CacheDDRAccess::Init()
{
    // `m_rows` is emptied so a period in which the model counts nothing records no rows.
    m_rows.clear();
    for (const auto& [label, cells] : kCellsOfRow) {
        _Init(&(this->*cells));
    }
}

void CacheDDRAccess::_GetCacheDDRAccess(Terms terms, uint64_t total, Cells* result)
{
    QUENDAR_LOG_ENTRY();
    GetPmuCountMap();
    // A negative position means the whole system, read from the totals; any other position is a
    // CPU index into the per-CPU counts. The total is held at zero or above before the ratios are
    // taken.
    const auto hitsAt = [&](int position) {
        return position < 0 ? _GetCountofEvents(terms, m_pmuCountMap)
                            : _GetCoreCountofEvents(terms, position, m_pmuCoreCountMap);
    };
    const ShareCells cells =
        ShareReport::Cells(hitsAt, FormulaRatio::NotBelowZero(static_cast<int64_t>(total)), Dies(), false);
    cells.WriteTexts(*result, true);
}

void CacheDDRAccess::ComputeRows()
{
    // A row whose label has no map in `kCellsOfRow` stays in `m_rows`, so the report and the data
    // files still show it.
    m_rows = AccessReport().Compute(AccessCounts(), Dies());
    for (const ShareCells& row : m_rows) {
        const auto member = kCellsOfRow.find(row.key);
        if (member != kCellsOfRow.end()) {
            row.WriteTexts(this->*member->second, true);
        }
    }
}

void CacheDDRAccess::GetQ60CacheDDRAccess(PerfEventVec events)
{
    QUENDAR_LOG_ENTRY();
    (void)events;
    Init();
    ComputeRows();
}

void CacheDDRAccess::GetQ60BCacheDDRAccess(PerfEventVec events)
{
    QUENDAR_LOG_ENTRY();
    (void)events;
    Init();
    // The rows the model does not count are not shown and keep their "/".
    ComputeRows();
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
    // When `BeginReport` refuses, the table comes back empty and nothing is computed.
    if (!BeginReport("Cache and DDR Hit Ratio")) {
        return EmptyTable();
    }
    // These branches match those of `GetPerfEvents`, so the rows computed follow the events
    // collected.
    if (m_model.access.empty()) {
        // The model counts no access localities: no rows.
        Init();
    } else if (CountsEveryRow()) {
        GetQ60CacheDDRAccess(m_perfEvents);
    } else {
        GetQ60BCacheDDRAccess(m_perfEvents);
    }
    // The layout is recorded from this period's rows. The head has a 25-wide label, 11-wide TOTAL
    // and Hits cells and a 98-wide title.
    const TableLayout layout = AccessReport().Record(m_rows, Figures());
    return TableOf(TitleLine("Cache and DDR Hit Ratio", kTitleWidth) +
                       TableHeadRows(kLabelWidth, kCellWidth, {"TOTAL", "Hits"},
                                     m_str.FormatLen("", kCellWidth, "left", ' ') + "|  \n"),
                   layout);
}
