#ifndef OSTRUM_COUNTER_SET_H
#define OSTRUM_COUNTER_SET_H

// One collector's counters: one kernel counter per (event, CPU, thread),
// opened through the PMU access layer on its own or, for the events of a
// group, together with the group's other events (one copy of an event per
// group that holds it), read every period into a slot of its own (a group
// in one read), and turned into counts scaled for multiplexing,
// per CPU of the core list and in total, with a running average over the
// periods. Its storage is its own; what it offers is the counts.
//
// Slots: the counters opened at the start are laid out CPU-major (slot =
// CPU's position in the core list x threads + thread's position); counters
// of threads found later get slots appended after them, each remembering
// which CPU of the core list it counts on, so the per-CPU sums stay right.
// A group's copy of an event gets slots appended in the same way: the copies
// of an event on a CPU are summed before scaling, so an event several groups
// count is estimated from all their running time.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "OstrumTypes.h"
#include "PmuAccess.h"

class Ostrum;

// What an opening needs to know besides the events.
struct CounterOpening {
    const CoreList* cpus = nullptr;
    std::vector<int> threads;  // in the thread set's order
    unsigned excludeUser = 0;
    unsigned excludeKernel = 0;
    unsigned excludeHv = 0;
    // event -> the CPU its uncore PMU designates (every counter of the event
    // is opened there).
    const std::map<PerfEvent, std::string>* uncoreCpu = nullptr;
    // A process or thread is measured: a counter that cannot be opened may
    // belong to a thread that ended meanwhile and is set aside. Otherwise it
    // ends the counting.
    bool tolerateFailures = false;
    // The descriptors the collector needs (said when the limit is reached).
    int descriptorsNeeded = 0;
};

class CounterSet {
public:
    // The most events a group may hold (more than any PMU counts at once).
    static constexpr size_t kMaxGroupEvents = 64;

    CounterSet() = default;
    ~CounterSet();

    CounterSet(const CounterSet&) = delete;
    CounterSet& operator=(const CounterSet&) = delete;

    // The one set-up of a counter: counting (no sampling), never grouped,
    // disabled until enabled, read with its times enabled and running; the
    // privilege levels that are not counted; inherited by the children of
    // the measured task when `inherit`.
    static perf_event_attr Attr(PerfEvent event, unsigned excludeUser = 0, unsigned excludeKernel = 0,
                                unsigned excludeHv = 0, bool inherit = false);

    // Forgets every counter and count and makes (cpus x threads) zeroed
    // slots per event.
    void Prepare(const PerfEventVec& events, size_t cpus, size_t threads);

    // Opens a counter per event, CPU and thread, each from the CPU it is
    // bound to. Returns the position of the first descriptor list it added.
    size_t Open(const PerfEventVec& events, const CounterOpening& opening);

    // Opens each group of events on every CPU and thread: the first event
    // leads, the others are opened into its group from the same CPU, and the
    // group is read in one call. A group whose counters cannot all be opened
    // is set aside whole (or ends the counting, as Open). Returns the position
    // of the first descriptor list it added.
    size_t OpenGroups(const std::vector<PerfEventVec>& groups, const CounterOpening& opening);

    // The groups opened, each leader first.
    const std::vector<PerfEventVec>& Groups() const { return m_groupEvents; }

    // ioctl(request) on every descriptor of the lists, failures ignored.
    static void Act(unsigned long request, const std::vector<std::vector<int>>& lists);
    // The same on the lists from position `first` on.
    void ActFrom(unsigned long request, size_t first) const;

    // Reads every counter into its slot.
    void Read();
    // Reads one counter into `slot` of `event`; -1 when the read fails (the
    // slot stays as it was).
    int ReadOne(int fd, PerfEvent event, int slot);

    // Turns the differences since the last computation into counts: per
    // second (`perSecond`) or over `seconds`, compensated for multiplexing
    // against the time each counter ran.
    void Compute(const PerfEventVec& events, const CoreList& cpus, double seconds, bool perSecond);

    // The period's total of `event` (0 for an event never computed).
    uint64_t Total(PerfEvent event) const;
    // Whether more than one group holds a copy of `event`.
    bool SharedByGroups(PerfEvent event) const;
    // The period's total of `event` as group `group`'s copy counted it, in
    // the slices of time the group ran: a figure of the group's events takes
    // its counts of the same moments from here. Total(event) for an event no
    // other group holds, a group without it, and after UseAverage().
    uint64_t GroupTotal(size_t group, PerfEvent event) const;
    // The sum of the totals of `events`.
    uint64_t Total(const PerfEventVec& events) const;
    // The period's count of `event` per position of the core list (none for
    // an event never computed).
    const std::vector<uint64_t>& CpuCounts(PerfEvent event) const;
    // The total as reports show it: held at its bound when it has one.
    uint64_t Count(PerfEvent event) const;
    // Holds the count of `event` at the count of `bound`: multiplexing scales
    // each counter on its own, so an estimate of misses can exceed the
    // references it is part of.
    void Bound(PerfEvent event, PerfEvent bound);
    // The sum of `event`'s per-CPU counts over the CPUs of `cpus` (the core
    // list computed with) numbered from `first` to `last`; a CPU named twice
    // counts once.
    uint64_t CpuRangeSum(PerfEvent event, const CoreList& cpus, int first, int last) const;
    // The running averages become the counts (for the closing report).
    void UseAverage();

