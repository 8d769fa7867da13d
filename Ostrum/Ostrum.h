#ifndef OSTRUM_OSTRUM_H
#define OSTRUM_OSTRUM_H

// Base class of every metric collector, and the names the collectors and
// PerfMixed know it by, over three pieces: the machine (topology and uncore
// devices, read once: Machine), the counters (opening, reading, scaling and
// the counts: CounterSet) and the report's figures (ReportFigures). The
// topology and count members below are names for parts of those pieces; what
// is left here is the collector's target (pid, threads, core list), its
// events and the layout of its report.
//
// Collectors derive from it, register their events in their constructor
// (InsertEventsMap or their own tables), and make their report as a table in
// Table(interval) from the counts offered by Count, _GetEventsCount and
// _GetCoresAndEventsCount (GetPrintStr is that table printed). PerfMixed
// drives every collector through
//   InitPerf(m_perfEvents) -> OpenPerf(privileges) -> StartPerf()
//   -> ComputeRes(interval) and Render(interval) per period -> StopPerf()
//   -> UseAverage() and Render(interval) -> delete.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CollectorPieces.h"
#include "CounterGroups.h"
#include "FileOperate.h"
#include "LinuxOperate.h"
#include "OstrumTypes.h"
#include "ReportTable.h"
#include "RunRecords.h"
#include "String.h"
#include "Time.h"

class DieWalk;
struct ReportKind;

class Ostrum : private CollectorPieces {
public:
    Ostrum(int pid, std::string cpu, ParamMap params);
    virtual ~Ostrum();

    Ostrum(const Ostrum&) = delete;
    Ostrum& operator=(const Ostrum&) = delete;

    // Virtual operations, in slot order.
    virtual CoreList GetCoreList(std::string cpu);
    virtual PerfEventVec GetPerfEvents();
    virtual bool OpenPerf(PrivilegeMap attrParams);
    virtual std::string GetPrintStr(PerfEventVec events, int interval);
    virtual void GetPerfRes();

    // Event registry: stores the event under group/name (a later insertion
    // replaces the identifier) and appends it to m_perfEvents.
    void InsertEventsMap(std::string group, std::string name, PerfEvent event);

    // The figures worked out from several counts, each with its events (a
    // miss ratio, a share row, a top-down node, a bandwidth row): what a
    // grouped run counts together. The base has none.
    virtual std::vector<FormulaEvents> Formulas();

    // A grouped run (the params' "groupCounters": the core PMU's
    // programmable counters): packs the formulas' core events into groups
    // and counts the descriptors they need. Nothing without it.
    void PlanGroups();
    // The groups the counters open with (none: every counter on its own).
    const CounterGroupPlan& GroupPlan() const { return m_groupPlan; }
    bool Grouped() const { return m_grouped; }
    // The most events a group holds (0 when not grouped).
    int GroupCounters() const { return m_groupCounters; }
    // Per formula, in Formulas()' order: the period's counts of its events
    // that other groups count too, as its own group counted them, so that
    // its figure compares counts of the same slices of time. Empty for a
    // formula that shares none, and for all when not grouped.
    std::vector<CountMap> OwnGroupCounts() const;

    // Counter lifecycle.
    bool InitPerf(PerfEventVec events);
    bool StartPerf();
    bool StopPerf();
    bool PerfAct(unsigned long request, std::vector<std::vector<int>> fds);
    void addFdWithPid();

    // One sampling period: read every counter, follow new threads, compute.
    bool ComputeRes(int interval);
    // The last period of a measured process that has ended: every counter
    // read one final time (a counter of an exited task keeps its final
    // count) and scaled for multiplexing against the period's real length.
    void ComputeFinalRes(double seconds);
    bool ReadPerfRes();
    int ReadSigelFd(int fd, PerfEvent event, int slot);
    void ComputeCounter(int interval);

    // Sums offered to the collectors.
    uint64_t _GetEventsCount(PerfEvent event);
    uint64_t _GetEventsCount(PerfEventVec events);
    uint64_t _GetCoresAndEventsCount(PerfEvent event, int startCore, int endCore);

