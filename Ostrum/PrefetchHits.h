#ifndef OSTRUM_PREFETCHHITS_H
#define OSTRUM_PREFETCHHITS_H

// How well the cores' data prefetchers (the SMS and MOP engines) serve the
// workload: the share of prefetch requests that covered L1D misses, and the
// share of all prefetches that turned out useful, per die, for the counted
// set and as raw counts; plus advice whether prefetching looks worth keeping
// on, or a warning when it seems to be switched off. Counted on Q60 only.
// The lines are models/common/prefetch-rates.json, computed by the share
// engine (ShareReport).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Ostrum.h"
#include "ShareReport.h"

class PrefetchHits : public Ostrum {
public:
    PrefetchHits(int pid, std::string cpu, ParamMap params);

    PerfEventVec GetPerfEvents() override;
    std::map<PerfEvent, std::string> NamedEvents() override;
    std::vector<FormulaEvents> Formulas() override;
    std::string GetPrintStr(std::vector<std::pair<int, int>> events, int interval) override;
    ReportTable Table(int interval) override;

    void GetPmuCountMap();
    uint64_t GetEventCountSum(std::vector<std::string> names);
    // The texts of one line ("die0", ..., "system", "counts"), or none when
    // prefetching looks switched off or the report has no such line.
    std::map<std::string, std::string> GetSubSection(std::string desc);
    // The texts of the share of the names' counts over `denominator`.
    std::map<std::string, std::string> _GetSubSection(std::string title, std::vector<std::string> names,
                                                      uint64_t denominator);
    // Every line of the report from the period's counts, into m_prefetchResMap.
    void GetPrefetchHits(std::vector<std::pair<int, int>> events);
    std::string GetPrintTitlesStr(std::string title);

    std::map<std::string, uint64_t> m_pmuCountMap;
    std::map<std::string, std::vector<uint64_t>> m_pmuCoreCountMap;
    std::map<std::string, std::map<std::string, std::string>> m_prefetchResMap;
    std::map<std::string, std::pair<int, int>> m_PrefechEventsMap;
    int m_dieWidth = 11;
    int m_leftWidth = 25;
    int m_rightWidth = 11;
    std::vector<std::string> m_outKeyVec;
    // Advice printed after the table; it and the ratio it is based on carry
    // over from one period to the next.
    std::string m_prefetchAdv;
    double m_prefetchGoodRatio = -1;

private:
    // One line as computed, or none (see GetSubSection); the line of both
    // engines' good prefetches sets the ratio the advice follows.
    std::optional<ShareCells> Line(const std::string& desc);
    // The sum of the names' counts: of the counted set (position -1) or of
    // one position of the core list.
    uint64_t CountOfNames(const TopDownFormula& sum, const FormulaNames& names, int position);
    void NoteGoodRatio(const std::string& title, double quotient);
    // False when prefetching looks switched off: no good or no bad prefetch
    // was counted over the counted set.
    bool PrefetchingOn();
    // The period's counts of the report's names.
    ShareCounts PrefetchCounts() const;

    // The lines as last computed, by output key.
    std::map<std::string, ShareCells> m_lines;
};

#endif