    const CountMap& Totals() const { return m_totals; }
    const CoreCountMap& PerCpu() const { return m_perCpu; }
    const CountMap& Averages() const { return m_averages; }
    // The last period per event and CPU of the core list, summed over
    // threads before scaling: raw count difference, time enabled, time
    // running (the multiplexing share the data files report).
    const CounterSlotsMap& PeriodCpuTimes() const { return m_periodCpuTimes; }
    // Per descriptor list: the count slot of each descriptor.
    const std::vector<std::vector<int>>& Slots() const { return m_fdSlot; }
    // The position in the core list of the CPU each slot of `event` counts on.
    const std::vector<int>& SlotCpus(PerfEvent event) const;

    // Reads the counters of every set in one pass over the CPUs, each CPU
    // visited once for all of them. Each set then skips its next Read(),
    // whose readings these are.
    static void ReadTogether(const std::vector<CounterSet*>& sets);

    // The read calls made since the last call (one per counter, or per
    // group) and the wall time the reads took (Ostrum's own footprint); the
    // tally starts again.
    struct ReadCost {
        uint64_t counters = 0;
        double seconds = 0;
    };
    ReadCost TakeReadCost();

    // The counting cannot go on (said where it happened).
    bool Failed() const { return m_failed; }
    void Fail() { m_failed = true; }
    // The measured process or thread has ended.
    bool TargetGone() const { return m_targetGone; }
    void SetTargetGone() { m_targetGone = true; }
    // Counters follow every process and thread the measured one starts.
    bool Inherits() const { return m_inherit; }
    void SetInherit(bool inherit) { m_inherit = inherit; }

private:
    // The collector's named members refer into this storage.
    friend class Ostrum;

    std::vector<std::vector<int>> m_fds;
    bool m_firstRead = true;
    CounterSlotsMap m_last;
    CounterSlotsMap m_current;
    CoreCountMap m_perCpu;
    CountMap m_totals;
    CountMap m_averages;
    CounterSlotsMap m_periodCpuTimes;

    // m_fdEvent[k] is the event of m_fds[k], m_fdSlot[k][j] the slot of
    // descriptor m_fds[k][j]; m_slotCpuIndex[event][slot] the core-list
    // position of the CPU the slot counts on; m_slotsUsed[event] the next
    // slot to hand out.
    std::vector<PerfEvent> m_fdEvent;
    std::vector<std::vector<int>> m_fdSlot;
    std::map<PerfEvent, std::vector<int>> m_slotCpuIndex;
    std::map<PerfEvent, int> m_slotsUsed;

    std::map<PerfEvent, PerfEvent> m_countBounds;
    bool m_failed = false;
    bool m_targetGone = false;
    bool m_inherit = false;

    // Which entries of a core list are a CPU's first, for the core list
    // they were worked out for.
    mutable CoreList m_firstEntryOf;
    mutable std::vector<bool> m_isFirstEntry;

    uint64_t m_lastReadCounters = 0;
    double m_lastReadSeconds = 0;

    // What every period reads, worked out again only when counters were
    // opened: the descriptors in slot order (list, position), the CPU each
    // is bound to and the current slots of each list's event.
    bool m_readPlanStale = true;
    // Read by ReadTogether since the last Read().
    bool m_readAhead = false;
    std::vector<std::pair<uint32_t, uint32_t>> m_readItems;
    std::vector<int> m_readCpus;
    std::vector<std::vector<CounterTriple>*> m_readCurrentOf;

    // The groups: the descriptor list of each member (leader first), and
    // the id the group read gives each descriptor of those lists.
    std::vector<PerfEventVec> m_groupEvents;
    std::vector<std::vector<uint32_t>> m_groupLists;
    std::vector<std::vector<uint64_t>> m_fdIds;
    std::vector<bool> m_listGrouped;
    // The events several groups hold, and each group's total of its copies
    // of them for the period.
    std::set<PerfEvent> m_sharedEvents;
    std::vector<CountMap> m_groupTotals;
    void ComputeGroupTotals(const CoreList& coreList, double seconds, bool perSecond);

    void PlanReads();
    // Lays out one descriptor list (event copy) per CPU and thread: its
    // slots, and per item the CPU its counter opens on.
    std::vector<int> LayOut(PerfEvent event, const CounterOpening& opening, int uncoreCpu, std::vector<int>& itemCpu);
    // Reads the sets' counters in one pass over the CPUs, with each set's
    // tally of reads and their time.
    static void ReadPass(const std::vector<CounterSet*>& sets);
    // Reads item `i` of the plan: one counter, or a group.
    void ReadItem(size_t i);
    // Reads group `g`'s counters at position `j` of its lists in one call.
    void ReadGroup(size_t g, size_t j);
    // Says why an open failed; true when the counting ends.
    bool OpenFailed(const perf_event_attr& attr, int thread, int cpu, int groupFd, const CounterOpening& opening);
};

#endif
