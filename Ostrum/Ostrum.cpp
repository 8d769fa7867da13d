/*
 * Implements the collector base. The constructor binds the topology and count references to the
 * shared pieces, resolves the target's threads and core list, and sizes the descriptor need.
 * Opening, enabling, reading and computing are handed to the counter set, and PlanGroups may first
 * pack the formulas' events into groups before OpenPerf runs. Each period ComputeRes reads, picks
 * up new threads through addFdWithPid and then computes. A report starts with BeginReport and
 * builds a table, and Render prints it while m_printingTable keeps TableOf and EmptyTable from
 * copying the figures. Uncore events are found by globbing sysfs device directories and reading
 * each device's type, event code and cpumask.
 */
#include "Ostrum.h"

#include <glob.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "DieWalk.h"
#include "Logger.h"
#include "SysRoot.h"
#include "Target.h"
#include "TargetLookup.h"
#include "TaskState.h"
#include "common.h"

namespace {
Logger log;
String innerStr;

// Integer division that gives 0 for a zero divisor (a machine description
// without dies or sockets must not stop the program).
int Div(int a, int b)
{
    // Used for widths per processor: 4 dies of 11 columns over 2 processors gives Div(44, 2) = 22,
    // and 0 processors gives 0.
    return b == 0 ? 0 : a / b;
}

// Paths matching a pattern, sorted; directories get a trailing slash.
std::vector<std::string> Glob(const std::string& pattern)
{
    std::vector<std::string> result;
    glob_t found{};
    // GLOB_MARK appends '/' to each directory match, which is how GetUncoreEvents tells device
    // directories from files. Any failure, including no match, leaves the result empty.
    if (glob(pattern.c_str(), GLOB_MARK, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            result.emplace_back(found.gl_pathv[i]);
        }
    }
    // found starts zero-initialised, so globfree runs on the failure path as well as the success
    // path.
    globfree(&found);
    return result;
}

}  // namespace

// The base CollectorPieces is built first, so machine and counters already exist when the
// reference members below bind to their fields. Those references then track the pieces for the
// collector's life.
Ostrum::Ostrum(int pid, std::string cpu, ParamMap params)
    : CollectorPieces(Machine::Current()),
      m_processorCount(machine->processorCount),
      m_cores(machine->cores),
      m_corePerCluster(machine->corePerCluster),
      m_corePerDie(machine->corePerDie),
      m_corePerProcessor(machine->corePerProcessor),
      m_dieCount(machine->dieCount),
      m_diePerProcessor(machine->diePerProcessor),
      m_clusterCount(machine->clusterCount),
      m_clusterPerDie(machine->clusterPerDie),
      m_clusterPerSccl(machine->clusterPerSccl),
      m_ddrCtlPerDie(machine->ddrCtlPerDie),
      m_sccls(machine->sccls),
      m_fds(counters.m_fds),
      m_firstRead(counters.m_firstRead),
      m_perfCoreCountResMap(counters.m_perCpu),
      m_perfCountResMap(counters.m_totals),
      m_perfCountResAverageMap(counters.m_averages),
      m_countersLast(counters.m_last),
      m_countersCurrent(counters.m_current)
{
    QUENDAR_LOG_ENTRY();
    m_pid = pid;

    // The machine was read once for every collector; each still says what
    // it found, as its log has always shown.
    GetUncoreScclsNum();
    GetUncoreClusterPerDieNum();

    // The params are moved in before the keyword lookup below reads them from m_params.
    m_params = std::move(params);

    // The run's target, resolved once for all its collectors; a collector
    // made on its own resolves its own.
    const std::string& keywords = m_params["threadKeywords"];
    const Target* run = TargetScope::Current(pid, cpu, keywords);
    // A run-wide target in scope is copied. Otherwise the target is resolved here from the pid,
    // the cpu text and the keywords.
    const Target target = run != nullptr ? *run : Target::Resolve(pid, cpu, keywords);
    m_pidByTid = target.owner;
    m_pidSet = target.threads;
    // The add set starts as every thread, so the first OpenPerf opens counters for all of them.
    // addFdWithPid later narrows it to new threads only.
    m_pidAddSet = m_pidSet;
    m_cpuStr = target.cpuList;
    m_cpuNoneFlag = target.anyCpu;
    m_cpuIntVec = target.cpus;

    // A virtual call made inside a constructor resolves to Ostrum's own GetPerfEvents, which
    // returns an empty list.
    m_perfEvents = Ostrum::GetPerfEvents();
    // The descriptor need is events × CPUs × threads, e.g. 5 events on 4 CPUs for 3 threads gives
    // 60. PlanGroups recomputes it for a grouped run.
    m_fdMaxCount = static_cast<int>(m_perfEvents.size() * m_cpuIntVec.size() * m_pidSet.size());
    // A processor column spans its dies: 4 dies of width 11 over 2 processors gives 22.
    m_processorWidthShort = Div(m_dieCount * m_dieWidthShort, m_processorCount);
    m_processorWidthLong = Div(m_dieCount * m_dieWidthLong, m_processorCount);
}

