#ifndef OSTRUM_RUN_RECORDER_H
#define OSTRUM_RUN_RECORDER_H

// The data files of a run, beside perf_info.txt in its results directory:
//   perf_info.json  one document (RunDataJson)
//   perf_info.csv   the figures in long form (RunDataCsv)
//   perf_info.html  a page with a chart per report row (RunPage)
// Each is replaced whole (ReplaceFile) when the run starts and at the end of
// every period and of the average, so whatever stops a run leaves them
// readable, holding the periods completed.

#include <set>
#include <string>
#include <vector>

#include "Ostrum.h"
#include "PeriodSummary.h"
#include "RunData.h"
#include "RunDataCsv.h"
#include "RunDataJson.h"
#include "RunPage.h"

class RunRecorder {
public:
    void SetOptions(const ModeMap& modes, const PrivilegeMap& privileges, int pid, const std::string& cpu,
                    const std::string& keyword, const ParamMap& params);
    // resultsFile: the path of perf_info.txt.
    void Start(const std::vector<Ostrum*>& collectors, const std::string& resultsFile, int interval, int times);
    // After a period's report was printed; returns the plain line to print
    // after it when its counters were multiplexed, else the empty text.
    // cutShortSeconds > 0: the last period of a measured process that ended
    // during it, and how long it lasted.
    std::string EndPeriod(int index, const std::vector<Ostrum*>& collectors, double cutShortSeconds = 0);
    // The measured process is the command started with -e; how it ended.
    void SetCommand() { m_data.SetCommand(); }
    void SetCommandEnd(const CommandEnd& end) { m_data.SetCommandEnd(end); }
    // After the average report was printed.
    void EndAverage(const std::vector<Ostrum*>& collectors);
    // Removes the data files: for a run whose text results are thrown away,
    // so no data file stands for results that were not saved.
    void Discard();

    static const char* const kJsonName;
    static const char* const kCsvName;
    static const char* const kPageName;

private:
    void WriteFiles();

    bool m_started = false;
    bool m_discarded = false;
    bool m_complete = false;
    std::string m_dir;
    RunData m_data;
    PeriodSummary m_summary;
    RunDataJson m_json;
    RunDataCsv m_csv;
    RunPage m_page;
    // Files whose last write failed: said once, until a write succeeds again.
    std::set<std::string> m_failing;
};

#endif
