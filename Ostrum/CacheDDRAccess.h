#ifndef OSTRUM_CACHEDDRACCESS_H
#define OSTRUM_CACHEDDRACCESS_H

// Where the loads and stores served by L2, L3 and DDR found their data: the
// local or a remote cluster, the local or a remote die, or another chip. Each
// locality is shown as a share of all hits of its level, per die and for the
// counted set, with the raw count. The event codes depend on the model (its
// description under models/); the rows are models/common/access-rows.json,
// computed by the share engine (ShareReport): the L2 rows exist on the
// models that count L2 hits.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Ostrum.h"
#include "OstrumModel.h"
#include "ShareReport.h"

class CacheDDRAccess : public Ostrum {
public:
    // (code text such as "0x6055", true to add or false to subtract)
    using Terms = std::vector<std::pair<std::string, bool>>;
    using Cells = std::map<std::string, std::string>;

    CacheDDRAccess(int pid, std::string cpu, ParamMap params);

    PerfEventVec GetPerfEvents() override;
    std::vector<FormulaEvents> Formulas() override;
    std::string GetPrintStr(PerfEventVec events, int interval) override;
    ReportTable Table(int interval) override;

    // Every row the model counts, from the period's counts (the models that
    // count L2 hits, and the others); the maps below show their texts.
    void GetQ60CacheDDRAccess(PerfEventVec events);
    void GetQ60BCacheDDRAccess(PerfEventVec events);
    // One locality, the sum of `terms` over `total` hits of its level, into
    // `result`: the die cells, "system" and "counts".
    void _GetCacheDDRAccess(Terms terms, uint64_t total, Cells* result);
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

private:
    // The rows this model shows, into m_rows and the maps above.
    void ComputeRows();
    // The period's counts of every access event name, by the code the model
    // gives it (a name the model does not count reads 0).
    ShareCounts AccessCounts() const;
    // The event of every access event name (none where the model has no code).
    const std::vector<std::optional<PerfEvent>>& AccessEvents() const;
    // Whether the model counts every row, the L2 rows included.
    bool CountsEveryRow() const;
    void _GetQuendarQ60PMU();
    void _GetQuendarQ60BPMU();

    // The machine's model, identified once when the collector is built.
    const OstrumModel& m_model;
    // The rows as last computed, in report order: what the table shows.
    std::vector<ShareCells> m_rows;
    // Every cell "/": the maps above before a period.
    Cells m_blankCells;
    // AccessEvents, made on first use.
    mutable std::vector<std::optional<PerfEvent>> m_accessEvents;
    mutable int m_accessEventsType = 0;
    mutable bool m_accessEventsMade = false;
};

#endif