Ostrum::~Ostrum()
{
    QUENDAR_LOG_ENTRY();
    // The counters close with the counter set.
}

// Re-resolves the core list from the cpu text against the current owner and threads. It updates
// m_cpuStr and m_cpuNoneFlag as a side effect, but leaves m_cpuIntVec unchanged and hands the list
// to the caller.
CoreList Ostrum::GetCoreList(std::string cpu)
{
    QUENDAR_LOG_ENTRY();
    Target target;
    target.pid = m_pid;
    target.owner = m_pidByTid;
    target.threads = m_pidSet;
    target.anyCpu = m_cpuNoneFlag;
    target.ResolveCpus(m_lop, std::move(cpu));
    m_cpuStr = target.cpuList;
    m_cpuNoneFlag = target.anyCpu;
    return target.cpus;
}

PerfEventVec Ostrum::GetPerfEvents()
{
    QUENDAR_LOG_ENTRY();
    return PerfEventVec();
}

void Ostrum::InsertEventsMap(std::string group, std::string name, PerfEvent event)
{
    m_eventsMap[group][name] = event;
    // The event is appended on every call, so registering the same name twice keeps one map entry
    // but puts the event twice in m_perfEvents.
    m_perfEvents.push_back(event);
}

std::map<PerfEvent, std::string> Ostrum::NamedEvents()
{
    std::map<PerfEvent, std::string> names;
    // emplace keeps the first name of each event. Groups are walked in key order and
    // m_eventsThisMap comes last, so a grouped name wins over a name from that map.
    for (const auto& [group, events] : m_eventsMap) {
        for (const auto& [name, event] : events) {
            names.emplace(event, name);
        }
    }
    for (const auto& [name, event] : m_eventsThisMap) {
        names.emplace(event, name);
    }
    return names;
}

std::vector<FormulaEvents> Ostrum::Formulas()
{
    return {};
}

void Ostrum::PlanGroups()
{
    const auto capacity = m_params.find("groupCounters");
    // Without the groupCounters param nothing changes and the run stays ungrouped.
    if (capacity == m_params.end()) {
        return;
    }
    m_grouped = true;
    // Only the collector's own core events are grouped: uncore counters
    // stay one per device.
    std::vector<FormulaEvents> formulas = Formulas();
    for (FormulaEvents& formula : formulas) {
        PerfEventVec own;
        for (const PerfEvent& event : formula.events) {
            // A formula keeps only events that have no uncore cpumask entry and that this
            // collector registered itself.
            if (m_uncoreCpuMask.count(event) == 0 &&
                std::find(m_perfEvents.begin(), m_perfEvents.end(), event) != m_perfEvents.end()) {
                own.push_back(event);
            }
        }
        formula.events = std::move(own);
    }
    // atoi gives 0 for text it cannot parse, and a negative value is clamped to 0 before planning.
    m_groupCounters = std::atoi(capacity->second.c_str());
    m_groupPlan = CounterGroups::Plan(formulas, static_cast<size_t>(std::max(m_groupCounters, 0)));
    m_formulaEvents.clear();
    for (const FormulaEvents& formula : formulas) {
        m_formulaEvents.push_back(formula.events);
    }
    m_ungroupedEvents.clear();
    // Every registered event not placed in a planned group, including each uncore event, is
    // counted on its own.
    for (const PerfEvent& event : m_perfEvents) {
        const bool inGroup = std::any_of(m_groupPlan.groups.begin(), m_groupPlan.groups.end(), [&](const PerfEventVec& g) {
            return std::find(g.begin(), g.end(), event) != g.end();
        });
        if (!inGroup) {
            m_ungroupedEvents.push_back(event);
        }
    }
    // The count is the plan's group counters plus the lone events, per CPU and per thread. For
    // example, 6 group counters and 2 lone events on 4 CPUs for 1 thread gives 32.
    m_fdMaxCount = static_cast<int>((m_groupPlan.counters + m_ungroupedEvents.size()) * m_cpuIntVec.size() *
                                    m_pidSet.size());
}

