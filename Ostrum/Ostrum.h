#ifndef OSTRUM_OSTRUM_H
#define OSTRUM_OSTRUM_H

// Base class of every metric collector: topology, core list and thread set,
// the event registry, one counter per (event, CPU, thread) opened through the
// PMU access layer, reading, scaling and aggregating the counts, the uncore
// event lookup and the title of the bandwidth table.
//
// Collectors derive from it, register their events in their constructor
// (InsertEventsMap or their own tables), and format their report in
// GetPrintStr/GetPerfRes from the sums offered by _GetEventsCount and
// _GetCoresAndEventsCount. PerfMixed drives every collector through
//   InitPerf(m_perfEvents) -> OpenPerf(privileges) -> StartPerf()
//   -> ComputeRes(interval) per period -> StopPerf() -> delete.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FileOperate.h"
#include "LinuxOperate.h"
#include "OstrumTypes.h"
#include "ReportFigures.h"
#include "String.h"
#include "Time.h"

struct ReportKind;

class Ostrum {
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

    // The collector's report of the last counts (GetPrintStr over its own
    // events).
    std::string Render(int interval);

    // The start of every report: its figures begin under `title`; false,
    // with "perf count is empty" on standard error, when nothing was counted
    // yet (the report is then empty).
    bool BeginReport(const std::string& title);

    // The two heading rows of a table with a column per die: `leftWidth`
    // blanks, each processor's name centred over its dies, then `heads`
    // (those not empty), each a die column wide; then the dies' names, each
    // closed by "|", and `dieRowEnd`.
    std::string TableHeadRows(int leftWidth, int dieWidth, const std::vector<std::string>& heads,
                              const std::string& dieRowEnd);

    // Uncore topology scans of the constructor.
    std::vector<int> GetUncoreScclsNum();
    int GetUncoreClusterPerDieNum();

    // Uncore event lookup: every event file matching subPath of every device
    // directory matching parentPath (sysfs patterns, machine paths).
    PerfEventVec GetUncoreEvents(std::string parentPath, std::string subPath);
    PerfEvent __GetUncoreSingelEvent(std::string devicePath, std::string eventFilePath);

    // The three-line title of the bandwidth table.
    std::string GetPrintTitle(std::string title, bool longFlag, std::string appendCPUStr1,
                              std::string appendCPUStr2);

    // The counters read since the last call and the wall time the reads
    // took (Ostrum's own footprint per period); the tally starts again.
    struct ReadCost {
        uint64_t counters = 0;
        double seconds = 0;
    };
    ReadCost TakeReadCost();

    // True once the counting cannot go on: a counter of the whole machine
    // that cannot be opened, the open-files limit reached, or the measured
    // process gone before its first read. The reason was said where it
    // happened; nothing more is opened or read, and the program ends with
    // status 1 without its closing output (main decides).
    bool Failed() const { return m_failed; }

    // The report this collector was made as, from the table of reports
    // (nullptr for a collector made outside it).
    const ReportKind* Kind() const { return m_kind; }
    void SetKind(const ReportKind* kind) { m_kind = kind; }

    // The name of every event the collector counts, as the data files show
    // it; an event named twice keeps its first name.
    virtual std::map<PerfEvent, std::string> NamedEvents();

    // Members, in declaration order.
    LinuxOperate m_lop;
    String m_str;
    FileOperate m_fop;
    Time m_time;
    int m_processorCount = 0;
    int m_cores = 0;
    int m_corePerCluster = 4;
    int m_corePerDie = 0;
    int m_corePerProcessor = 0;
    int m_dieCount = 0;
    int m_diePerProcessor = 0;
    int m_clusterCount = 0;
    int m_clusterPerDie = 0;
    int m_clusterPerSccl = 0;
    int m_ddrCtlPerDie = 4;
    ParamMap m_params;
    int m_pid = -1;
    int m_pidByTid = -1;
    std::string m_cpuStr;
    CoreList m_cpuIntVec;
    bool m_cpuNoneFlag = false;
    bool m_bwFlag = false;
    std::vector<int> m_sccls;
    std::map<PerfEvent, std::string> m_uncoreCpuMask;
    PerfEventVec m_perfEvents;
    int m_coreEventType = 4;
    std::vector<std::vector<int>> m_fds;
    int m_fdMaxCount = 0;
    bool m_firstRead = true;
    CoreCountMap m_perfCoreCountResMap;
    CountMap m_perfCountResMap;
    CountMap m_perfCountResAverageMap;
    CounterSlotsMap m_countersLast;
    CounterSlotsMap m_countersCurrent;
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

    // Layout of the descriptors: m_fdEvent[k] is the event of m_fds[k] and
    // m_fdSlot[k][j] the count slot of descriptor m_fds[k][j]. Counters of
    // threads found during the run get slots appended after the start-up
    // ones; m_slotCpuIndex[event][slot] is the position in the core list of
    // the CPU that slot counts on, so per-CPU sums stay right.
    std::vector<PerfEvent> m_fdEvent;
    std::vector<std::vector<int>> m_fdSlot;
    std::map<PerfEvent, std::vector<int>> m_slotCpuIndex;
    // Slots handed out so far per event (the next descriptor's slot).
    std::map<PerfEvent, int> m_slotsUsed;
    // Which entries of the core list are a CPU's first (duplicates count once
    // in the per-die sums), for the core list m_firstEntryOf.
    CoreList m_firstEntryOf;
    std::vector<bool> m_isFirstEntry;
    // Set by ComputeRes when the measured process or thread has ended after
    // the first read; PerfMixed stops the periods then.
    bool m_targetGone = false;
    // The counters follow every process and thread the measured one starts
    // (inherited by its children, as a command's whole work is counted);
    // the threads it creates later then need no counters of their own.
    bool m_inherit = false;
    // The last period per event and CPU of the core list, summed over
    // threads before scaling: the raw count difference, time enabled and
    // time running (the multiplexing share the data files report).
    CounterSlotsMap m_periodCpuTimes;
    // The figures of the last report built, cell by cell as printed.
    ReportFigures m_figures;

private:
    const ReportKind* m_kind = nullptr;
    bool m_failed = false;
    std::map<PerfEvent, PerfEvent> m_countBounds;
    // The counters the last ReadPerfRes read and the wall time it took.
    uint64_t m_lastReadCounters = 0;
    double m_lastReadSeconds = 0;

    // What every period reads, worked out again only when counters were
    // opened: the descriptors in slot order (list, position), the CPU each
    // is bound to and the count slots of each list's event.
    bool m_readPlanStale = true;
    std::vector<std::pair<uint32_t, uint32_t>> m_readItems;
    std::vector<int> m_readCpus;
    std::vector<std::vector<CounterTriple>*> m_readCurrentOf;

    void _PlanReads();
    void _ReadCounters();
    void _ComputeCounter(double seconds);
};

#endif
