#include "PeriodSummary.h"

namespace {

// Counts keep all their 64 bits; the other figures compare as printed.
bool Below(const FigureValue& a, const FigureValue& b)
{
    return a.whole && b.whole ? a.integer < b.integer : a.number < b.number;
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
            reportAt = m_reportAt.emplace(reportKey, m_reports.size()).first;
            m_reports.push_back(ReportSummary{report.report, report.part, {}});
        }
        ReportSummary& summary = m_reports[reportAt->second];
        for (const ReportFigure& figure : report.figures) {
            const auto key =
                std::make_tuple(reportAt->second, figure.row, static_cast<int>(figure.column), figure.die);
            auto figureAt = m_figureAt.find(key);
            if (figureAt == m_figureAt.end()) {
                figureAt = m_figureAt.emplace(key, summary.figures.size()).first;
                summary.figures.emplace_back();
            }
            FigureSummary& entry = summary.figures[figureAt->second];
            entry.figure = figure;
            const FigureValue value = ValueOf(figure);
            if (!value.known) {
                continue;
            }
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