std::vector<CountMap> Ostrum::OwnGroupCounts() const
{
    // The result is sized only in a grouped run. The loop also stops at the plan's formula count
    // in case the plan is shorter.
    std::vector<CountMap> counts(m_grouped ? m_formulaEvents.size() : 0);
    for (size_t f = 0; f < counts.size() && f < m_groupPlan.formulaGroup.size(); ++f) {
        const int group = m_groupPlan.formulaGroup[f];
        // A negative group index marks a formula whose events were spread over several groups.
        if (group < 0) {
            continue;  // split over groups: nothing to take from one
        }
        for (const PerfEvent& event : m_formulaEvents[f]) {
            // Only events that other groups also count get this group's total; every other event
            // stays absent from the map.
            if (counters.SharedByGroups(event)) {
                counts[f][event] = counters.GroupTotal(static_cast<size_t>(group), event);
            }
        }
    }
    return counts;
}

bool Ostrum::InitPerf(PerfEventVec events)
{
    QUENDAR_LOG_ENTRY();
    m_perfEvents = std::move(events);
    // The counter set sizes its storage for these events × CPUs × threads.
    counters.Prepare(m_perfEvents, m_cpuIntVec.size(), m_pidSet.size());
    return true;
}

bool Ostrum::OpenPerf(PrivilegeMap attrParams)
{
    QUENDAR_LOG_ENTRY();
    CounterOpening opening;
    opening.cpus = &m_cpuIntVec;
    // Counters are opened only for the add set: every thread on the first call, and only newly
    // found threads when addFdWithPid calls this.
    opening.threads.assign(m_pidAddSet.begin(), m_pidAddSet.end());
    // Each exclude flag comes from the map when present and is 0 otherwise.
    opening.excludeUser = static_cast<unsigned>(attrParams.count("exclude_user") != 0 ? attrParams["exclude_user"] : 0);
    opening.excludeKernel =
        static_cast<unsigned>(attrParams.count("exclude_kernel") != 0 ? attrParams["exclude_kernel"] : 0);
    opening.excludeHv = static_cast<unsigned>(attrParams.count("exclude_hv") != 0 ? attrParams["exclude_hv"] : 0);
    opening.uncoreCpu = &m_uncoreCpuMask;
    // Open failures are tolerated only when measuring a process; a whole-machine collector does
    // not tolerate them.
    opening.tolerateFailures = m_pid != -1;
    opening.descriptorsNeeded = m_fdMaxCount;
    if (m_grouped) {
        // The groups open first, and the lone events open only if opening the groups did not put
        // the set into failure.
        counters.OpenGroups(m_groupPlan.groups, opening);
        if (!counters.Failed()) {
            counters.Open(m_ungroupedEvents, opening);
        }
        return false;
    }
    counters.Open(m_perfEvents, opening);
    return false;
}

bool Ostrum::StartPerf()
{
    QUENDAR_LOG_ENTRY();
    // Enables every descriptor opened so far.
    PerfAct(PERF_EVENT_IOC_ENABLE, m_fds);
    return true;
}

bool Ostrum::StopPerf()
{
    QUENDAR_LOG_ENTRY();
    PerfAct(PERF_EVENT_IOC_DISABLE, m_fds);
    return true;
}

bool Ostrum::PerfAct(unsigned long request, std::vector<std::vector<int>> fds)
{
    CounterSet::Act(request, fds);
    return true;
}

