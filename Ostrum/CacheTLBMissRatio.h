#ifndef OSTRUM_CACHETLBMISSRATIO_H
#define OSTRUM_CACHETLBMISSRATIO_H

// Miss ratios of the nine caches and TLBs of the cores (L1I, L1D, L2I, L2D,
// L3 caches; L1I, L1D, L2I, L2D TLBs), for the measured CPUs (TOTAL) and as
// each die's part of that ratio. Counted with the same raw core events on
// every model; the rows, each a miss and a reference event, are
// models/common/miss-ratios.json.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Ostrum.h"
#include "TopDownFormula.h"

class CacheTLBMissRatio : public Ostrum {
public:
    CacheTLBMissRatio(int pid, std::string cpu, ParamMap params);

    PerfEventVec GetPerfEvents() override;
    // Every event by name and raw code, in table order (for the data files).
    static std::vector<std::pair<std::string, int>> EventNames();
    std::map<PerfEvent, std::string> NamedEvents() override;
    std::string GetPrintStr(PerfEventVec events, int interval) override;
    ReportTable Table(int interval) override;

    void init();
    void GetCacheTLBMissRatio(std::vector<std::pair<int, int>> events);
    void _GetCacheTLBMissRatio(std::pair<int, int> miss, std::pair<int, int> ref,
                               std::map<std::string, std::string>* out);
    // Each die's own miss ratio for one row: "die0", "die1", ... -> cell text.
    std::map<std::string, std::string> _GetDieOwnRatios(std::pair<int, int> miss, std::pair<int, int> ref);

    // Cells of each row: "system" (TOTAL) and "die0", "die1", ...
    std::map<std::string, std::string> m_L1IcacheMissMap;
    std::map<std::string, std::string> m_L1DcacheMissMap;
    std::map<std::string, std::string> m_L2IcacheMissMap;
    std::map<std::string, std::string> m_L2DcacheMissMap;
    std::map<std::string, std::string> m_L3cacheMissMap;
    std::map<std::string, std::string> m_L1ITLBMissMap;
    std::map<std::string, std::string> m_L1DTLBMissMap;
    std::map<std::string, std::string> m_L2ITLBMissMap;
    std::map<std::string, std::string> m_L2DTLBMissMap;
    // Beside the die cells, which are each die's part of the TOTAL ratio:
    // each die's own ratio, by row label, for the data files.
    std::map<std::string, std::map<std::string, std::string>> m_dieRatioMap;

private:
    // The report of the rows the events give, in pairs (misses, references).
    ReportTable MissRatioTable(PerfEventVec events);
    // A side of a row's share (models/common/miss-ratios.json) by position
    // of the core list, over the per-CPU counts of its two events.
    std::function<int64_t(size_t)> PerCpuOf(const TopDownFormula& side, std::pair<int, int> miss,
                                           std::pair<int, int> ref);
};

#endif
