/*
 * Opens, reads and scales perf_event counters for a set of events over CPUs and threads, either
 * alone or in kernel counter groups. Prepare sizes each event's storage by slot (CPU-major,
 * thread-minor). Open and OpenGroups lay out descriptor lists and open them from each counter's
 * own CPU through PmuAccess::Visit, and Act or ActFrom sends ioctls to them. Each period, Read or
 * ReadTogether fills the current readings by a read plan that is rebuilt after every open. Compute
 * turns the differences from the last readings into per-CPU and total counts scaled by running
 * time, which Total, GroupTotal, Count, CpuCounts and CpuRangeSum serve until the next Compute.
 */
#include "CounterSet.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "Footprint.h"
#include "Logger.h"
#include "PmuAccess.h"
#include "common.h"

namespace {

// A CPU's count of the period, scaled for the share of the time its counter
// ran: per second, or over `seconds`; 0 for a counter that never ran.
uint64_t ScaledCount(uint64_t raw, uint64_t runningNs, double seconds, bool perSecond)
{
    if (runningNs == 0) {
        return 0;
    }
    // The count is extrapolated as if the counter had run all the time: raw 1000 over 0.5 s of
    // running gives 2000 per second, or 10000 when seconds is 5.
    const double rate = (1e9 / static_cast<double>(runningNs)) * static_cast<double>(raw);
    return perSecond ? static_cast<uint64_t>(rate) : static_cast<uint64_t>(seconds * rate);
}
Logger log;

// Returned by reference from SlotCpus for an unknown event, so it has to outlive every call.
const std::vector<int> kNoSlots;

// Marks a read item as a group's (its first number is then the group's).
constexpr uint32_t kGroupItem = 0x80000000u;

// Every descriptor of the lists that was opened, with the CPU it is bound to.
void OpenedOf(const std::vector<std::vector<int>>& lists, size_t first, std::vector<int>& fds, std::vector<int>& cpus)
{
    // Lists before `first` are skipped so that ActFrom can act only on lists appended by a later
    // Open or OpenGroups; unopened entries (-1) are left out.
    for (size_t k = first; k < lists.size(); ++k) {
        for (int fd : lists[k]) {
            if (fd >= 0) {
                fds.push_back(fd);
                cpus.push_back(PmuAccess::BoundCpu(fd));
            }
        }
    }
}

}  // namespace

CounterSet::~CounterSet()
{
    std::vector<int> fds;
    std::vector<int> cpus;
    OpenedOf(m_fds, 0, fds, cpus);
    // Each descriptor is closed from the CPU it is bound to, as the opens and reads are made.
    PmuAccess::Visit(cpus, [&](size_t i) { PmuAccess::Close(fds[i]); });
}

perf_event_attr CounterSet::Attr(PerfEvent event, unsigned excludeUser, unsigned excludeKernel, unsigned excludeHv,
                                 bool inherit)
{
    perf_event_attr attr;
    // Zeroing first leaves at 0 every field not set below.
    std::memset(&attr, 0, sizeof(attr));
    attr.type = static_cast<uint32_t>(event.first);
    attr.size = 112;
    attr.config = static_cast<uint64_t>(static_cast<int64_t>(event.second));
    // Time enabled and time running follow the value in each read, giving the triple that
    // ScaledCount needs.
    attr.read_format = PERF_FORMAT_TOTAL_TIME_ENABLED | PERF_FORMAT_TOTAL_TIME_RUNNING;
    // Counters start disabled and count only once an enable ioctl is sent through Act or ActFrom;
    // OpenGroups clears this for group members.
    attr.disabled = 1;
    // The masks keep only the lowest bit of each unsigned argument for the one-bit fields.
    attr.exclude_user = excludeUser & 1u;
    attr.exclude_kernel = excludeKernel & 1u;
    attr.exclude_hv = excludeHv & 1u;
    attr.inherit = inherit ? 1u : 0u;
    return attr;
}