void Ostrum::addFdWithPid()
{
    QUENDAR_LOG_ENTRY();
    // Skips when counting the whole machine, when the pid is a thread of another owner, or when
    // counters are inherited, since child threads are then counted already.
    if (m_pid == -1 || m_pid != m_pidByTid || counters.Inherits()) {
        return;
    }
    m_pidAddSet.clear();
    const ThreadSet now = TargetLookup::ThreadsOf(m_lop, m_pid, m_params["threadKeywords"]);
    for (int tid : now) {
        // insert reports false for a known tid, so only threads new since the last check land in
        // the add set.
        if (m_pidSet.insert(tid).second) {
            m_pidAddSet.insert(tid);
        }
    }
    if (m_pidAddSet.empty()) {
        return;
    }
    // Descriptors from index before onward are the newly opened ones. Only they are enabled,
    // leaving the running counters untouched.
    const size_t before = m_fds.size();
    // New threads count in every privilege level, whatever -s said.
    OpenPerf(PrivilegeMap());
    counters.ActFrom(PERF_EVENT_IOC_ENABLE, before);
}

bool Ostrum::ComputeRes(int interval)
{
    QUENDAR_LOG_ENTRY();
    const bool ok = ReadPerfRes();
    if (ok) {
        // New threads are added after the read, so their counts start with the next period. A
        // failed read skips both this step and the compute.
        addFdWithPid();
        ComputeCounter(interval);
    }
    return ok;
}

void Ostrum::ComputeFinalRes(double seconds)
{
    QUENDAR_LOG_ENTRY();
    // The target is marked gone before this last read. The read then runs without ReadPerfRes's
    // state check, and the counts are scaled by the real seconds instead of an interval.
    counters.SetTargetGone();
    counters.Read();
    counters.Compute(m_perfEvents, m_cpuIntVec, seconds, m_bwFlag);
}

bool Ostrum::ReadPerfRes()
{
    QUENDAR_LOG_ENTRY();
    if (counters.Failed()) {
        return false;
    }
    if (m_pid != -1) {
        // An exited target that its parent has not reaped yet (a zombie)
        // has ended too: its counters would only repeat the last figures.
        const TaskState::State state = TaskState::Of(m_pid, m_pidByTid);
        if (state != TaskState::State::Running) {
            // A process already gone at the first read fails the whole set. Gone later, or in any
            // other non-running state, it only marks the target gone.
            if (state == TaskState::State::Gone && m_firstRead) {
                log.LogShow(NONE, "pid %d is not found, please check it", m_pid);
                counters.Fail();
                return false;
            }
            counters.SetTargetGone();
            return false;
        }
    }
    counters.Read();
    return true;
}

int Ostrum::ReadSigelFd(int fd, PerfEvent event, int slot)
{
    return counters.ReadOne(fd, event, slot);
}

void Ostrum::ComputeCounter(int interval)
{
    counters.Compute(m_perfEvents, m_cpuIntVec, interval, m_bwFlag);
}

uint64_t Ostrum::_GetEventsCount(PerfEvent event)
{
    return counters.Total(event);
}

uint64_t Ostrum::_GetEventsCount(PerfEventVec events)
{
    return counters.Total(events);
}

uint64_t Ostrum::Count(PerfEvent event) const
{
    return counters.Count(event);
}

Ostrum::ReadCost Ostrum::TakeReadCost()
{
    return counters.TakeReadCost();
}

void Ostrum::ReadWholeMachine(const std::vector<Ostrum*>& collectors)
{
    std::vector<CounterSet*> sets;
    for (Ostrum* collector : collectors) {
        // Only whole-machine collectors that have not failed join the shared read.
        if (collector->m_pid == -1 && !collector->counters.Failed()) {
            sets.push_back(&collector->counters);
        }
    }
    // With one set or none there is no shared read, and each collector reads its own counters.
    if (sets.size() > 1) {
        CounterSet::ReadTogether(sets);
    }
}

void Ostrum::BoundCount(PerfEvent event, PerfEvent bound)
{
    counters.Bound(event, bound);
}

void Ostrum::UseAverage()
{
    counters.UseAverage();
}

ReportTable Ostrum::Table(int interval)
{
    (void)interval;
    // GetPerfRes runs for its effects, and the table then reports that nothing was counted.
    GetPerfRes();
    return EmptyTable();
}

std::string Ostrum::Render(int interval)
{
    // The table is printed at once, from the figures the collector keeps:
    // made without a copy of them (a table handed to anyone else holds one).
    struct Printing {
        bool& flag;
        // The guard clears the flag when Render leaves, even if building or printing throws, so
        // later TableOf calls copy figures again.
        ~Printing() { flag = false; }
    } printing{m_printingTable};
    m_printingTable = true;
    // A table built while the flag is set holds no copy of the figures, and the printer reads the
    // live figures instead.
    const ReportTable table = Table(interval);
    return ReportTablePrinter::Print(table, figures);
}

