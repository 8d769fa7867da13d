#ifndef OSTRUM_RUN_DATA_H
#define OSTRUM_RUN_DATA_H

// What a run measured, in the form the data files beside perf_info.txt carry
// it: the machine and the options of the run, and for each period (and for
// the closing average) every figure of every report as it was printed, with
// the counts and the times enabled and running of the events behind it.
//
// PerfMixed hands over its collectors once a period's report is printed;
// RunData takes the figures each collector recorded while formatting and the
// counts it used, and keeps only what the average needs (the run's sums):
// the writers turn each period into their own texts when it ends and keep
// none of them, so a long run does not grow with its periods.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Footprint.h"
#include "Ostrum.h"
#include "OstrumTypes.h"
#include "ReportFigures.h"

// One event of one report in one period (or over the whole run for the
// average).
struct EventRecord {
    std::string name;    // as the collector names it ("L1D_CACHE", "sccl1_ddrCtl0_flux_rd", ...)
    int type = 0;        // PMU type (4: raw core event)
    int config = 0;      // event code
    std::string device;  // the uncore PMU device, empty for core events
    uint64_t count = 0;  // the scaled count the report used (per second where the report counts rates)
    CounterTriple total;  // raw count difference, time enabled, time running: every CPU and thread
    // Per CPU of the report's core list: the scaled counts (reports with die
    // columns only) and the times.
    std::vector<uint64_t> cpuCounts;
    std::vector<CounterTriple> cpuTimes;
};

// The part of one report one collector printed.
struct ReportRecord {
    std::string report;   // the report's title name
    std::string part;     // which collector: "l1-l2", "l3-ddr", "cache-miss", "access", "prefetch", "topdown"
    int pid = -1;
    std::string cpuList;  // the CPU list of the report's title
    bool perSecond = false;  // counts are rates per second (bandwidth)
    bool perCpu = false;     // the report has die columns: the data files give per-CPU entries
    std::vector<int> cpus;   // the core list the per-CPU entries follow
    std::vector<ReportFigure> figures;
    std::vector<EventRecord> events;
};

struct PeriodRecord {
    int index = -1;         // period number from 0; -1 for the average
    std::string start;      // local time, ISO 8601 with milliseconds and offset
    double lengthSec = 0;
    int periodsAveraged = 0;  // the average: periods it covers
    // The lowest share of its enabled time any counter ran (1 when none was
    // multiplexed), and where.
    bool multiplexed = false;
    double lowestShare = 1;
    std::string lowestEvent;
    std::string lowestDevice;  // for an uncore counter
    int lowestCpu = -1;        // -1: a counter that follows threads on any CPU
    std::vector<ReportRecord> reports;
    // The last period of a measured process that ended during it, and the
    // seconds it lasted (its counts are scaled to that length).
    bool cutShort = false;
    double cutShortSeconds = 0;
    // Ostrum's own cost over the period (periods only, not the average).
    bool hasOwnCost = false;
    FootprintPeriod ownCost;
};

// How the command started with -e ended, when it ended during the run.
struct CommandEnd {
    bool known = false;   // false while it runs, and for one that outlived the periods
    int exitStatus = -1;  // its exit status when it exited
    int signal = 0;       // the signal that ended it, 0 when it exited
};

struct RunFacts {
    std::string processorModel;
    int processors = 0;
    int dies = 0;
    int diesPerProcessor = 0;
    int cpus = 0;
    int cpusPerDie = 0;
    std::string cpusMeasured;
    std::vector<std::string> uncoreDevices;

    std::vector<std::string> modes;
    PrivilegeMap privileges;
    int pid = -1;
    std::string cpuOption;
    std::string keyword;
    std::string threadKeywords;
    int interval = 0;
    int periods = 0;

    std::string processCommand;  // of the measured process or thread
    bool measuresThread = false;
    bool command = false;  // the measured process is the command started with -e
    CommandEnd commandEnd;
    std::string resultsDir;
    std::string started;
};

class RunData {
public:
    // The options as the command line gave them (before PerfMixed consumes them).
    void SetOptions(const ModeMap& modes, const PrivilegeMap& privileges, int pid, const std::string& cpu,
                    const std::string& keyword, const ParamMap& params);
    // The counters are running: the facts of the machine and the first period's start.
    void Start(const std::vector<Ostrum*>& collectors, const std::string& resultsDir, int interval, int times);
    // A period's report has been printed; cutShortSeconds > 0 for the last
    // period of a measured process that ended during it.
    const PeriodRecord& EndPeriod(int index, const std::vector<Ostrum*>& collectors, double cutShortSeconds = 0);
    // The measured process is the command started with -e, and how it ended.
    void SetCommand() { m_facts.command = true; }
    void SetCommandEnd(const CommandEnd& end) { m_facts.commandEnd = end; }
    // Ostrum's own cost over the period that EndPeriod returned.
    const PeriodRecord& SetOwnCost(const FootprintPeriod& cost);
    // The average report has been printed.
    const PeriodRecord& EndAverage(const std::vector<Ostrum*>& collectors);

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
    ReportRecord Capture(size_t position, Ostrum* collector, bool average);
    void NoteShares(PeriodRecord& period) const;

    RunFacts m_facts;
    PeriodRecord m_last;
    std::map<int, std::string> m_devices;
    // Per collector: the names of its events, once taken.
    std::vector<std::pair<bool, std::map<PerfEvent, std::string>>> m_names;
    double m_periodStartMono = 0;
    double m_periodStartWall = 0;
    double m_runStartMono = 0;
    int m_periodsDone = 0;
    // The run's sums per collector and event, for the average: whole-event
    // and per-CPU times.
    std::map<std::pair<size_t, PerfEvent>, CounterTriple> m_runTotal;
    std::map<std::pair<size_t, PerfEvent>, std::vector<CounterTriple>> m_runCpu;
};

#endif