void CounterSet::Prepare(const PerfEventVec& events, size_t cpus, size_t threads)
{
    // Every per-event and per-list table is emptied so a set can be prepared again for a new event
    // list; this includes the slot numbering in m_slotsUsed, so LayOut starts again at slot 0.
    m_fds.clear();
    m_fdEvent.clear();
    m_fdSlot.clear();
    m_totals.clear();
    m_averages.clear();
    m_perCpu.clear();
    m_last.clear();
    m_current.clear();
    m_slotCpuIndex.clear();
    m_slotsUsed.clear();
    m_fdIds.clear();
    m_listGrouped.clear();
    m_groupLists.clear();
    m_groupEvents.clear();
    m_sharedEvents.clear();
    m_groupTotals.clear();
    m_readPlanStale = true;
    const size_t slots = cpus * threads;
    for (const PerfEvent& event : events) {
        m_last[event].assign(slots, CounterTriple());
        m_current[event].assign(slots, CounterTriple());
        m_perCpu[event].assign(slots, 0);
        std::vector<int>& cpuIndex = m_slotCpuIndex[event];
        cpuIndex.resize(slots);
        for (size_t s = 0; s < slots; ++s) {
            // Slots run CPU-major: with 2 threads, slot 5 belongs to CPU index 2 and is its second
            // thread.
            cpuIndex[s] = static_cast<int>(s / threads);
        }
    }
}

std::vector<int> CounterSet::LayOut(PerfEvent event, const CounterOpening& opening, int uncoreCpu,
                                    std::vector<int>& itemCpu)
{
    const CoreList& coreList = *opening.cpus;
    const size_t threads = opening.threads.size();
    std::vector<int>& storageCpu = m_slotCpuIndex[event];
    std::vector<CounterTriple>& current = m_current[event];
    std::vector<CounterTriple>& last = m_last[event];
    // Each call continues numbering where the event's previous layout stopped, so an event laid
    // out twice (in two groups, or alone and in a group) gets fresh slots beyond the first
    // layout's instead of overwriting them.
    int& nextSlot = m_slotsUsed[event];

    std::vector<int> slots;
    for (size_t ci = 0; ci < coreList.size(); ++ci) {
        // An uncore counter puts every descriptor on its one designated CPU, while storageCpu
        // still records the core-list position ci, so Compute credits the count to that position.
        const int cpu = uncoreCpu != -2 ? uncoreCpu : coreList[ci];
        for (size_t ti = 0; ti < threads; ++ti) {
            const int slot = nextSlot++;
            if (static_cast<size_t>(slot) >= current.size()) {
                current.resize(static_cast<size_t>(slot) + 1);
                last.resize(static_cast<size_t>(slot) + 1);
            }
            if (static_cast<size_t>(slot) >= storageCpu.size()) {
                storageCpu.resize(static_cast<size_t>(slot) + 1);
            }
            storageCpu[slot] = static_cast<int>(ci);
            itemCpu.push_back(cpu);
            slots.push_back(slot);
        }
    }
    // The new list starts with every position at -1 and not grouped; Open or OpenGroups fills in
    // descriptors as they open, and OpenGroups sets the grouped flag.
    m_fds.emplace_back(slots.size(), -1);
    m_fdIds.emplace_back(slots.size(), 0);
    m_listGrouped.push_back(false);
    m_fdEvent.push_back(event);
    m_fdSlot.push_back(slots);
    return slots;
}

bool CounterSet::OpenFailed(const perf_event_attr& attr, int thread, int cpu, int groupFd,
                            const CounterOpening& opening)
{
    // errno is saved at once because getrlimit and the stream output may change it; it is restored
    // just before perror so the message describes the failed open.
    const int error = errno;
    if (error == EMFILE || error == ENFILE) {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        std::cerr << "Cannot open perf fd: too many open files (" << std::strerror(error)
                  << "); the counters need " << opening.descriptorsNeeded
                  << " descriptors and the open-files limit is " << static_cast<unsigned long long>(limit.rlim_cur)
                  << "; raise it (ulimit -n) or measure fewer CPUs or threads" << std::endl;
        // Returning true tells the caller to stop, and m_failed makes every remaining Visit
        // callback return without opening anything.
        m_failed = true;
        return true;
    }
    if (!opening.tolerateFailures) {
        std::cerr << "Cannot open perf fd!" << std::endl;
        errno = error;
        perror("__NR_perf_event_open");
        std::cerr << "attr.type: " << attr.type << " attr.config: " << attr.config << " pid: " << thread
                  << " cpu: " << cpu << " fd_group: " << groupFd << " flag:" << 0 << std::endl;
        m_failed = true;
        return true;
    }
    // A measured thread may have ended meanwhile: its reads fail later and
    // contribute nothing.
    return false;
}

