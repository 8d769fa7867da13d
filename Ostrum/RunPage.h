#ifndef OSTRUM_RUN_PAGE_H
#define OSTRUM_RUN_PAGE_H

// perf_info.html: one self-contained page per run (inline SVG, no script,
// nothing fetched), to look at a run over its periods: the run's facts, the
// counters' multiplexing shares, and a chart per report row with one line per
// die (and the total) where the report has die columns, one line for a
// top-down row. Where the text's die cells are each die's part of the TOTAL
// ratio, the row's chart shows each die's own ratio and a second chart after
// it the parts the text prints. Below the charts: the top-down lines flagged
// (children adding up to more than their parent, values outside 0-100 %) and
// the mean, minimum and maximum of every figure over the periods.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "PeriodSummary.h"
#include "RunData.h"

class RunPage {
public:
    void AddPeriod(const RunFacts& facts, const PeriodRecord& period);
    void SetSummary(const PeriodSummary& summary) { m_summary = summary; }
    // Whether BIOS changes waited for a restart when the run started: the
    // page says so under its title.
    void SetBiosChangesPending(bool pending) { m_biosChangesPending = pending; }
    std::string Render(const RunFacts& facts, bool complete) const;

private:
    struct Chart {
        std::string report;
        std::string row;
        std::string unit;
        std::vector<std::string> seriesOrder;
        std::map<std::string, std::vector<double>> values;
    };
    struct EventShare {
        std::string report;
        std::string name;
        int type = 0;
        int config = 0;
        std::string device;
        bool measured = false;
        double lowest = 1;
        unsigned long long enabled = 0;
        unsigned long long running = 0;
    };

    std::vector<Chart> m_charts;
    std::map<std::pair<std::string, std::string>, size_t> m_chartOf;
    // A top-down line's flag of one kind, over the periods it was raised in.
    struct LineFlag {
        std::string report;
        std::string row;
        std::string kind;
        std::vector<int> periods;
        std::string lastReason;
    };

    Chart& ChartOf(const std::string& report, const std::string& title, const std::string& unit);

    std::vector<EventShare> m_events;
    std::vector<LineFlag> m_flags;
    std::map<std::string, size_t> m_flagOf;
    PeriodSummary m_summary;
    std::map<std::string, size_t> m_eventOf;
    // Periods whose counters were multiplexed, with their lowest share.
    std::vector<std::pair<int, double>> m_multiplexed;
    int m_periods = 0;
    bool m_biosChangesPending = false;
};

#endif
