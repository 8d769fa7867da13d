#ifndef OSTRUM_PERIOD_SUMMARY_H
#define OSTRUM_PERIOD_SUMMARY_H

// Every figure of the periods printed, summed up over them: its arithmetic
// mean, its minimum and its maximum, from the values the reports printed.
//
// The text's "Total Average" block is something else: the reports computed
// again over running counts, each count (previous + this period) / 2 after
// every period, so the last period weighs one half. The data files give this
// summary beside it, and hold it also for a run stopped before its average.

#include <cstddef>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "ReportFigures.h"
#include "RunData.h"

struct FigureSummary {
    ReportFigure figure;      // the row, column, die, level and unit (its text is that of the last period)
    int valued = 0;           // periods in which the report printed a value ("/", nan and inf are none)
    double sum = 0;
    FigureValue min;          // known once a period had a value
    FigureValue max;

    double Mean() const { return valued == 0 ? 0 : sum / valued; }
};

struct ReportSummary {
    std::string report;
    std::string part;
    std::vector<FigureSummary> figures;  // in the order the report first printed them
};

class PeriodSummary {
public:
    void AddPeriod(const PeriodRecord& period);

    int Periods() const { return m_periods; }
    const std::vector<ReportSummary>& Reports() const { return m_reports; }

    // What the text's "Total Average" is, for the data files.
    static const char* const kAverageKind;
    static const char* const kAverageRule;

private:
    int m_periods = 0;
    std::vector<ReportSummary> m_reports;
    // (report, part) -> position in m_reports
    std::map<std::pair<std::string, std::string>, size_t> m_reportAt;
    // (report position, row, column, die) -> position in its figures
    std::map<std::tuple<size_t, std::string, int, int>, size_t> m_figureAt;
    // Per report, the position of each figure the last period gave, in its
    // order: a report prints the same figures every period, so most are
    // found there without a look in the map.
    std::vector<std::vector<size_t>> m_lastOrder;
};

#endif