size_t CounterSet::Open(const PerfEventVec& events, const CounterOpening& opening)
{
    // The descriptors are laid out event by event, CPU-major and thread-minor,
    // with their slots; the opens themselves are made CPU by CPU, each from
    // the CPU its counter is bound to.
    const std::vector<int>& threads = opening.threads;
    // firstList is the index the new lists start at; it is returned so a caller can enable or
    // disable just these lists through ActFrom.
    const size_t firstList = m_fds.size();
    std::vector<perf_event_attr> attrs;
    std::vector<int> itemCpu;
    std::vector<std::pair<size_t, size_t>> itemPlace;  // (event, position in its list)
    for (const PerfEvent& event : events) {
        attrs.push_back(Attr(event, opening.excludeUser, opening.excludeKernel, opening.excludeHv, m_inherit));

        // Uncore counters are always opened on the CPU their PMU designates.
        int uncoreCpu = -2;
        if (opening.uncoreCpu != nullptr) {
            auto mask = opening.uncoreCpu->find(event);
            if (mask != opening.uncoreCpu->end() && !mask->second.empty()) {
                // atoi takes the leading number of the PMU's CPU mask text, so a mask listing
                // several CPUs yields its first one.
                uncoreCpu = std::atoi(mask->second.c_str());
            }
        }
        // itemPlace gets one entry per descriptor, so the Visit callback, given an index into
        // itemCpu, finds the event's attr and the position within its list.
        const size_t items = LayOut(event, opening, uncoreCpu, itemCpu).size();
        for (size_t j = 0; j < items; ++j) {
            itemPlace.emplace_back(attrs.size() - 1, j);
        }
    }

    const size_t perCpu = threads.size();
    PmuAccess::Visit(itemCpu, [&](size_t item) {
        const size_t k = itemPlace[item].first;
        const size_t j = itemPlace[item].second;
        perf_event_attr& attr = attrs[k];
        if (m_failed) {
            return;  // the counting ends: nothing more is opened
        }
        // Positions are CPU-major and thread-minor, so j modulo the thread count picks the thread:
        // with 3 threads, position 4 is thread index 1 on the second CPU.
        const int thread = threads[j % perCpu];
        const int cpu = itemCpu[item];
        const int fd = PmuAccess::Open(&attr, thread, cpu, -1, 0);
        // A tolerated failure leaves the position at -1, and the read plan and Act then skip it.
        if (fd < 0 && OpenFailed(attr, thread, cpu, -1, opening)) {
            return;
        }
        m_fds[firstList + k][j] = fd;
    });
    // The next read rebuilds its plan so that it includes the new descriptors.
    m_readPlanStale = true;
    return firstList;
}

