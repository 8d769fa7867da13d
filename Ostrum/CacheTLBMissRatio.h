#ifndef OSTRUM_CACHETLBMISSRATIO_H
#define OSTRUM_CACHETLBMISSRATIO_H

// Miss ratios of the nine caches and TLBs of the cores (L1I, L1D, L2I, L2D,
// L3 caches; L1I, L1D, L2I, L2D TLBs), for the measured CPUs (TOTAL) and as
// each die's part of that ratio. Counted with the same raw core events on
// every model; the rows, each a miss and a reference event, are
// models/common/miss-ratios.json, computed by the share engine
// (ShareReport) with the misses held at their references.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Ostrum.h"
#include "ShareReport.h"

class CacheTLBMissRatio : public Ostrum {
public:
    CacheTLBMissRatio(int pid, std::string cpu, ParamMap params);

    PerfEventVec GetPerfEvents() override;
    // Every event by name and raw code, in table order (for the data files).
    static std::vector<std::pair<std::string, int>> EventNames();
    std::map<PerfEvent, std::string> NamedEvents() override;
    std::vector<FormulaEvents> Formulas() override;
    std::string GetPrintStr(PerfEventVec events, int interval) override;
    ReportTable Table(int interval) override;

    // Every cell of the maps below back to "/".
    void init();
    // Every row of the report from the counts of `events` (a row's event
    // that is not among them counts 0); the maps below show their texts.
    void GetCacheTLBMissRatio(std::vector<std::pair<int, int>> events);
    // One share of misses over references into `out`: "system" and the die
    // cells, the misses held at the references in "system".
    void _GetCacheTLBMissRatio(std::pair<int, int> miss, std::pair<int, int> ref,
                               std::map<std::string, std::string>* out);

    // The texts of each row's cells: "system" (TOTAL) and "die0", "die1", ...
    std::map<std::string, std::string> m_L1IcacheMissMap;
    std::map<std::string, std::string> m_L1DcacheMissMap;
    std::map<std::string, std::string> m_L2IcacheMissMap;
    std::map<std::string, std::string> m_L2DcacheMissMap;
    std::map<std::string, std::string> m_L3cacheMissMap;
    std::map<std::string, std::string> m_L1ITLBMissMap;
    std::map<std::string, std::string> m_L1DTLBMissMap;
    std::map<std::string, std::string> m_L2ITLBMissMap;
    std::map<std::string, std::string> m_L2DTLBMissMap;

private:
    // The report of the rows the events count.
    ReportTable MissRatioTable(PerfEventVec events);

    // The rows as last computed, in report order: what the table shows.
    std::vector<ShareCells> m_rows;
    // Every cell "/": the maps above before a period.
    std::map<std::string, std::string> m_blankCells;
};

#endif