    // The count of the period (or of the average, once UseAverage ran) as
    // reports and data files show it: held at its bound when it has one.
    uint64_t Count(PerfEvent event) const;
    // Holds the count of `event` at the count of `bound`: multiplexing
    // scales each counter on its own, so an estimate of misses can exceed
    // the references it is part of. The averages are made from the counts
    // as counted.
    void BoundCount(PerfEvent event, PerfEvent bound);
    // After the last period: the counts become the running average of the
    // periods, for the closing report.
    void UseAverage();

    // The report interface: the collector's report of its last counts (of
    // the averages, once UseAverage ran) as a table. The base has none.
    virtual ReportTable Table(int interval);

    // The report's text, as the run prints it; its figures stay in Figures().
    std::string Render(int interval);

    // The start of every report: its figures begin under `title`; false,
    // with "perf count is empty" on standard error, when nothing was counted
    // yet (the report is then empty).
    bool BeginReport(const std::string& title);

    // The table of the figures recorded since BeginReport, laid out as
    // `layout` between `head` and `foot`.
    ReportTable TableOf(std::string head, TableLayout layout, std::string foot = std::string()) const;
    // The table of a report with nothing counted: no text at all.
    ReportTable EmptyTable() const;

    // " <title> (pid: <pid> cpu: <cpus>) " centred in `width` columns of '#',
    // the first line of a table report.
    std::string TitleLine(const std::string& title, int width);

    // The two heading rows of a table with a column per die: `leftWidth`
    // blanks, each processor's name centred over its dies, then `heads`
    // (those not empty), each a die column wide; then the dies' names, each
    // closed by "|", and `dieRowEnd`.
    std::string TableHeadRows(int leftWidth, int dieWidth, const std::vector<std::string>& heads,
                              const std::string& dieRowEnd);

    // What the machine's uncore scans found, each said in the log.
    std::vector<int> GetUncoreScclsNum();
    int GetUncoreClusterPerDieNum();

    // Uncore event lookup: every event file matching subPath of every device
    // directory matching parentPath (sysfs patterns, machine paths).
    PerfEventVec GetUncoreEvents(std::string parentPath, std::string subPath);
    PerfEvent __GetUncoreSingelEvent(std::string devicePath, std::string eventFilePath);
    // Whether the machine publishes uncore PMUs: the kernel's driver names
    // home agent 2 of SCCL 1 (kUncoreCheckDevice) wherever it runs. Without
    // it the uncore lookup says kNoUncoreLine and finds nothing.
    bool HasUncore();
    static const char* const kUncoreCheckDevice;
    static const char* const kNoUncoreLine;

    // The rows of the bandwidth table: a label, a column per die and the
    // TOTAL in MB/s.
    TableLayout BandwidthLayout() const;

    // The walk of the core list over the dies, for the reports that show
    // each die's part: kept for the run, made again only when the core list
    // or the topology changed.
    const DieWalk& Dies();

    // The three-line title of the bandwidth table.
    std::string GetPrintTitle(std::string title, bool longFlag, std::string appendCPUStr1,
                              std::string appendCPUStr2);

    // The counters read since the last call and the wall time the reads
    // took (Ostrum's own footprint per period); the tally starts again.
    using ReadCost = CounterSet::ReadCost;
    ReadCost TakeReadCost();
    // Reads the counters of the collectors that count the whole machine in
    // one pass over the CPUs; their ComputeRes then takes these readings.
    // Collectors of a process read their own (they first look whether it
    // still runs).
    static void ReadWholeMachine(const std::vector<Ostrum*>& collectors);

    // True once the counting cannot go on: a counter of the whole machine
    // that cannot be opened, the open-files limit reached, or the measured
    // process gone before its first read. The reason was said where it
    // happened; nothing more is opened or read, and the program ends with
    // status 1 without its closing output (main decides).
    bool Failed() const { return counters.Failed(); }

    // The report this collector was made as: the row the table of reports
    // handed it when it made it (nullptr for a collector made outside it).
    const ReportKind* Kind() const { return kind; }
    void SetKind(const ReportKind* made) { kind = made; }

    // The pieces.
    const Machine& Topology() const { return *machine; }
    const CounterSet& Counters() const { return counters; }
    // The figures of the last report built, cell by cell as printed.
    ReportFigures& Figures() { return figures; }
    const ReportFigures& Figures() const { return figures; }

