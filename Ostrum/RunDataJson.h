#ifndef OSTRUM_RUN_DATA_JSON_H
#define OSTRUM_RUN_DATA_JSON_H

// perf_info.json: one document per run. Each period is turned into text once,
// when it ends (one line per period), and the document is put together from
// those lines whenever it is written, so it is whole after every period.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Footprint.h"
#include "PeriodSummary.h"
#include "RunData.h"

class RunDataJson {
public:
    // Bumped whenever a field changes meaning or goes away.
    // 2: the periods are appended one a line to a file of their own
    // (periods_file) as they end; the document is written when the run
    // starts (no periods yet), when it ends and when it is stopped, then
    // with every period completed (written_at says which).
    static constexpr int kSchemaVersion = 2;

    // Returns the period's line, as it goes into the periods file. With
    // `pageView`, also the period as that line reads back for the run's page,
    // but without the per-CPU arrays: each per-CPU event carries its lowest
    // running share instead (per_cpu_lowest_share), so the page need not
    // parse the line back every period.
    const std::string& AddPeriod(const RunFacts& facts, const PeriodRecord& period,
                                 nlohmann::ordered_json* pageView = nullptr);
    void SetAverage(const RunFacts& facts, const PeriodRecord& average);
    // The mean, minimum and maximum of the periods so far, beside the average.
    void SetSummary(const RunFacts& facts, const PeriodSummary& summary);
    // The tool's own cost over the periods so far, at the document's end.
    void SetOwnCostSummary(const FootprintSummary& summary);
    // The machine's context (MachineContextJsonText), recorded from the start.
    void SetContext(const std::string& contextJson) { m_context = contextJson; }
    // Whether BIOS changes waited for a restart when the run started.
    void SetBiosChangesPending(bool pending) { m_biosChangesPending = pending; }
    // The name of the periods file beside the document.
    void SetPeriodsFile(const std::string& name) { m_periodsFile = name; }
    // When the document is written: "start", "end" or "stop".
    void SetWrittenAt(const std::string& when) { m_writtenAt = when; }

    // The whole document; complete is false until the average is in.
    std::string Document(const RunFacts& facts) const;

    // One period (or the average) as a JSON object on one line.
    static std::string PeriodText(const RunFacts& facts, const PeriodRecord& period,
                                  nlohmann::ordered_json* pageView = nullptr);
    // The summary of the periods as a JSON object on one line.
    static std::string SummaryText(const RunFacts& facts, const PeriodSummary& summary);
    // The tool's own cost over the periods as a JSON object on one line.
    static std::string OwnCostSummaryText(const FootprintSummary& summary);

private:
    std::vector<std::string> m_periods;
    std::string m_average;
    std::string m_summary;
    std::string m_ownCostSummary;
    std::string m_context;
    bool m_biosChangesPending = false;
    std::string m_periodsFile;
    std::string m_writtenAt = "end";
};

#endif
