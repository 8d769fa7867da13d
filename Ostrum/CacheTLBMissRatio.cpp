/*
 * Computes cache and TLB miss ratios, for the measured CPUs as a whole and per die, from pairs of
 * core events: a miss event and its reference event. The constructor lists each pair and holds
 * each miss count at its reference. Each report resets the per-row text maps in init, computes
 * every row through one share report built on first use, then writes each row's texts into the
 * member map that kCellsOfRow gives for the row's label. Formulas and NamedEvents give the data
 * files the same event codes.
 */
#include "CacheTLBMissRatio.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "DieWalk.h"
#include "Logger.h"
#include "MissRatios.h"
#include "ShareRows.h"

static Logger log;
static String innerStr;

namespace {

// These widths serve both the report's style and the table head in MissRatioTable, so the cells
// line up under their headings.
constexpr int kLabelWidth = 18;
constexpr int kCellWidth = 15;
constexpr int kTitleWidth = 98;

const ShareReport& MissRatioReport()
{
    // A function-local static: it is built on the first call and every collector shares it
    // afterwards.
    static const ShareReport report(
        ShareRows::MissRatios(),
        ShareStyle{"", true, kLabelWidth, kCellWidth, {TableColumn{FigureColumn::Total, kCellWidth, "center", "", ""}}});
    return report;
}

// The map that shows each row's texts, by the row's label; a row without a
// map of its own is shown in the report and the data files all the same.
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

}  // namespace

CacheTLBMissRatio::CacheTLBMissRatio(int pid, std::string cpu, ParamMap params)
    : Ostrum(pid, std::move(cpu), std::move(params))
{
    // GetPerfEvents pushes each row's miss and then its reference, so each even k is a miss and k
    // + 1 is its reference.
    m_perfEvents = GetPerfEvents();
    // A ratio above 100 % is never shown, nor a miss count above its
    // references in the data files.
    for (size_t k = 0; k + 1 < m_perfEvents.size(); k += 2) {
        BoundCount(m_perfEvents[k], m_perfEvents[k + 1]);
    }
    // This is the product of CPUs, processes and events: 4 CPUs, 1 process and 18 events give 72.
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
        // emplace keeps an existing entry, so a name the base class already gives an event is not
        // replaced.
        names.emplace(PerfEvent(m_coreEventType, code), name);
    }
    return names;
}

std::vector<FormulaEvents> CacheTLBMissRatio::Formulas()
{
    const std::vector<int>& codes = ShareRows::MissRatioCodes();
    return MissRatioReport().Formulas([&](size_t name) -> std::optional<PerfEvent> {
        return PerfEvent(m_coreEventType, codes[name]);
    });
}

void CacheTLBMissRatio::init()
{
    // The keys are the machine's dies: made once, set back every period.
    if (m_blankCells.empty()) {
        m_blankCells["system"] = "/";
        for (int die = 0; die < m_dieCount; ++die) {
            m_blankCells["die" + std::to_string(die)] = "/";
        }
    }
    for (const auto& [label, member] : kCellsOfRow) {
        ShareCells::Blank(this->*member, m_blankCells);
    }
}

void CacheTLBMissRatio::GetCacheTLBMissRatio(std::vector<std::pair<int, int>> events)
{
    QUENDAR_LOG_ENTRY();
    init();
    std::vector<std::optional<PerfEvent>> counted;
    // An event code that is missing from `events` becomes nullopt, so its row counts 0 instead of
    // reading a counter that never ran.
    for (int code : ShareRows::MissRatioCodes()) {
        const PerfEvent event(m_coreEventType, code);
        const bool listed = std::find(events.begin(), events.end(), event) != events.end();
        counted.push_back(listed ? std::optional<PerfEvent>(event) : std::nullopt);
    }
    m_rows = MissRatioReport().Compute(ShareCounts::Of(Counters(), counted), Dies());
    for (const ShareCells& row : m_rows) {
        // A row whose label has no member map is still kept in m_rows, so it still appears in the
        // table.
        const auto member = kCellsOfRow.find(row.key);
        if (member != kCellsOfRow.end()) {
            row.WriteTexts(this->*member->second, false);
        }
    }
}

void CacheTLBMissRatio::_GetCacheTLBMissRatio(std::pair<int, int> miss, std::pair<int, int> ref,
                                              std::map<std::string, std::string>* out)
{
    QUENDAR_LOG_ENTRY();
    const std::vector<uint64_t>& misses = Counters().CpuCounts(miss);
    // A negative position reads the count over the whole CPU set. A position past the per-CPU
    // vector reads 0.
    const auto missesAt = [&](int position) {
        if (position < 0) {
            return static_cast<int64_t>(Count(miss));
        }
        const size_t at = static_cast<size_t>(position);
        return at < misses.size() ? static_cast<int64_t>(misses[at]) : int64_t{0};
    };
    const ShareCells cells = ShareReport::Cells(missesAt, static_cast<int64_t>(Count(ref)), Dies(), true);
    cells.WriteTexts(*out, false);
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
    // When BeginReport fails, the table is empty and the rows and maps keep their previous values.
    if (!BeginReport("Cache and TLB Miss Ratio")) {
        return EmptyTable();
    }
    GetCacheTLBMissRatio(events);
    // The layout is built from m_rows as just computed, so GetCacheTLBMissRatio must run first.
    const TableLayout layout = MissRatioReport().Record(m_rows, Figures());
    return TableOf(TitleLine("Cache and TLB Miss Ratio", kTitleWidth) +
                       TableHeadRows(kLabelWidth, kCellWidth, {"TOTAL"}, "\n"),
                   layout);
}
