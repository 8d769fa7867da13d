/*
 * Accumulates, period by period, each figure's valued-period count, sum, minimum and maximum,
 * grouped by report and part and, within a report, by row, column and die. AddPeriod first looks
 * for a figure at the position the same index had in the previous period, and falls back to the
 * map only when that place holds another figure.
 */
#include "PeriodSummary.h"

#include <cstdint>

namespace {

// Counts keep all their 64 bits; the other figures compare as printed.
bool Below(const FigureValue& a, const FigureValue& b)
{
    // Two whole figures compare by integer; any other pair compares by number.
    return a.whole && b.whole ? a.integer < b.integer : a.number < b.number;
}

// Whether two figures stand in the same place: the same row, column and die.
bool SamePlace(const ReportFigure& a, const ReportFigure& b)
{
    return a.column == b.column && a.die == b.die && a.row == b.row;
}

}  // namespace

const char* const PeriodSummary::kAverageKind = "running";
const char* const PeriodSummary::kAverageRule =
    "the reports computed over running counts: after each period every count becomes (previous + this "
    "period's count) / 2, starting at the first period's count, so the last period weighs one half; the "
    "per-CPU counts behind the die cells of the access, cache-miss and prefetch reports are the last "
    "period's. The arithmetic mean, minimum and maximum of the periods printed are in periods_summary.";

void PeriodSummary::AddPeriod(const PeriodRecord& period)
{
    ++m_periods;
    for (const ReportRecord& report : period.reports) {
        const auto reportKey = std::make_pair(report.report, report.part);
        auto reportAt = m_reportAt.find(reportKey);
        if (reportAt == m_reportAt.end()) {
            // A report seen for the first time is appended and its position recorded.
            reportAt = m_reportAt.emplace(reportKey, m_reports.size()).first;
            m_reports.push_back(ReportSummary{report.report, report.part, {}});
        }
        ReportSummary& summary = m_reports[reportAt->second];
        m_lastOrder.resize(m_reports.size());
        std::vector<size_t>& order = m_lastOrder[reportAt->second];
        // New slots get SIZE_MAX, which fails the position test and forces a map lookup.
        order.resize(report.figures.size(), SIZE_MAX);
        for (size_t i = 0; i < report.figures.size(); ++i) {
            const ReportFigure& figure = report.figures[i];
            if (order[i] >= summary.figures.size() || !SamePlace(summary.figures[order[i]].figure, figure)) {
                const auto key =
                    std::make_tuple(reportAt->second, figure.row, static_cast<int>(figure.column), figure.die);
                auto figureAt = m_figureAt.find(key);
                if (figureAt == m_figureAt.end()) {
                    figureAt = m_figureAt.emplace(key, summary.figures.size()).first;
                    summary.figures.emplace_back();
                }
                order[i] = figureAt->second;
            }
            FigureSummary& entry = summary.figures[order[i]];
            // Every period overwrites the figure, so its text is the last one printed.
            entry.figure = figure;
            const FigureValue& value = ValueOf(figure);
            // A figure without a value still takes its place but adds nothing.
            if (!value.known) {
                continue;
            }
            // The first valued period sets both the minimum and the maximum.
            if (entry.valued == 0 || Below(value, entry.min)) {
                entry.min = value;
            }
            if (entry.valued == 0 || Below(entry.max, value)) {
                entry.max = value;
            }
            entry.sum += value.number;
            ++entry.valued;
        }
    }
}