size_t CounterSet::OpenGroups(const std::vector<PerfEventVec>& groups, const CounterOpening& opening)
{
    const std::vector<int>& threads = opening.threads;
    const size_t firstList = m_fds.size();
    const size_t firstGroup = m_groupLists.size();
    std::vector<std::vector<perf_event_attr>> attrs;
    std::vector<int> itemCpu;
    std::vector<std::pair<size_t, size_t>> itemPlace;  // (group, position in its lists)
    for (const PerfEventVec& group : groups) {
        // ReadGroup's buffer holds at most kMaxGroupEvents values. A group that is empty or larger
        // than that is left out entirely: it gets no lists and no entry in m_groupLists.
        if (group.empty() || group.size() > kMaxGroupEvents) {
            continue;
        }
        std::vector<perf_event_attr> groupAttrs;
        std::vector<uint32_t> lists;
        std::vector<int> cpus;
        for (size_t m = 0; m < group.size(); ++m) {
            perf_event_attr attr =
                Attr(group[m], opening.excludeUser, opening.excludeKernel, opening.excludeHv, m_inherit);
            // PERF_FORMAT_GROUP makes a read of the leader return every member's value at once,
            // and PERF_FORMAT_ID tags each value with an id that ReadGroup matches against
            // m_fdIds.
            attr.read_format |= PERF_FORMAT_GROUP | PERF_FORMAT_ID;
            if (m > 0) {
                attr.disabled = 0;  // a member counts whenever its leader does
            }
            groupAttrs.push_back(attr);
            lists.push_back(static_cast<uint32_t>(m_fds.size()));
            // Every member is laid out over the same CPUs and threads, so the positions of the
            // last member serve for the whole group.
            cpus.clear();
            LayOut(group[m], opening, -2, cpus);
            // m_listGrouped.back() is the list LayOut has just appended, so PlanReads leaves it
            // out of the single reads.
            m_listGrouped.back() = true;
        }
        for (size_t j = 0; j < cpus.size(); ++j) {
            itemCpu.push_back(cpus[j]);
            // There is one item per position, not per member, because the callback opens the whole
            // group at that position.
            itemPlace.emplace_back(m_groupLists.size(), j);
        }
        m_groupLists.push_back(std::move(lists));
        m_groupEvents.push_back(group);
        attrs.push_back(std::move(groupAttrs));
    }
    // Counting runs over every group of the set, including groups from earlier calls. An event
    // held by two or more groups enters m_sharedEvents and gets per-group totals from
    // ComputeGroupTotals.
    std::map<PerfEvent, int> holders;
    for (const PerfEventVec& group : m_groupEvents) {
        for (const PerfEvent& event : group) {
            if (++holders[event] == 2) {
                m_sharedEvents.insert(event);
            }
        }
    }

    const size_t perCpu = threads.size();
    PmuAccess::Visit(itemCpu, [&](size_t item) {
        if (m_failed) {
            return;  // the counting ends: nothing more is opened
        }
        const size_t g = itemPlace[item].first;
        const size_t j = itemPlace[item].second;
        const std::vector<uint32_t>& lists = m_groupLists[g];
        const int thread = threads[j % perCpu];
        const int cpu = itemCpu[item];
        int leader = -1;
        for (size_t m = 0; m < lists.size(); ++m) {
            perf_event_attr& attr = attrs[g - firstGroup][m];
            // The leader opens with group fd -1 and each member with the leader's descriptor, so
            // all of them count in the same time slices.
            const int fd = PmuAccess::Open(&attr, thread, cpu, leader, 0);
            uint64_t id = 0;
            if (fd >= 0 && PmuAccess::EventId(fd, id)) {
                m_fds[lists[m]][j] = fd;
                m_fdIds[lists[m]][j] = id;
                // leader is taken only from the first member's descriptor.
                leader = m == 0 ? fd : leader;
                continue;
            }
            if (fd >= 0) {
                PmuAccess::Close(fd);
            }
            // A group counts whole or not at all.
            for (size_t o = m; o-- > 0;) {
                PmuAccess::Close(m_fds[lists[o]][j]);
                m_fds[lists[o]][j] = -1;
            }
            // Whatever OpenFailed returns, the group stays unopened at this position; a true
            // result also stops the opens still to come.
            OpenFailed(attr, thread, cpu, leader, opening);
            return;
        }
    });
    m_readPlanStale = true;
    return firstList;
}

void CounterSet::Act(unsigned long request, const std::vector<std::vector<int>>& lists)
{
    std::vector<int> fds;
    std::vector<int> cpus;
    OpenedOf(lists, 0, fds, cpus);
    // As in the destructor, each ioctl is sent from the descriptor's bound CPU.
    PmuAccess::Visit(cpus, [&](size_t i) { PmuAccess::Ioctl(fds[i], request); });
}

void CounterSet::ActFrom(unsigned long request, size_t first) const
{
    std::vector<int> fds;
    std::vector<int> cpus;
    OpenedOf(m_fds, first, fds, cpus);
    PmuAccess::Visit(cpus, [&](size_t i) { PmuAccess::Ioctl(fds[i], request); });
}

void CounterSet::Read()
{
    // Once ReadTogether has read this set, the set's own Read in the same period only clears the
    // flag, so the counters are not read twice.
    if (m_readAhead) {
        m_readAhead = false;  // read with the other sets this period
        return;
    }
    ReadPass({this});
}

void CounterSet::ReadTogether(const std::vector<CounterSet*>& sets)
{
    // Moving onto a CPU costs far more than reading its counters: every set
    // is read in the one visit of each CPU instead of a pass of its own.
    ReadPass(sets);
    // The flag is set after the shared pass, so the next Read of each set returns without reading.
    for (CounterSet* set : sets) {
        set->m_readAhead = true;
    }
}

