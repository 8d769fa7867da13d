/*
 * Reports how well hardware prefetching works, as a table of hit-rate rows, each with a total and
 * a count column, built from the prefetch events that the processor model lists. The constructor
 * fills the event map from the model and adds one empty result entry per report row. Table reads
 * the period's counts into m_pmuCountMap and m_pmuCoreCountMap, then decides from the Good and Bad
 * sums whether prefetching is on. It computes every row once into m_lines and prints the rows in
 * report order. The row whose title CheckSub matches with "Total Good" leaves its quotient in
 * m_prefetchGoodRatio, which chooses the closing advice.
 */
#include "PrefetchHits.h"

#include <algorithm>

#include "DieWalk.h"
#include "Logger.h"
#include "OstrumModel.h"
#include "ShareRows.h"

static Logger log;
static String innerStr;

namespace {

// These widths are also copied into m_leftWidth, m_dieWidth and m_rightWidth. With two dies the
// title line spans 25 + 2 × 11 + 2 × 11 = 69 columns.
constexpr int kLabelWidth = 25;
constexpr int kCellWidth = 11;

const ShareReport& PrefetchReport()
{
    // A function-local static, built on the first call and shared by every PrefetchHits. Rows,
    // names and formulas all come from it.
    static const ShareReport report(ShareRows::PrefetchRates(),
                                    ShareStyle{" :", false, kLabelWidth, kCellWidth,
                                               {TableColumn{FigureColumn::Total, kCellWidth, "center", "", "|"},
                                                TableColumn{FigureColumn::Count, kCellWidth, "center", "", ""}}});
    return report;
}

// The counts that tell whether prefetching is on at all: the good and the
// bad prefetches.
const TopDownFormula& NamedSum(const char* name)
{
    // Both formulas are built only on the first call. Any name other than "Good" returns the Bad
    // sum.
    const ShareTable& rates = ShareRows::PrefetchRates();
    static const TopDownFormula good("{Good}", rates.names, FormulaArithmetic::Whole, rates.sums);
    static const TopDownFormula bad("{Bad}", rates.names, FormulaArithmetic::Whole, rates.sums);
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
    for (const ShareReport::Row& row : PrefetchReport().Rows()) {
        m_outKeyVec.push_back(row.label);
        // operator[] inserts an empty entry for each row, so GetPrefetchHits visits every row key.
        // m_outKeyVec keeps the report's row order for printing.
        m_prefetchResMap[row.label];
    }
    // The events and their codes are the model's (models/*.json).
    for (const ModelEvent& event : OstrumModels::Of(m_lop.GetQuendarProcessor()).prefetch) {
        // The map is keyed by event name, so a name the model lists twice keeps its last code.
        m_PrefechEventsMap[event.event] = {m_coreEventType, event.code};
    }
    m_dieWidth = kCellWidth;
    m_leftWidth = kLabelWidth;
    m_rightWidth = kCellWidth;
    // GetPerfEvents reads m_PrefechEventsMap, so it must run after the model loop, and
    // m_fdMaxCount needs m_perfEvents.
    m_perfEvents = GetPerfEvents();
    // One descriptor per cpu, pid and event: 4 cpus, 1 pid and 3 events allow 12.
    m_fdMaxCount = static_cast<int>(m_cpuIntVec.size() * m_pidSet.size() * m_perfEvents.size());
    // -1 marks that no Total Good quotient has been seen yet. Table chooses advice only once this
    // value has changed.
    m_prefetchGoodRatio = -1;
}

std::map<PerfEvent, std::string> PrefetchHits::NamedEvents()
{
    std::map<PerfEvent, std::string> names = Ostrum::NamedEvents();
    for (const auto& [name, event] : m_PrefechEventsMap) {
        // emplace keeps any name the base class already gives the same event.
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
    // Only the per-CPU map is cleared; the totals are overwritten name by name.
    m_pmuCoreCountMap.clear();
    for (const auto& [name, event] : m_PrefechEventsMap) {
        m_pmuCountMap[name] = Counters().Total(event);
        m_pmuCoreCountMap[name] = Counters().CpuCounts(event);
    }
}

uint64_t PrefetchHits::CountOfNames(const TopDownFormula& sum, const FormulaNames& names, int position)
{
    // A negative position asks for the whole-period total. Any other position indexes each name's
    // per-CPU counts, and a position past their end counts 0.
    return sum.EvaluateWhole([&](size_t name) -> uint64_t {
        if (position < 0) {
            // An event the period has no count of counts 0 (and is recorded so).
            return m_pmuCountMap[names[name]];
        }
        // operator[] adds an empty list for a name without counts, which then yields 0.
        const std::vector<uint64_t>& perCpu = m_pmuCoreCountMap[names[name]];
        return static_cast<size_t>(position) < perCpu.size() ? perCpu[static_cast<size_t>(position)] : 0;
    });
}

std::vector<FormulaEvents> PrefetchHits::Formulas()
{
    const FormulaNames& names = PrefetchReport().Names();
    // Names the model has no event for map to nullopt.
    return PrefetchReport().Formulas([&](size_t name) -> std::optional<PerfEvent> {
        const auto event = m_PrefechEventsMap.find(names[name]);
        return event == m_PrefechEventsMap.end() ? std::nullopt : std::optional<PerfEvent>(event->second);
    });
}

uint64_t PrefetchHits::GetEventCountSum(std::vector<std::string> names)
{
    return CountOfNames(TopDownFormula::SumOf(names), names, -1);
}

void PrefetchHits::NoteGoodRatio(const std::string& title, double quotient)
{
    // Only a title that CheckSub matches with "Total Good" records its quotient.
    if (m_str.CheckSub(title, std::string("Total Good"))) {
        m_prefetchGoodRatio = quotient;
    }
}

bool PrefetchHits::PrefetchingOn()
{
    const FormulaNames& names = PrefetchReport().Names();
    // This reads m_pmuCountMap, so GetPmuCountMap must have run for the period. A zero Good total
    // or a zero Bad total counts as prefetching off.
    return CountOfNames(NamedSum("Good"), names, -1) != 0 && CountOfNames(NamedSum("Bad"), names, -1) != 0;
}

ShareCounts PrefetchHits::PrefetchCounts() const
{
    // One entry per report name, in Names() order, with nullopt where the model lacks the event,
    // so positions line up with the report's names.
    std::vector<std::optional<PerfEvent>> events;
    for (const std::string& name : PrefetchReport().Names()) {
        const auto event = m_PrefechEventsMap.find(name);
        events.push_back(event == m_PrefechEventsMap.end() ? std::nullopt : std::optional<PerfEvent>(event->second));
    }
    return ShareCounts::Of(Counters(), events);
}

std::optional<ShareCells> PrefetchHits::Line(const std::string& desc)
{
    if (!PrefetchingOn()) {
        // When prefetching is off, the warning replaces any advice and no line is made.
        m_prefetchAdv = kDisabledWarning;
        return std::nullopt;
    }
    for (const ShareReport::Row& row : PrefetchReport().Rows()) {
        if (row.label != desc) {
            continue;
        }
        // Compute runs for the matching row only.
        ShareCells line = PrefetchReport().Compute(row, PrefetchCounts(), Dies());
        NoteGoodRatio(line.label, line.quotient);
        return line;
    }
    // A key the report has no line for shows nothing.
    return std::nullopt;
}

std::map<std::string, std::string> PrefetchHits::GetSubSection(std::string desc)
{
    const std::optional<ShareCells> line = Line(desc);
    return line ? line->Texts(true) : std::map<std::string, std::string>();
}

std::map<std::string, std::string> PrefetchHits::_GetSubSection(std::string title, std::vector<std::string> names,
                                                               uint64_t denominator)
{
    const TopDownFormula hits = TopDownFormula::SumOf(names);
    // hits sums the named counts. Cells asks for that sum position by position and receives the
    // caller's denominator as given.
    const ShareCells cells = ShareReport::Cells(
        [&](int position) { return static_cast<int64_t>(CountOfNames(hits, names, position)); },
        static_cast<int64_t>(denominator), Dies(), false);
    NoteGoodRatio(title, cells.quotient);
    return cells.Texts(true);
}

void PrefetchHits::GetPrefetchHits(std::vector<std::pair<int, int>> events)
{
    QUENDAR_LOG_ENTRY();
    (void)events;
    // Counts must be read before PrefetchingOn, which looks only at the totals just stored.
    GetPmuCountMap();
    m_lines.clear();
    // Each line as Line gives it, with the counts read and the lines computed
    // once for the period.
    const bool on = PrefetchingOn();
    std::vector<ShareCells> computed;
    if (on) {
        // All rows are computed in one call, then matched by key to the entries of
        // m_prefetchResMap.
        computed = PrefetchReport().Compute(PrefetchCounts(), Dies());
    }
    for (auto& [key, cells] : m_prefetchResMap) {
        if (!on) {
            m_prefetchAdv = kDisabledWarning;
            cells.clear();
            continue;
        }
        const auto line = std::find_if(computed.begin(), computed.end(),
                                       [&key = key](const ShareCells& row) { return row.key == key; });
        if (line == computed.end()) {
            // A key the report has no line for shows nothing.
            cells.clear();
            continue;
        }
        NoteGoodRatio(line->label, line->quotient);
        // The texts are taken before the cells are moved into m_lines.
        cells = line->Texts(true);
        m_lines.emplace(key, std::move(*line));
    }
}

std::string PrefetchHits::GetPrintTitlesStr(std::string title)
{
    // The width covers the label column, one cell per die, and the two right columns TOTAL and
    // Counts.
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
    // When BeginReport refuses, the result is an empty table and no counts are read.
    if (!BeginReport("Prefetch Hit Rate Evaluation")) {
        return EmptyTable();
    }
    GetPrefetchHits(m_perfEvents);
    const std::string head = GetPrintTitlesStr("Prefetch Hit Rate Evaluation");
    std::vector<ShareCells> lines;
    // Rows print in m_outKeyVec order. With prefetching off m_lines is empty, so only the warning
    // remains.
    for (const std::string& key : m_outKeyVec) {
        const auto line = m_lines.find(key);
        if (line != m_lines.end()) {
            lines.push_back(line->second);  // a key without a line (or prefetching off) prints nothing
        }
    }
    if (m_prefetchGoodRatio != -1) {
        // A good share above one half advises enabling: 0.7 gives the enable advice, while 0.5 or
        // 0.3 gives the disable advice. While the ratio is still -1, the earlier warning or advice
        // stays.
        m_prefetchAdv = m_prefetchGoodRatio > 0.5 ? kEnableAdvice : kDisableAdvice;
    }
    return TableOf(head, PrefetchReport().Record(lines, Figures()), m_prefetchAdv);
}
