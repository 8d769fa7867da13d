/*
 * Gathers a run's facts and turns each period's reports into a PeriodRecord, keeping per-CPU
 * counter sums across periods so that the closing average can carry the whole run's times. The
 * calls are expected in order: SetOptions, Start, EndPeriod once per period (optionally followed
 * by SetOwnCost), then EndAverage. m_last is the only record kept and is overwritten by each
 * EndPeriod and EndAverage, so a returned reference is valid until the next one. Period lengths
 * come from a monotonic clock, and the wall clock only labels start times.
 */
#include "RunData.h"

#include <dirent.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "FileOperate.h"
#include "Footprint.h"
#include "LinuxOperate.h"
#include "SysRoot.h"
#include "TargetLookup.h"

namespace {

const char* const kDevices = "/sys/bus/event_source/devices";

// Wall-clock seconds with microseconds, used only to label start times.
double WallSeconds()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1e6;
}

void AddTo(CounterTriple& sum, const CounterTriple& more)
{
    sum.value += more.value;
    sum.timeEnabled += more.timeEnabled;
    sum.timeRunning += more.timeRunning;
}

}  // namespace

void RunData::SetOptions(const std::vector<std::string>& modes, const PrivilegeMap& privileges, int pid,
                         const std::string& cpu, const std::string& keyword, const ParamMap& params)
{
    m_facts.modes = modes;
    m_facts.privileges = privileges;
    m_facts.pid = pid;
    m_facts.cpuOption = cpu;
    m_facts.keyword = keyword;
    // A missing "threadKeywords" parameter leaves the field empty.
    const auto keywords = params.find("threadKeywords");
    m_facts.threadKeywords = keywords == params.end() ? "" : keywords->second;
}

void RunData::Start(const RunShape& shape, const std::string& resultsDir, int interval, int times)
{
    LinuxOperate lop;
    m_facts.processorModel = lop.GetQuendarProcessor();
    m_facts.interval = interval;
    m_facts.periods = times;
    m_facts.resultsDir = resultsDir;
    m_facts.processors = shape.processors;
    m_facts.dies = shape.dies;
    m_facts.diesPerProcessor = shape.diesPerProcessor;
    m_facts.cpus = shape.cpus;
    m_facts.cpusPerDie = shape.cpusPerDie;
    // When the shape names no measured CPUs, the -c option text stands in its place.
    m_facts.cpusMeasured = shape.cpusMeasured.empty() ? m_facts.cpuOption : shape.cpusMeasured;
    m_facts.grouped = shape.grouped;
    m_facts.groupCounters = shape.groupCounters;
    m_facts.groups = shape.groups;
    m_devices = UncoreDevicesByType();
    m_facts.uncoreDevices.clear();
    // The map removes duplicate device names and sorts them: types 12, 12 and 15 mapping to "b",
    // "b" and "a" yield ["a", "b"].
    std::map<std::string, bool> used;
    for (const int type : shape.uncoreTypes) {
        const auto device = m_devices.find(type);
        if (device != m_devices.end()) {
            used[device->second] = true;
        }
    }
    for (const auto& [device, yes] : used) {
        m_facts.uncoreDevices.push_back(device);
    }
    // pid -1 means no target process. A pid whose owner differs from it is a thread, and its
    // command is looked up through the owner.
    if (m_facts.pid != -1) {
        const int owner = TargetLookup::OwnerOf(lop, m_facts.pid);
        m_facts.measuresThread = owner != m_facts.pid;
        m_facts.processCommand = m_facts.measuresThread ? lop.GetProcessFullCommandwithTid(owner, m_facts.pid)
                                                        : TargetLookup::CommandOf(lop, m_facts.pid);
    }
    // Both clocks are read together so that later wall starts can be derived from the monotonic
    // lengths.
    m_periodStartWall = WallSeconds();
    m_periodStartMono = Footprint::MonotonicSeconds();
    m_runStartMono = m_periodStartMono;
    m_facts.started = IsoTime(m_periodStartWall);
}

const PeriodRecord& RunData::EndPeriod(int index, std::vector<ReportRecord> reports, double cutShortSeconds)
{
    const double nowMono = Footprint::MonotonicSeconds();
    m_last = PeriodRecord();
    m_last.index = index;
    m_last.start = IsoTime(m_periodStartWall);
    m_last.lengthSec = nowMono - m_periodStartMono;
    m_last.cutShort = cutShortSeconds > 0;
    m_last.cutShortSeconds = cutShortSeconds;
    Take(reports, false);
    m_last.reports = std::move(reports);
    NoteShares(m_last);
    // The wall start moves forward by the measured length instead of being read again, so starts
    // and lengths agree: 100.0 plus 1.002 gives 101.002.
    m_periodStartWall += m_last.lengthSec;
    m_periodStartMono = nowMono;
    ++m_periodsDone;
    return m_last;
}