void CounterSet::ReadPass(const std::vector<CounterSet*>& sets)
{
    // Every descriptor of each set in slot order, read from the CPU its
    // counter is bound to; the plan is made only when counters were opened:
    // this runs for every counter of every period.
    const double start = Footprint::MonotonicSeconds();
    std::vector<int> cpus;
    std::vector<std::pair<uint32_t, uint32_t>> items;  // (set, item of its plan)
    for (size_t s = 0; s < sets.size(); ++s) {
        CounterSet& set = *sets[s];
        set.m_firstRead = false;
        if (set.m_readPlanStale) {
            set.PlanReads();
        }
        // cpus and items grow in step, so Visit's index i names both the CPU to run on and the set
        // and plan item to read there.
        cpus.insert(cpus.end(), set.m_readCpus.begin(), set.m_readCpus.end());
        for (size_t i = 0; i < set.m_readItems.size(); ++i) {
            items.emplace_back(static_cast<uint32_t>(s), static_cast<uint32_t>(i));
        }
    }
    PmuAccess::Visit(cpus, [&](size_t i) { sets[items[i].first]->ReadItem(items[i].second); });
    // The pass's time is shared by the sets as their reads are.
    const double seconds = Footprint::MonotonicSeconds() - start;
    for (CounterSet* set : sets) {
        set->m_lastReadCounters = set->m_readItems.size();
        // Example: a 0.01 s pass over 100 items charges a set holding 30 of them 0.003 s; with no
        // items, every set gets 0.
        set->m_lastReadSeconds =
            items.empty() ? 0 : seconds * static_cast<double>(set->m_readItems.size()) / static_cast<double>(items.size());
    }
}

void CounterSet::ReadItem(size_t i)
{
    const size_t k = m_readItems[i].first;
    const size_t j = m_readItems[i].second;
    // The high bit marks a group item, and the rest of k is then a group index, not a list index.
    if ((k & kGroupItem) != 0) {
        ReadGroup(k & ~kGroupItem, j);
        return;
    }
    const int fd = m_fds[k][j];
    if (fd < 0) {
        return;  // set aside since the plan was made
    }
    const int slot = m_fdSlot[k][j];
    std::vector<CounterTriple>& current = *m_readCurrentOf[k];
    // A slot beyond the current readings goes through ReadOne, which grows the storage before
    // storing.
    if (static_cast<size_t>(slot) >= current.size()) {
        ReadOne(fd, m_fdEvent[k], slot);
        return;
    }
    uint64_t triple[3];
    if (PmuAccess::Read(fd, triple, sizeof(triple)) != static_cast<ssize_t>(sizeof(triple))) {
        // A short or failed read leaves the previous reading in place, so this slot adds nothing
        // for the period.
        return;
    }
    current[slot] = CounterTriple{triple[0], triple[1], triple[2]};
}

void CounterSet::PlanReads()
{
    m_readCurrentOf.assign(m_fds.size(), nullptr);
    m_readItems.clear();
    m_readCpus.clear();
    for (size_t k = 0; k < m_fds.size(); ++k) {
        // The pointer into m_current is taken once per list so ReadItem avoids a map lookup on
        // every read; std::map keeps its elements in place when others are inserted.
        m_readCurrentOf[k] = &m_current[m_fdEvent[k]];
        if (m_listGrouped[k]) {
            continue;  // read with its group
        }
        for (size_t j = 0; j < m_fds[k].size(); ++j) {
            if (m_fds[k][j] >= 0) {
                m_readItems.emplace_back(static_cast<uint32_t>(k), static_cast<uint32_t>(j));
                m_readCpus.push_back(PmuAccess::BoundCpu(m_fds[k][j]));
            }
        }
    }
    for (size_t g = 0; g < m_groupLists.size(); ++g) {
        // A group is read through its leader alone; a position whose leader did not open is
        // skipped together with its members.
        const std::vector<int>& leaders = m_fds[m_groupLists[g][0]];
        for (size_t j = 0; j < leaders.size(); ++j) {
            if (leaders[j] >= 0) {
                m_readItems.emplace_back(static_cast<uint32_t>(g) | kGroupItem, static_cast<uint32_t>(j));
                m_readCpus.push_back(PmuAccess::BoundCpu(leaders[j]));
            }
        }
    }
    m_readPlanStale = false;
}

