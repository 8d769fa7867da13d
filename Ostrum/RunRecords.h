#ifndef OSTRUM_RUN_RECORDS_H
#define OSTRUM_RUN_RECORDS_H

// What a run measured, as records: each report's figures and the counts and
// times of the events behind them, per period and for the closing average,
// and the facts of the run. The collectors make a report's record; the data
// files are written from records alone, so nothing below reads a collector.

#include <cstdint>
#include <string>
#include <vector>

#include "Footprint.h"
#include "OstrumTypes.h"
#include "ReportFigures.h"

// One event of one report in one period (or over the whole run for the
// average).
struct EventRecord {
    std::string name;    // as the collector names it ("L1D_CACHE", "sccl1_ddrCtl0_flux_rd", ...)
    int type = 0;        // PMU type (4: raw core event)
    int config = 0;      // event code
    bool uncore = false;  // counted by an uncore PMU (type `type`)
    std::string device;   // the uncore PMU device, empty for core events
    uint64_t count = 0;  // the scaled count the report used (per second where the report counts rates)
    CounterTriple total;  // raw count difference, time enabled, time running: every CPU and thread
    // Per CPU of the report's core list: the scaled counts (reports with die
    // columns only) and the times.
    std::vector<uint64_t> cpuCounts;
    std::vector<CounterTriple> cpuTimes;
};

// Why a report counted nothing: what it said, and the devices it looked for
// on the machine (none of them there, or none that gave an event). Empty
// for a report that counts.
struct NotCounted {
    std::string reason;
    std::vector<std::string> devicesLookedFor;  // as the kernel publishes them, patterns with '*'
    bool Empty() const { return reason.empty(); }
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
    // Set when the report has no figures because the machine gave it
    // nothing to count.
    NotCounted notCounted;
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

// How a grouped run (--grouped) counted one report's core events: the
// groups opened on every CPU (each leader first, by event name), the figures
// whose events were split over several groups, and the counters per CPU
// (and thread) against the events they count.
struct CountingGroups {
    std::string part;
    std::vector<std::vector<std::string>> groups;
    std::vector<std::string> apart;
    size_t counters = 0;
    size_t events = 0;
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

    // Each figure's events counted together (--grouped), in groups of at
    // most groupCounters events.
    bool grouped = false;
    int groupCounters = 0;
    std::vector<CountingGroups> groups;
};

// The shape of the machine a run counts on, and what it counts.
struct RunShape {
    int processors = 0;
    int dies = 0;
    int diesPerProcessor = 0;
    int cpus = 0;
    int cpusPerDie = 0;
    std::string cpusMeasured;       // the CPU list of the core reports
    std::vector<int> uncoreTypes;   // the PMU types of the uncore events counted
    bool grouped = false;
    int groupCounters = 0;
    std::vector<CountingGroups> groups;
};

#endif
