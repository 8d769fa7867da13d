#include "RunData.h"

#include <dirent.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "DieWalk.h"
#include "FileOperate.h"
#include "Footprint.h"
#include "LinuxOperate.h"
#include "ReportRegistry.h"
#include "SysRoot.h"
#include "TargetLookup.h"

namespace {

const char* const kDevices = "/sys/bus/event_source/devices";

double WallSeconds()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1e6;
}

// Which report a collector makes, as the data files name it.
std::string PartOf(const Ostrum* collector)
{
    const ReportKind* kind = ReportRegistry::KindOf(collector);
    return kind == nullptr ? "other" : kind->part;
}

void AddTo(CounterTriple& sum, const CounterTriple& more)
{
    sum.value += more.value;
    sum.timeEnabled += more.timeEnabled;
    sum.timeRunning += more.timeRunning;
}

}  // namespace

void RunData::SetOptions(const ModeMap& modes, const PrivilegeMap& privileges, int pid, const std::string& cpu,
                         const std::string& keyword, const ParamMap& params)
{
    m_facts.modes.clear();
    for (const ModeKind& mode : ReportRegistry::Modes()) {
        const auto found = modes.find(mode.mode);
        if (found != modes.end() && found->second) {
            m_facts.modes.emplace_back(mode.mode);
        }
    }
    m_facts.privileges = privileges;
    m_facts.pid = pid;
    m_facts.cpuOption = cpu;
    m_facts.keyword = keyword;
    const auto keywords = params.find("threadKeywords");
    m_facts.threadKeywords = keywords == params.end() ? "" : keywords->second;
}

void RunData::Start(const std::vector<Ostrum*>& collectors, const std::string& resultsDir, int interval, int times)
{
    LinuxOperate lop;
    m_names.clear();
    m_facts.processorModel = lop.GetQuendarProcessor();
    m_facts.interval = interval;
    m_facts.periods = times;
    m_facts.resultsDir = resultsDir;
    m_facts.cpusMeasured = m_facts.cpuOption;
    if (!collectors.empty()) {
        const Ostrum* first = collectors.front();
        m_facts.processors = first->m_processorCount;
        m_facts.dies = first->m_dieCount;
        m_facts.diesPerProcessor = first->m_diePerProcessor;
        m_facts.cpus = first->m_cores;
        m_facts.cpusPerDie = first->m_corePerDie;
    }
    // The uncore collector counts the whole machine whatever -c said; the
    // CPUs measured are those of the core collectors.
    for (Ostrum* collector : collectors) {
        const ReportKind* kind = ReportRegistry::KindOf(collector);
        if (kind == nullptr || !kind->wholeMachine) {
            m_facts.cpusMeasured = collector->m_cpuStr;
            break;
        }
    }
    m_devices = UncoreDevicesByType();
    m_facts.uncoreDevices.clear();
    std::map<std::string, bool> used;
    for (Ostrum* collector : collectors) {
        for (const auto& [event, mask] : collector->m_uncoreCpuMask) {
            const auto device = m_devices.find(event.first);
            if (device != m_devices.end()) {
                used[device->second] = true;
            }
        }
    }
    for (const auto& [device, yes] : used) {
        m_facts.uncoreDevices.push_back(device);
    }
    if (m_facts.pid != -1) {
        const int owner = TargetLookup::OwnerOf(lop, m_facts.pid);
        m_facts.measuresThread = owner != m_facts.pid;
        m_facts.processCommand = m_facts.measuresThread ? lop.GetProcessFullCommandwithTid(owner, m_facts.pid)
                                                        : TargetLookup::CommandOf(lop, m_facts.pid);
    }
    m_periodStartWall = WallSeconds();
    m_periodStartMono = Footprint::MonotonicSeconds();
    m_runStartMono = m_periodStartMono;
    m_facts.started = IsoTime(m_periodStartWall);
}

