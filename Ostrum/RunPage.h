#ifndef OSTRUM_RUN_PAGE_H
#define OSTRUM_RUN_PAGE_H

// perf_info.html: one self-contained page per run (inline SVG, no script,
// nothing fetched), to look at a run over its periods: the run's facts, the
// counters' multiplexing shares, and a chart per report row with one line per
// die (and the total) where the report has die columns, one line for a
// top-down row.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "RunData.h"

class RunPage {
public:
    void AddPeriod(const RunFacts& facts, const PeriodRecord& period);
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
    std::vector<EventShare> m_events;
    std::map<std::string, size_t> m_eventOf;
    // Periods whose counters were multiplexed, with their lowest share.
    std::vector<std::pair<int, double>> m_multiplexed;
    int m_periods = 0;
};

#endif