void CounterSet::ReadGroup(size_t g, size_t j)
{
    const std::vector<uint32_t>& lists = m_groupLists[g];
    const int leader = m_fds[lists[0]][j];
    if (leader < 0) {
        return;  // set aside since the plan was made
    }
    // nr, time enabled, time running, then (value, id) per counter.
    const size_t n = lists.size();
    uint64_t words[3 + 2 * kMaxGroupEvents];
    const ssize_t bytes = static_cast<ssize_t>((3 + 2 * n) * sizeof(uint64_t));
    // The read must return exactly 3 + 2n words and report n counters, otherwise every member
    // keeps its previous reading; for n = 3 that is 9 words, 72 bytes.
    if (PmuAccess::Read(leader, words, sizeof(words)) != bytes || words[0] != n) {
        return;
    }
    const uint64_t enabled = words[1];
    const uint64_t running = words[2];
    for (size_t i = 0; i < n; ++i) {
        const uint64_t id = words[4 + 2 * i];
        // The kernel gives the leader first and the members in the order
        // they joined; the ids decide all the same.
        size_t m = i;
        // The id at the same position is checked first, and only a mismatch scans all members; an
        // id that no member has is skipped.
        if (m_fdIds[lists[m]][j] != id) {
            for (m = 0; m < n && m_fdIds[lists[m]][j] != id; ++m) {
            }
            if (m == n) {
                continue;
            }
        }
        const size_t k = lists[m];
        const int slot = m_fdSlot[k][j];
        std::vector<CounterTriple>& current = *m_readCurrentOf[k];
        if (static_cast<size_t>(slot) >= current.size()) {
            current.resize(static_cast<size_t>(slot) + 1);
            m_last[m_fdEvent[k]].resize(static_cast<size_t>(slot) + 1);
        }
        // Every member gets the group's own enabled and running times, so all the figures of a
        // group scale by one running share.
        current[slot] = CounterTriple{words[3 + 2 * i], enabled, running};
    }
}

int CounterSet::ReadOne(int fd, PerfEvent event, int slot)
{
    uint64_t triple[3];
    // Returns -1 when the descriptor is unopened or the read is short, and 0 when the reading was
    // stored.
    if (fd < 0 || PmuAccess::Read(fd, triple, sizeof(triple)) != static_cast<ssize_t>(sizeof(triple))) {
        return -1;
    }
    std::vector<CounterTriple>& current = m_current[event];
    // m_last grows with m_current, so Compute has a last reading for every slot it takes a
    // difference of.
    if (static_cast<size_t>(slot) >= current.size()) {
        current.resize(static_cast<size_t>(slot) + 1);
        m_last[event].resize(static_cast<size_t>(slot) + 1);
    }
    current[slot] = CounterTriple{triple[0], triple[1], triple[2]};
    return 0;
}

