#ifndef OSTRUM_RUN_DATA_H
#define OSTRUM_RUN_DATA_H

// What a run measured, in the form the data files beside perf_info.txt carry
// it: the machine and the options of the run, and for each period (and for
// the closing average) every figure of every report as it was printed, with
// the counts and the times enabled and running of the events behind it.
//
// The run hands over each report's record once a period's report is
// printed; RunData keeps only what the average needs (the run's sums):
// the writers turn each period into their own texts when it ends and keep
// none of them, so a long run does not grow with its periods.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "RunRecords.h"

class RunData {
public:
    // The options as the command line gave them (before the run consumes
    // them); `modes`: the modes asked for, in the order of the help.
    void SetOptions(const std::vector<std::string>& modes, const PrivilegeMap& privileges, int pid,
                    const std::string& cpu, const std::string& keyword, const ParamMap& params);
    // The counters are running: the facts of the machine and the first period's start.
    void Start(const RunShape& shape, const std::string& resultsDir, int interval, int times);
    // A period's report has been printed; cutShortSeconds > 0 for the last
    // period of a measured process that ended during it.
    const PeriodRecord& EndPeriod(int index, std::vector<ReportRecord> reports, double cutShortSeconds = 0);
    // The measured process is the command started with -e, and how it ended.
    void SetCommand() { m_facts.command = true; }
    void SetCommandEnd(const CommandEnd& end) { m_facts.commandEnd = end; }
    // Ostrum's own cost over the period that EndPeriod returned.
    const PeriodRecord& SetOwnCost(const FootprintPeriod& cost);
    // The average report has been printed.
    // The average report has been printed; its records' counts are the
    // average, their times become the run's.
    const PeriodRecord& EndAverage(std::vector<ReportRecord> reports);

    const RunFacts& Facts() const { return m_facts; }
    int PeriodsDone() const { return m_periodsDone; }

    // The plain line printed after a period whose counters were multiplexed,
    // empty for one whose counters all ran their whole enabled time.
    static std::string MultiplexNote(const PeriodRecord& period);

    // ISO 8601 local time of a wall-clock instant (seconds since the epoch).
    static std::string IsoTime(double unixSeconds);
    // Uncore PMU devices of the machine by PMU type.
    static std::map<int, std::string> UncoreDevicesByType();

private:
    // Names each uncore event's device and adds a period's times to the
    // run's (or, for the average, puts the run's in their place).
    void Take(std::vector<ReportRecord>& reports, bool average);
    void NoteShares(PeriodRecord& period) const;

    RunFacts m_facts;
    PeriodRecord m_last;
    std::map<int, std::string> m_devices;
    double m_periodStartMono = 0;
    double m_periodStartWall = 0;
    double m_runStartMono = 0;
    int m_periodsDone = 0;
    // The run's per-CPU times per report and event, for the average.
    std::map<std::pair<size_t, PerfEvent>, std::vector<CounterTriple>> m_runCpu;
};

#endif
