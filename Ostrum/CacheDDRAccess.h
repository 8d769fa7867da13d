#ifndef OSTRUM_CACHEDDRACCESS_H
#define OSTRUM_CACHEDDRACCESS_H

// Where the loads and stores served by L2, L3 and DDR found their data: the
// local or a remote cluster, the local or a remote die, or another chip. Each
// locality is shown as a share of all hits of its level, per die and for the
// counted set, with the raw count. The event codes depend on the model (its
// description under models/); the L2 rows exist on the models that count L2
// hits.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Ostrum.h"
#include "OstrumModel.h"
#include "TopDownFormula.h"

class CacheDDRAccess : public Ostrum {
public:
    // (code text such as "0x6055", true to add or false to subtract)
    using Terms = std::vector<std::pair<std::string, bool>>;
    using Cells = std::map<std::string, std::string>;

    CacheDDRAccess(int pid, std::string cpu, ParamMap params);

    PerfEventVec GetPerfEvents() override;
    std::string GetPrintStr(PerfEventVec events, int interval) override;
    ReportTable Table(int interval) override;

    void GetQ60CacheDDRAccess(PerfEventVec events);
    void GetQ60BCacheDDRAccess(PerfEventVec events);
    void _GetCacheDDRAccess(Terms terms, uint64_t total, Cells* result);
    // Each die's own share for one row: the row's hits on the die over the
    // hits of its level on the die ("die0", "die1", ... -> cell text).
    Cells _GetDieOwnRatios(const Terms& terms, const Terms& levelTerms);
    void GetPmuCountMap();
    int64_t _GetCountofEvents(const Terms& terms, const std::map<std::string, uint64_t>& countMap);
    int64_t _GetCoreCountofEvents(const Terms& terms, int index,
                                  const std::map<std::string, std::vector<uint64_t>>& countMap);
    void Init();
    void _Init(Cells* result);

    // The code text of an event: "0x" and the config in lowercase hex, at
    // least four digits.
    static std::string CodeText(int config);

    std::map<std::string, uint64_t> m_pmuCountMap;
    std::map<std::string, std::vector<uint64_t>> m_pmuCoreCountMap;
    Cells m_L2HitLocalMap;
    Cells m_L2HitRemoteClusterMap;
    Cells m_L3HitLocalClusterMap;
    Cells m_L3HitRemoteClusterMap;
    Cells m_L3HitRemoteChipMap;
    Cells m_DDRHitLoaclMap;
    Cells m_DDRHitRemoteDieMap;
    Cells m_DDRHitRemoteChipMap;
    // Beside the die cells, which are each die's part of the "system" share:
    // each die's own share, by row label, for the data files.
    std::map<std::string, Cells> m_dieRatioMap;

private:
    // Every row's cells from its share (models/common/access-rows.json);
    // with onlyCounted, only the rows the model counts every hit event of.
    void ComputeAccessShares(bool onlyCounted);
    // One row's cells: hitsAt(-1) is the hits of the counted set, hitsAt(i)
    // those of position i of the core list, as 64-bit sums.
    void _GetCacheDDRAccess(const std::function<uint64_t(int position)>& hitsAt, uint64_t total, Cells* result);
    // A sum of access events over the period's counts: of the counted set
    // (position -1) or of one position of the core list.
    uint64_t CountOfTerms(const TopDownFormula& sum, int position) const;
    void _GetQuendarQ60PMU();
    void _GetQuendarQ60BPMU();

    // The machine's model, identified once when the collector is built.
    const OstrumModel& m_model;
    // The code text of each access event name (AccessRows.h), "0x0000" for
    // one the model does not count.
    std::vector<std::string> m_accessCodes;
};

#endif