ReportTable Ostrum::TableOf(std::string head, TableLayout layout, std::string foot) const
{
    ReportTable table;
    table.head = std::move(head);
    table.layout = std::move(layout);
    // Figures are copied only into a table that outlives Render's immediate printing.
    if (!m_printingTable) {
        table.figures = figures;
    }
    table.foot = std::move(foot);
    return table;
}

ReportTable Ostrum::EmptyTable() const
{
    ReportTable table;
    if (!m_printingTable) {
        table.figures = figures;
    }
    table.counted = false;
    return table;
}

std::string Ostrum::TitleLine(const std::string& title, int width)
{
    // For example, title "L3", pid -1 and cpu "0-3" gives " L3 (pid: -1 cpu: 0-3) " centred with
    // '#' padding to width.
    return m_str.FormatLen(" " + title + " (pid: " + std::to_string(m_pid) + " cpu: " + m_cpuStr + ") ", width,
                           "center", '#') +
           "\n";
}

uint64_t Ostrum::_GetCoresAndEventsCount(PerfEvent event, int startCore, int endCore)
{
    return counters.CpuRangeSum(event, m_cpuIntVec, startCore, endCore);
}

std::string Ostrum::GetPrintStr(PerfEventVec events, int interval)
{
    (void)events;
    (void)interval;
    QUENDAR_LOG_ENTRY();
    GetPerfRes();
    return std::string();
}

void Ostrum::GetPerfRes()
{
    QUENDAR_LOG_ENTRY();
}

std::vector<int> Ostrum::GetUncoreScclsNum()
{
    // Called from the constructor; the value is the machine's, which was read once for all
    // collectors.
    QUENDAR_LOG(INFO, "%s", machine->ScclsText().c_str());
    return machine->sccls;
}

int Ostrum::GetUncoreClusterPerDieNum()
{
    QUENDAR_LOG(INFO, "get uncore cluster per sccl num: %d", machine->clusterPerSccl);
    return machine->clusterPerSccl;
}

const char* const Ostrum::kUncoreCheckDevice = "/sys/bus/event_source/devices/vexa_sccl1_hha2";
const char* const Ostrum::kNoUncoreLine = "This OS is not support uncore events, L3 and DDR BW can't get";

bool Ostrum::HasUncore()
{
    // The check path is resolved under the machine root, as every sysfs path here is.
    return m_fop.ExistFile(SysRoot::Resolve(kUncoreCheckDevice));
}

PerfEventVec Ostrum::GetUncoreEvents(std::string parentPath, std::string subPath)
{
    PerfEventVec events;
    if (!HasUncore()) {
        log.LogShow(NONE, "%s", kNoUncoreLine);
        return events;
    }
    for (const std::string& device : Glob(SysRoot::Resolve(parentPath))) {
        // GLOB_MARK puts '/' on each directory, so plain files that match the pattern are skipped.
        if (device.empty() || device.back() != '/') {
            continue;  // not a directory
        }
        // The trailing slash is dropped so the event path built below has no double slash.
        const std::string dir = device.substr(0, device.size() - 1);
        for (const std::string& file : Glob(innerStr.GetCFormatStr("%s/events/%s", dir.c_str(), subPath.c_str()))) {
            const PerfEvent event = __GetUncoreSingelEvent(dir, file);
            // (0, 0) is what __GetUncoreSingelEvent returns for an offline cpumask CPU or an empty
            // type or code.
            if (event.first != 0 || event.second != 0) {
                events.push_back(event);
                // The cpumask text is kept per event. PlanGroups uses membership in this map to
                // keep uncore events out of groups, and OpenPerf passes the map on.
                m_uncoreCpuMask[event] = m_fop.ReadFile(dir + "/cpumask");
            }
        }
    }
    return events;
}