void CounterSet::Compute(const PerfEventVec& events, const CoreList& coreList, double seconds, bool perSecond)
{
    // Before the readings become the last ones.
    ComputeGroupTotals(coreList, seconds, perSecond);
    const size_t cpus = coreList.size();
    std::vector<uint64_t> coreCount(cpus);
    std::vector<uint64_t> coreTimeTotal(cpus);
    std::vector<uint64_t> coreTimeRunning(cpus);
    for (const PerfEvent& event : events) {
        uint64_t& total = m_totals[event];
        total = 0;
        std::fill(coreCount.begin(), coreCount.end(), 0);
        std::fill(coreTimeTotal.begin(), coreTimeTotal.end(), 0);
        std::fill(coreTimeRunning.begin(), coreTimeRunning.end(), 0);

        std::vector<CounterTriple>& current = m_current[event];
        std::vector<CounterTriple>& last = m_last[event];
        if (last.size() < current.size()) {
            last.resize(current.size());
        }
        const std::vector<int>& slotCpu = m_slotCpuIndex[event];
        for (size_t slot = 0; slot < current.size(); ++slot) {
            // A slot whose CPU index is unknown or outside coreList is skipped, and its last
            // reading is not advanced.
            const size_t ci = slot < slotCpu.size() ? static_cast<size_t>(slotCpu[slot]) : cpus;
            if (ci >= cpus) {
                continue;
            }
            // The differences are unsigned. All slots of one CPU index add into that index,
            // including the extra slots of a second layout.
            coreCount[ci] += current[slot].value - last[slot].value;
            coreTimeTotal[ci] += current[slot].timeEnabled - last[slot].timeEnabled;
            coreTimeRunning[ci] += current[slot].timeRunning - last[slot].timeRunning;
            // Storing the current reading as the last one makes the next Compute count only the
            // following period.
            last[slot] = current[slot];
        }

        std::vector<uint64_t>& perCore = m_perCpu[event];
        if (perCore.size() < cpus) {
            perCore.resize(cpus);
        }
        std::vector<CounterTriple>& times = m_periodCpuTimes[event];
        times.resize(cpus);
        for (size_t ci = 0; ci < cpus; ++ci) {
            // m_periodCpuTimes keeps this period's unscaled per-CPU differences.
            times[ci] = CounterTriple{coreCount[ci], coreTimeTotal[ci], coreTimeRunning[ci]};
        }
        for (size_t ci = 0; ci < cpus; ++ci) {
            // Each CPU is scaled by its own running time before summing, so a CPU whose counter
            // ran less is not undercounted in the total.
            const uint64_t count = ScaledCount(coreCount[ci], coreTimeRunning[ci], seconds, perSecond);
            perCore[ci] = count;
            total += count;
            if (g_loglevel.empty()) {
                continue;  // nothing would be logged: skip the formatting arguments
            }
            QUENDAR_LOG(DEBUG,
                        "vecCount: %d cpu : %d  core count: %llu total count: %llu timeRuning: %llu timeTotal: %llu "
                        "pmu config: 0x%04x",
                        static_cast<int>(ci), coreList[ci], static_cast<unsigned long long>(count),
                        static_cast<unsigned long long>(total), static_cast<unsigned long long>(coreTimeRunning[ci]),
                        static_cast<unsigned long long>(coreTimeTotal[ci]), static_cast<unsigned>(event.second));
        }

        // During the first Compute the map holds fewer entries than there are events, so the total
        // is stored as it is; afterwards it is averaged with the previous value: 100 then 200
        // gives 150, and a further 300 gives 225.
        if (m_averages.size() != events.size()) {
            m_averages[event] = total;
        } else {
            uint64_t& average = m_averages[event];
            average = (average + total) / 2;
        }
        QUENDAR_LOG(INFO, "Get perf count: %llu pmu type: 0x%04x pmu config: 0x%04x",
                    static_cast<unsigned long long>(total), static_cast<unsigned>(event.first),
                    static_cast<unsigned>(event.second));
    }
}

void CounterSet::ComputeGroupTotals(const CoreList& coreList, double seconds, bool perSecond)
{
    // The table gets one empty map per group when some event is shared and none otherwise; with no
    // map, GroupTotal falls back to Total.
    m_groupTotals.assign(m_sharedEvents.empty() ? 0 : m_groupLists.size(), CountMap());
    if (m_sharedEvents.empty()) {
        return;
    }
    const size_t cpus = coreList.size();
    std::vector<uint64_t> raw(cpus);
    std::vector<uint64_t> running(cpus);
    for (size_t g = 0; g < m_groupLists.size(); ++g) {
        for (const uint32_t k : m_groupLists[g]) {
            const PerfEvent event = m_fdEvent[k];
            if (m_sharedEvents.count(event) == 0) {
                continue;
            }
            std::fill(raw.begin(), raw.end(), 0);
            std::fill(running.begin(), running.end(), 0);
            const std::vector<CounterTriple>& current = m_current[event];
            const std::vector<CounterTriple>& last = m_last[event];
            const std::vector<int>& slotCpu = m_slotCpuIndex[event];
            // Only this copy's own slots are summed, giving the event's count as seen within group
            // g rather than over all its copies.
            for (const int slot : m_fdSlot[k]) {
                const size_t at = static_cast<size_t>(slot);
                if (slot < 0 || at >= current.size() || at >= slotCpu.size() ||
                    static_cast<size_t>(slotCpu[at]) >= cpus) {
                    continue;
                }
                // A slot with no last reading counts from zero.
                const CounterTriple before = at < last.size() ? last[at] : CounterTriple();
                raw[static_cast<size_t>(slotCpu[at])] += current[at].value - before.value;
                running[static_cast<size_t>(slotCpu[at])] += current[at].timeRunning - before.timeRunning;
            }
            // Scaled CPU by CPU, as the event's own total is.
            uint64_t total = 0;
            for (size_t ci = 0; ci < cpus; ++ci) {
                total += ScaledCount(raw[ci], running[ci], seconds, perSecond);
            }
            m_groupTotals[g][event] = total;
        }
    }
}