    // Set when a period found the measured process or thread ended.
    bool TargetGone() const { return counters.TargetGone(); }
    // The counters follow every process and thread the measured one starts
    // (inherited by its children, as a command's whole work is counted);
    // the threads it creates later then need no counters of their own.
    void SetInherit(bool inherit) { counters.SetInherit(inherit); }

    // The name of every event the collector counts, as the data files show
    // it; an event named twice keeps its first name.
    virtual std::map<PerfEvent, std::string> NamedEvents();
    // The same, taken once: the events are fixed once the collector counts.
    const std::map<PerfEvent, std::string>& EventNames();
    // "type <type> config 0x<code>": an event the collector gives no name.
    static std::string UnnamedEvent(PerfEvent event);

    // The last report (of the average, once UseAverage ran) as the data
    // files record it, under the report's name `part`; `perCpuEntries`: the
    // report keeps per-CPU counts (those with die columns).
    ReportRecord Record(const std::string& part, bool perCpuEntries);
    // Whether the core list has die columns (DieWalk::HasDies), worked out
    // again only when the list or the machine's dies change.
    bool HasDieColumns();

    // Members, in declaration order.
    LinuxOperate m_lop;
    String m_str;
    FileOperate m_fop;
    Time m_time;
    const int& m_processorCount;
    const int& m_cores;
    const int& m_corePerCluster;
    const int& m_corePerDie;
    const int& m_corePerProcessor;
    const int& m_dieCount;
    const int& m_diePerProcessor;
    const int& m_clusterCount;
    const int& m_clusterPerDie;
    const int& m_clusterPerSccl;
    const int& m_ddrCtlPerDie;
    ParamMap m_params;
    int m_pid = -1;
    int m_pidByTid = -1;
    std::string m_cpuStr;
    CoreList m_cpuIntVec;
    bool m_cpuNoneFlag = false;
    bool m_bwFlag = false;
    const std::vector<int>& m_sccls;
    std::map<PerfEvent, std::string> m_uncoreCpuMask;
    PerfEventVec m_perfEvents;
    int m_coreEventType = 4;
    std::vector<std::vector<int>>& m_fds;
    int m_fdMaxCount = 0;
    bool& m_firstRead;
    CoreCountMap& m_perfCoreCountResMap;
    CountMap& m_perfCountResMap;
    CountMap& m_perfCountResAverageMap;
    CounterSlotsMap& m_countersLast;
    CounterSlotsMap& m_countersCurrent;
    std::string m_printOnceStr;
    ThreadSet m_pidSet;
    ThreadSet m_pidAddSet;
    ResMap m_resMap;
    EventsMap m_eventsMap;
    EventsThisMap m_eventsThisMap;
    int m_dieWidthShort = 11;
    int m_dieWidthLong = 15;
    int m_titleWidth = 80;
    int m_processorWidthShort = 0;
    int m_processorWidthLong = 0;
    int m_leftLenShort = 18;
    int m_leftLenLong = 25;

    // Why the report counts nothing on this machine, set by a collector
    // that found none of the devices it counts with (empty otherwise); the
    // data files and the page give it where the figures would be.
    NotCounted m_notCounted;

private:
    std::map<PerfEvent, std::string> m_eventNames;
    bool m_grouped = false;
    int m_groupCounters = 0;
    CounterGroupPlan m_groupPlan;
    // The grouped events of each formula, in Formulas()' order.
    std::vector<PerfEventVec> m_formulaEvents;
    // The events counted on their own in a grouped run (uncore ones and
    // those no formula reads).
    PerfEventVec m_ungroupedEvents;
    bool m_eventNamesTaken = false;
    // What HasDieColumns last worked out, and for which core list and dies.
    bool m_dieColumns = false;
    bool m_dieColumnsTaken = false;
    CoreList m_dieColumnsCpus;
    int m_dieColumnsDies = 0;
    int m_dieColumnsCorePerDie = 0;
    std::unique_ptr<DieWalk> m_dies;
    // Set while Render makes the table it prints at once.
    bool m_printingTable = false;
};

#endif