// Valid only after EndPeriod, because it amends the record that call left in m_last.
const PeriodRecord& RunData::SetOwnCost(const FootprintPeriod& cost)
{
    m_last.hasOwnCost = true;
    m_last.ownCost = cost;
    return m_last;
}

const PeriodRecord& RunData::EndAverage(std::vector<ReportRecord> reports)
{
    m_last = PeriodRecord();
    m_last.index = -1;
    m_last.start = m_facts.started;
    // The length runs to the end of the last period, not to now, so the time spent printing the
    // average is not counted.
    m_last.lengthSec = m_periodStartMono - m_runStartMono;
    m_last.periodsAveraged = m_periodsDone;
    Take(reports, true);
    m_last.reports = std::move(reports);
    NoteShares(m_last);
    return m_last;
}

void RunData::Take(std::vector<ReportRecord>& reports, bool average)
{
    for (size_t position = 0; position < reports.size(); ++position) {
        for (EventRecord& entry : reports[position].events) {
            if (entry.uncore) {
                const auto device = m_devices.find(entry.type);
                entry.device = device != m_devices.end() ? device->second : "";
            }
            const size_t cpus = entry.cpuTimes.size();
            // Sums are keyed by the report's position and the event, so report order must stay the
            // same every period.
            std::vector<CounterTriple>& run = m_runCpu[{position, PerfEvent(entry.type, entry.config)}];
            if (average) {
                // The average report's counts are the running average; its
                // times are those of the whole run.
                entry.cpuTimes = run;
                // The run's times are copied in and then cut or zero-padded to this entry's CPU
                // count.
                entry.cpuTimes.resize(cpus);
            } else {
                // A growing CPU count extends the sums with zero triples before adding.
                run.resize(cpus);
                for (size_t ci = 0; ci < cpus; ++ci) {
                    AddTo(run[ci], entry.cpuTimes[ci]);
                }
            }
            // The total is always recomputed from the per-CPU values, replacing any total given.
            entry.total = CounterTriple();
            for (const CounterTriple& cpu : entry.cpuTimes) {
                AddTo(entry.total, cpu);
            }
        }
    }
}

void RunData::NoteShares(PeriodRecord& period) const
{
    period.multiplexed = false;
    period.lowestShare = 1;
    for (ReportRecord& report : period.reports) {
        for (EventRecord& event : report.events) {
            for (size_t ci = 0; ci < event.cpuTimes.size(); ++ci) {
                const CounterTriple& times = event.cpuTimes[ci];
                // CPUs that were never enabled, or that ran for their whole enabled time, are not
                // multiplexed and are skipped.
                if (times.timeEnabled == 0 || times.timeRunning >= times.timeEnabled) {
                    continue;
                }
                // Example: 250 running out of 1000 enabled gives 0.25.
                const double share = static_cast<double>(times.timeRunning) / static_cast<double>(times.timeEnabled);
                if (!period.multiplexed || share < period.lowestShare) {
                    period.multiplexed = true;
                    period.lowestShare = share;
                    period.lowestEvent = event.name;
                    period.lowestDevice = event.device;
                    // -1 when the report lists fewer CPUs than the event has values.
                    period.lowestCpu = ci < report.cpus.size() ? report.cpus[ci] : -1;
                }
            }
        }
    }
}

std::string RunData::MultiplexNote(const PeriodRecord& period)
{
    // The average record (index -1) never gets a note.
    if (!period.multiplexed || period.index < 0) {
        return std::string();
    }
    std::string where = period.lowestEvent;
    // A device name is preferred over a CPU number.
    if (!period.lowestDevice.empty()) {
        where += " on " + period.lowestDevice;
    } else if (period.lowestCpu >= 0) {
        where += " on CPU " + std::to_string(period.lowestCpu);
    } else {
        where += " on any CPU";
    }
    char share[32];
    // 0.25 prints as "25.00%".
    std::snprintf(share, sizeof(share), "%.2f%%", period.lowestShare * 100);
    return "Counters multiplexed in period " + std::to_string(period.index) + ": lowest running share " + share +
           " (" + where + "); the figures are scaled estimates";
}

std::string RunData::IsoTime(double unixSeconds)
{
    const time_t whole = static_cast<time_t>(unixSeconds);
    // Milliseconds are truncated; the clamp guards floating-point error from reaching 1000.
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
    // Only a five-character "+hhmm" offset is changed; anything else is kept as strftime gave it.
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
    // A missing or unreadable directory gives an empty map.
    const std::string root = SysRoot::Resolve(kDevices);
    DIR* dir = opendir(root.c_str());
    if (dir == nullptr) {
        return devices;
    }
    FileOperate fop;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Only entries whose names start with "vexa_" are kept.
        if (name.rfind("vexa_", 0) != 0) {
            continue;
        }
        const std::string type = fop.ReadFile(root + "/" + name + "/type");
        if (!type.empty()) {
            // An empty type file is skipped. When two devices report the same type, the one read
            // last by readdir is kept.
            devices[std::atoi(type.c_str())] = name;
        }
    }
    closedir(dir);
    return devices;
}