bool CounterSet::SharedByGroups(PerfEvent event) const
{
    return m_sharedEvents.count(event) != 0;
}

uint64_t CounterSet::GroupTotal(size_t group, PerfEvent event) const
{
    // A per-group total exists only for a shared event. Otherwise, or after UseAverage has cleared
    // the table, the event's total over all its copies is returned.
    if (group < m_groupTotals.size()) {
        const auto found = m_groupTotals[group].find(event);
        if (found != m_groupTotals[group].end()) {
            return found->second;
        }
    }
    return Total(event);
}

uint64_t CounterSet::Total(PerfEvent event) const
{
    const auto found = m_totals.find(event);
    return found == m_totals.end() ? 0 : found->second;
}

uint64_t CounterSet::Total(const PerfEventVec& events) const
{
    uint64_t sum = 0;
    for (const PerfEvent& event : events) {
        sum += Total(event);
    }
    return sum;
}

const std::vector<uint64_t>& CounterSet::CpuCounts(PerfEvent event) const
{
    // The static empty vector lets a reference be returned for an unknown event.
    static const std::vector<uint64_t> none;
    const auto found = m_perCpu.find(event);
    return found == m_perCpu.end() ? none : found->second;
}

uint64_t CounterSet::Count(PerfEvent event) const
{
    const uint64_t count = Total(event);
    const auto bound = m_countBounds.find(event);
    // With a bound set through Bound, the count is capped by the bound event's total: 120 against
    // a bound of 100 gives 100.
    return bound == m_countBounds.end() ? count : std::min(count, Total(bound->second));
}

void CounterSet::Bound(PerfEvent event, PerfEvent bound)
{
    m_countBounds[event] = bound;
}

uint64_t CounterSet::CpuRangeSum(PerfEvent event, const CoreList& cpus, int first, int last) const
{
    if (first > last) {
        return 0;
    }
    const auto found = m_perCpu.find(event);
    if (found == m_perCpu.end()) {
        return 0;
    }
    const std::vector<uint64_t>& perCore = found->second;
    // The first-occurrence flags depend only on the core list, so they are recomputed only when a
    // different list is passed.
    if (m_firstEntryOf != cpus) {
        m_firstEntryOf = cpus;
        m_isFirstEntry.assign(cpus.size(), true);
        for (size_t i = 0; i < cpus.size(); ++i) {
            for (size_t j = 0; j < i; ++j) {
                if (cpus[j] == cpus[i]) {
                    m_isFirstEntry[i] = false;
                    break;
                }
            }
        }
    }
    uint64_t sum = 0;
    for (size_t i = 0; i < cpus.size() && i < perCore.size(); ++i) {
        const int cpu = cpus[i];
        // The range is inclusive and each CPU counts once: for cpus {0,1,1,3} and range 1..3,
        // positions 1 and 3 are summed and the repeated CPU 1 at position 2 is left out.
        if (cpu >= first && cpu <= last && m_isFirstEntry[i]) {
            sum += perCore[i];
        }
    }
    return sum;
}

void CounterSet::UseAverage()
{
    // The totals become the running averages, while the per-CPU counts keep the last period's
    // values.
    m_totals = m_averages;
    m_groupTotals.clear();  // the averages are of the events, over all their copies
}

const std::vector<int>& CounterSet::SlotCpus(PerfEvent event) const
{
    const auto found = m_slotCpuIndex.find(event);
    return found == m_slotCpuIndex.end() ? kNoSlots : found->second;
}

CounterSet::ReadCost CounterSet::TakeReadCost()
{
    // Taking the cost resets it, so a second call before the next read pass returns zeros.
    const ReadCost cost{m_lastReadCounters, m_lastReadSeconds};
    m_lastReadCounters = 0;
    m_lastReadSeconds = 0;
    return cost;
}