PerfEvent Ostrum::__GetUncoreSingelEvent(std::string devicePath, std::string eventFilePath)
{
    // Paths found by GetUncoreEvents are already under the machine root;
    // resolving them again leaves them unchanged.
    const std::string device = SysRoot::Resolve(devicePath);
    // atoi reads the leading CPU of the mask text, e.g. "24" or "24,48" gives 24. A device whose
    // CPU is offline yields no event.
    const int cpu = std::atoi(m_fop.ReadFile(device + "/cpumask").c_str());
    if (!m_lop.CheckCoreOnline(cpu)) {
        return PerfEvent(0, 0);
    }
    const std::string type = m_fop.ReadFile(device + "/type");
    std::string code = m_fop.ReadFile(SysRoot::Resolve(eventFilePath));
    // After both strips, e.g. "config=0x2c" becomes "2c", parsed as base 16 below. The type is
    // parsed as decimal.
    code = innerStr.ReplaceSub(code, "0x", "", 0);
    code = innerStr.ReplaceSub(code, "config=", "", 0);
    if (type.empty() || code.empty()) {
        return PerfEvent(0, 0);
    }
    return PerfEvent(static_cast<int32_t>(std::strtol(type.c_str(), nullptr, 10)),
                     static_cast<int32_t>(std::strtoul(code.c_str(), nullptr, 16)));
}

bool Ostrum::BeginReport(const std::string& title)
{
    // The figures begin under the title even when nothing was counted.
    figures.Begin(title);
    if (m_perfCountResMap.empty()) {
        // One write, the line and its end together (standard error is
        // unbuffered): a report without counts says it every period.
        std::cerr << "perf count is empty\n";
        return false;
    }
    return true;
}

std::string Ostrum::TableHeadRows(int leftWidth, int dieWidth, const std::vector<std::string>& heads,
                                  const std::string& dieRowEnd)
{
    const std::string left(static_cast<size_t>(leftWidth), ' ');
    // A processor's heading spans its dies and the bars between them.
    const int processorWidth = Div(m_dieCount * dieWidth, m_processorCount) + m_diePerProcessor;
    std::string text = left;
    for (int p = 0; p < m_processorCount; ++p) {
        text += m_str.FormatLen("CPU" + std::to_string(p), processorWidth, "center", ' ');
    }
    for (const std::string& head : heads) {
        if (!head.empty()) {
            text += m_str.FormatLen(head, dieWidth, "center", ' ');
        }
    }
    text += "\n" + left;
    for (int d = 0; d < m_dieCount; ++d) {
        // Dies are numbered within their processor; without a processor
        // count they keep their machine-wide number.
        const int shown = m_diePerProcessor == 0 ? d : d % m_diePerProcessor;
        text += m_str.FormatLen("Die" + std::to_string(shown), dieWidth, "center", ' ') + "|";
    }
    return text + dieRowEnd;
}

const DieWalk& Ostrum::Dies()
{
    // The walk is rebuilt when none exists yet or when Of rejects the cached one for the current
    // core list, die count or cores per die.
    if (!m_dies || !m_dies->Of(m_cpuIntVec, m_dieCount, m_corePerDie)) {
        m_dies = std::make_unique<DieWalk>(m_cpuIntVec, m_dieCount, m_corePerDie);
    }
    return *m_dies;
}

TableLayout Ostrum::BandwidthLayout() const
{
    TableLayout layout;
    layout.labelWidth = m_leftLenShort;
    layout.dieWidth = m_dieWidthLong;
    // Short label width, long die columns, and one TOTAL column suffixed " MB/s".
    layout.columns = {TableColumn{FigureColumn::Total, m_dieWidthLong, "center", " MB/s", ""}};
    return layout;
}

std::string Ostrum::GetPrintTitle(std::string title, bool longFlag, std::string appendCPUStr1,
                                  std::string appendCPUStr2)
{
    const int dieWidth = longFlag ? m_dieWidthLong : m_dieWidthShort;
    const int leftWidth = longFlag ? m_leftLenShort : m_leftLenLong;

    std::string line1 = " " + title + " (pid: " + std::to_string(m_pid) + " cpu: " + m_cpuStr + ")";
    // The first line is centred with '#' over the title width plus the left label width, so it
    // lines up with the heading rows below it.
    line1 = m_str.FormatLen(line1, m_titleWidth + leftWidth, "center", '#');
    return line1 + "\n" + TableHeadRows(leftWidth, dieWidth, {appendCPUStr1, appendCPUStr2}, "\n");
}