const PeriodRecord& RunData::EndPeriod(int index, const std::vector<Ostrum*>& collectors, double cutShortSeconds)
{
    const double nowMono = Footprint::MonotonicSeconds();
    m_last = PeriodRecord();
    m_last.index = index;
    m_last.start = IsoTime(m_periodStartWall);
    m_last.lengthSec = nowMono - m_periodStartMono;
    m_last.cutShort = cutShortSeconds > 0;
    m_last.cutShortSeconds = cutShortSeconds;
    for (size_t i = 0; i < collectors.size(); ++i) {
        m_last.reports.push_back(Capture(i, collectors[i], false));
    }
    NoteShares(m_last);
    m_periodStartWall += m_last.lengthSec;
    m_periodStartMono = nowMono;
    ++m_periodsDone;
    return m_last;
}

const PeriodRecord& RunData::SetOwnCost(const FootprintPeriod& cost)
{
    m_last.hasOwnCost = true;
    m_last.ownCost = cost;
    return m_last;
}

const PeriodRecord& RunData::EndAverage(const std::vector<Ostrum*>& collectors)
{
    m_last = PeriodRecord();
    m_last.index = -1;
    m_last.start = m_facts.started;
    m_last.lengthSec = m_periodStartMono - m_runStartMono;
    m_last.periodsAveraged = m_periodsDone;
    for (size_t i = 0; i < collectors.size(); ++i) {
        m_last.reports.push_back(Capture(i, collectors[i], true));
    }
    NoteShares(m_last);
    return m_last;
}

ReportRecord RunData::Capture(size_t position, Ostrum* collector, bool average)
{
    ReportRecord record;
    record.report = collector->Figures().Report();
    record.part = PartOf(collector);
    record.pid = collector->m_pid;
    record.cpuList = collector->m_cpuStr;
    record.perSecond = collector->m_bwFlag;
    record.figures = collector->Figures().Figures();
    // Per-CPU entries belong to the reports with die columns; top-down sums
    // the whole set and the uncore counters are the machine's.
    const DieWalk walk(collector->m_cpuIntVec, collector->m_dieCount, collector->m_corePerDie);
    const ReportKind* kind = ReportRegistry::KindOf(collector);
    record.perCpu = walk.HasDies() && (kind == nullptr || kind->perCpu);
    record.cpus = collector->m_cpuIntVec;
    // A collector's events and their names are fixed once it counts.
    if (position >= m_names.size()) {
        m_names.resize(position + 1);
    }
    if (!m_names[position].first) {
        m_names[position] = {true, collector->NamedEvents()};
    }
    const std::map<PerfEvent, std::string>& names = m_names[position].second;
    const size_t cpus = collector->m_cpuIntVec.size();
    for (const PerfEvent& event : collector->m_perfEvents) {
        EventRecord entry;
        entry.type = event.first;
        entry.config = event.second;
        const auto name = names.find(event);
        if (name != names.end()) {
            entry.name = name->second;
        } else {
            char text[64];
            std::snprintf(text, sizeof(text), "type %d config 0x%04x", event.first,
                          static_cast<unsigned>(event.second));
            entry.name = text;
        }
        if (collector->m_uncoreCpuMask.count(event) != 0) {
            const auto device = m_devices.find(event.first);
            entry.device = device != m_devices.end() ? device->second : "";
        }
        entry.count = collector->Count(event);

        const auto key = std::make_pair(position, event);
        std::vector<CounterTriple> times(cpus);
        const auto period = collector->Counters().PeriodCpuTimes().find(event);
        if (period != collector->Counters().PeriodCpuTimes().end()) {
            for (size_t ci = 0; ci < cpus && ci < period->second.size(); ++ci) {
                times[ci] = period->second[ci];
            }
        }
        if (average) {
            // The average report's counts are the running average; its times
            // are those of the whole run.
            times = m_runCpu[key];
            times.resize(cpus);
        } else {
            std::vector<CounterTriple>& run = m_runCpu[key];
            run.resize(cpus);
            for (size_t ci = 0; ci < cpus; ++ci) {
                AddTo(run[ci], times[ci]);
            }
        }
        for (const CounterTriple& cpu : times) {
            AddTo(entry.total, cpu);
        }
        if (record.perCpu) {
            const auto perCpu = collector->m_perfCoreCountResMap.find(event);
            entry.cpuCounts.assign(cpus, 0);
            if (perCpu != collector->m_perfCoreCountResMap.end()) {
                for (size_t ci = 0; ci < cpus && ci < perCpu->second.size(); ++ci) {
                    entry.cpuCounts[ci] = perCpu->second[ci];
                }
            }
        }
        entry.cpuTimes = times;
        record.events.push_back(std::move(entry));
    }
    return record;
}

