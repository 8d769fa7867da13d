#ifndef OSTRUM_RUN_RECORDER_H
#define OSTRUM_RUN_RECORDER_H

// The data files of a run, beside perf_info.txt in its results directory:
//   perf_info.json           one document (RunDataJson)
//   perf_info_periods.jsonl  each period's JSON, one a line
//   perf_info.csv            the figures in long form (RunDataCsv)
//   perf_info.html           the page for people, from the document (RunPage)
// The run is measured on the machine that writes them, so nothing is
// written twice as it goes: each period is appended once to the periods
// file and to the CSV when it ends. The document and the page are replaced
// whole (ReplaceFile) only when the run starts (the document, without
// periods), when it ends and when it is stopped (Stop): a reader finds
// either of them whole, and a run killed outright still leaves every period
// it completed in the periods file and the CSV. The document's periods are
// read back from the periods file as it is written, so the run's memory
// does not grow with its periods.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AppendedFile.h"
#include "Footprint.h"
#include "PeriodSummary.h"
#include "PeriodsFile.h"
#include "RunData.h"
#include "RunDataCsv.h"
#include "RunDataJson.h"

class RunPageSummary;
struct PagePeriodReading;

class RunRecorder {
public:
    RunRecorder();
    ~RunRecorder();
    void SetOptions(const std::vector<std::string>& modes, const PrivilegeMap& privileges, int pid, const std::string& cpu,
                    const std::string& keyword, const ParamMap& params);
    // Before Start: each period's figures also replace the metrics file in
    // `textfileDir` (none when empty); without `keepFiles` (a run until
    // stopped) no data file is made, and nothing is kept that grows with the
    // periods.
    void Watch(const std::string& textfileDir, bool keepFiles);
    // resultsFile: the path of perf_info.txt.
    void Start(const RunShape& shape, const std::string& resultsFile, int interval, int times);
    // After a period's report was printed; returns the plain line to print
    // after it when its counters were multiplexed, else the empty text.
    // cutShortSeconds > 0: the last period of a measured process that ended
    // during it, and how long it lasted. ownCost: the tool's own cost, whose
    // period ends here and goes into the period's record (none when null).
    std::string EndPeriod(int index, std::vector<ReportRecord> reports, double cutShortSeconds = 0,
                          Footprint* ownCost = nullptr);
    // The tool's own cost of the last period EndPeriod recorded.
    const FootprintPeriod& LastOwnCost() const { return m_lastOwnCost; }
    // The measured process is the command started with -e; how it ended.
    void SetCommand() { m_data.SetCommand(); }
    void SetCommandEnd(const CommandEnd& end) { m_data.SetCommandEnd(end); }
    // After the average report was printed.
    void EndAverage(std::vector<ReportRecord> reports);
    // The run ended before its average (SIGINT or SIGTERM, a results file
    // that could not be written): the document, the CSV's mean, minimum and
    // maximum and the page are written for the periods completed. Nothing
    // after the average or a discard.
    void Stop();
    // Whether BIOS changes waited for a restart when the run started.
    bool BiosChangesPending() const { return m_biosChangesPending; }
    // Removes the data files: for a run whose text results are thrown away,
    // so no data file stands for results that were not saved.
    void Discard();

    static const char* const kJsonName;
    static const char* const kPeriodsName;
    static const char* const kCsvName;
    static const char* const kPageName;
    // The metrics file's name in the textfile directory, without ".prom".
    static const char* const kMetricsName;

private:
    // Replaces the document and, unless at the start, the page.
    void WriteWhole(const char* when);
    void Append(AppendedFile& file, const char* name, const std::string& text);
    // Says once that a data file cannot be written (why), until it can again.
    void Report(const std::string& name, bool ok, const std::string& why);
    // Report for a write to a data file whose failure left errno set.
    void ReportWrite(const char* name, bool ok);
    // Replaces the metrics file with the period's figures.
    void WriteMetrics(const PeriodRecord& period);

    bool m_started = false;
    bool m_discarded = false;
    bool m_complete = false;
    bool m_stopped = false;
    bool m_biosChangesPending = false;
    bool m_keepFiles = true;
    std::string m_textfileDir;
    PeriodsFile m_periodsFile;
    AppendedFile m_csvFile;
    std::string m_dir;
    RunData m_data;
    PeriodSummary m_summary;
    FootprintSummary m_ownCostSummary;
    FootprintPeriod m_lastOwnCost;
    RunDataJson m_json;
    // The text of the period that ended last, kept for the next one's.
    std::string m_line;
    RunDataCsv m_csv;
    // What the page draws from, fed each period as it ends: numbers per
    // figure, not the periods themselves. Held by pointer so the JSON
    // library of the page stays out of every file that records a run.
    std::unique_ptr<RunPageSummary> m_page;
    // The period that ended last as the page reads it, kept for the next.
    std::unique_ptr<PagePeriodReading> m_pageReading;
    // Files whose last write failed: said once, until a write succeeds again.
    std::set<std::string> m_failing;
};

#endif