void RunData::NoteShares(PeriodRecord& period) const
{
    period.multiplexed = false;
    period.lowestShare = 1;
    for (ReportRecord& report : period.reports) {
        for (EventRecord& event : report.events) {
            for (size_t ci = 0; ci < event.cpuTimes.size(); ++ci) {
                const CounterTriple& times = event.cpuTimes[ci];
                if (times.timeEnabled == 0 || times.timeRunning >= times.timeEnabled) {
                    continue;
                }
                const double share = static_cast<double>(times.timeRunning) / static_cast<double>(times.timeEnabled);
                if (!period.multiplexed || share < period.lowestShare) {
                    period.multiplexed = true;
                    period.lowestShare = share;
                    period.lowestEvent = event.name;
                    period.lowestDevice = event.device;
                    period.lowestCpu = ci < report.cpus.size() ? report.cpus[ci] : -1;
                }
            }
        }
    }
}

std::string RunData::MultiplexNote(const PeriodRecord& period)
{
    if (!period.multiplexed || period.index < 0) {
        return std::string();
    }
    std::string where = period.lowestEvent;
    if (!period.lowestDevice.empty()) {
        where += " on " + period.lowestDevice;
    } else if (period.lowestCpu >= 0) {
        where += " on CPU " + std::to_string(period.lowestCpu);
    } else {
        where += " on any CPU";
    }
    char share[32];
    std::snprintf(share, sizeof(share), "%.2f%%", period.lowestShare * 100);
    return "Counters multiplexed in period " + std::to_string(period.index) + ": lowest running share " + share +
           " (" + where + "); the figures are scaled estimates";
}

std::string RunData::IsoTime(double unixSeconds)
{
    const time_t whole = static_cast<time_t>(unixSeconds);
    int millis = static_cast<int>((unixSeconds - static_cast<double>(whole)) * 1000);
    if (millis > 999) {
        millis = 999;
    }
    tm local{};
    localtime_r(&whole, &local);
    char date[64];
    char zone[16];
    std::strftime(date, sizeof(date), "%Y-%m-%dT%H:%M:%S", &local);
    std::strftime(zone, sizeof(zone), "%z", &local);
    std::string offset = zone;
    if (offset.size() == 5) {
        offset.insert(3, ":");  // +0100 -> +01:00
    }
    char text[96];
    std::snprintf(text, sizeof(text), "%s.%03d%s", date, millis, offset.c_str());
    return text;
}

std::map<int, std::string> RunData::UncoreDevicesByType()
{
    std::map<int, std::string> devices;
    const std::string root = SysRoot::Resolve(kDevices);
    DIR* dir = opendir(root.c_str());
    if (dir == nullptr) {
        return devices;
    }
    FileOperate fop;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("vexa_", 0) != 0) {
            continue;
        }
        const std::string type = fop.ReadFile(root + "/" + name + "/type");
        if (!type.empty()) {
            devices[std::atoi(type.c_str())] = name;
        }
    }
    closedir(dir);
    return devices;
}
