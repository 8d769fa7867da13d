/*
 * Runs one measurement from start to end. The constructor picks the collectors for the asked modes
 * and the processor model, creates the results file unless the run is until stopped, and raises
 * the open-files soft limit to fit the collectors' descriptors. run opens and starts every
 * collector through Prepare, then for each period sleeps, reads and lays out the collectors'
 * reports, prints them and appends them to the results file, and hands the period to the run
 * recorder. After the last period the counters are stopped and the reports are computed once more
 * over their running averages. The destructor frees the collectors, restores the limit read at
 * construction, and keeps or discards the results.
 */
#include "PerfMixed.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <algorithm>
#include <iostream>
#include <utility>

#include "Logger.h"
#include "Machine.h"
#include "MachineContext.h"
#include "OstrumModel.h"
#include "ReportCodec.h"
#include "ReportRegistry.h"
#include "RunRecordsOf.h"
#include "StopSignal.h"
#include "PlainLine.h"
#include "Target.h"
#include "TargetLookup.h"
#include "TargetWatch.h"
#include "Text.h"
#include "common.h"
#include "obfuscator.h"

namespace {
Logger log;
String innerStr;

const char* kTimeFormat = "%Y-%m-%d %H:%M:%S.%(MS)";

// Maps a limit to an int for the fields that keep the original limits: unlimited, or anything
// above INT32_MAX, becomes -1, while 1024 stays 1024.
int ToInt(rlim_t value)
{
    return value == RLIM_INFINITY || value > static_cast<rlim_t>(INT32_MAX) ? -1 : static_cast<int>(value);
}

// The modes asked for, in the order of the help.
std::vector<std::string> ModesAsked(const ModeMap& modes)
{
    std::vector<std::string> asked;
    // Walks the registry's modes rather than the map, so the list follows the registry's order,
    // and a mode present in the map with a false value is left out.
    for (const ModeKind& mode : ReportRegistry::Modes()) {
        const auto found = modes.find(mode.mode);
        if (found != modes.end() && found->second) {
            asked.emplace_back(mode.mode);
        }
    }
    return asked;
}

}  // namespace

PerfMixed::PerfMixed(ModeMap modes, PrivilegeMap attrParams, int pid, std::string cpu, std::string outKeywords,
                     ParamMap params, ResultsDir results)
    : m_results(std::move(results))
{
    QUENDAR_LOG_ENTRY();
    // Takes the parameters before any of them is moved from below.
    m_record.SetOptions(ModesAsked(modes), attrParams, pid, cpu, outKeywords, params);
    m_pid = pid;
    m_keywords = std::move(outKeywords);
    m_params = std::move(params);
    // Needs m_params set first, since it reads threadKeywords from it.
    InitPerfClasses(std::move(modes), pid, std::move(cpu));
    // Only the key's presence counts, whatever its value.
    m_untilStopped = m_params.count("untilStopped") != 0;
    const auto textfileDir = m_params.find("textfileDir");
    m_record.Watch(textfileDir == m_params.end() ? std::string() : textfileDir->second, !m_untilStopped);
    if (!m_untilStopped) {
        m_resFile = GetResFilePath();
    }
    m_attrParamsMap = std::move(attrParams);
    // Runs after InitPerfClasses because it sums the collectors' m_fdMaxCount.
    SetOpenFilesLimit();
    m_dieCount = Machine::Current()->dieCount;
}

PerfMixed::~PerfMixed()
{
    QUENDAR_LOG_ENTRY();
    for (Ostrum* collector : m_perfClasses) {
        delete collector;
    }
    m_perfClasses.clear();
    // The original limits are put back only when getrlimit succeeded at construction.
    if (m_limitRead && setrlimit(RLIMIT_NOFILE, &m_limitOrigin) != 0) {
        std::cerr << "set open files params failed;" << std::endl;
    }
    // A run stopped before its average still leaves its data files whole.
    m_record.Stop();
    // The figures above were taken with BIOS settings that are about to
    // change: said again last, where a user reads the end of a long run.
    if (m_record.BiosChangesPending() && ResultsSaved()) {
        _Say(kBiosChangesPendingLine);
    }
    if (m_untilStopped) {
        // Nothing was kept but the metrics file.
    } else if (m_results.Finish()) {
        std::cout << "Print info is saved to " << m_resFile << std::endl;
    } else {
        // The failure was shown with the file and the reason; a partial file
        // would pass for the run's results, and so would the data files.
        m_record.Discard();
        m_results.Discard();
    }
}

void PerfMixed::DiscardUnstarted()
{
    // Once any report has been written, the results are kept here; the destructor decides their
    // fate.
    if (!m_results.Written()) {
        m_record.Discard();
        m_results.Discard();
    }
}

bool PerfMixed::ResultsSaved() const
{
    // A run until stopped keeps no results file, so there is nothing that could have failed.
    return m_untilStopped || m_results.Saved();
}

bool PerfMixed::Failed() const
{
    return m_failed;
}

bool PerfMixed::_Save(const std::string& text)
{
    // In a run until stopped nothing is written and the save counts as done.
    return m_untilStopped || m_results.Append(text);
}

bool PerfMixed::InitPerfClasses(ModeMap modes, int pid, std::string cpu)
{
    QUENDAR_LOG_ENTRY();
    const OstrumModel& model = OstrumModels::Of(m_lop.GetQuendarProcessor());
    // The target is resolved once; every collector made here takes it.
    const std::string keywords = m_params["threadKeywords"];
    const Target target = Target::Resolve(pid, cpu, keywords);
    // The owning process: equal to m_pid when a process was given, different when a thread id was
    // given, which run and _SayEnded use to tell the two apart.
    m_pidByTid = target.owner;
    const TargetScope scope(target, cpu, keywords);
    m_perfClasses = ReportRegistry::Make(model, modes, pid, cpu, m_params);
    for (Ostrum* collector : m_perfClasses) {
        collector->PlanGroups();
    }
    for (const Ostrum* collector : m_perfClasses) {
        // Any collector that reports in the right column turns on the side-by-side layout in
        // _Layout.
        if (collector->Kind()->column == ReportColumn::Right) {
            m_ifTopDown = true;
        }
    }
    return true;
}

std::string PerfMixed::GetResFilePath()
{
    QUENDAR_LOG_ENTRY();
    // The file is created once; on failure the error goes to stderr and File() is returned all the
    // same.
    if (!m_results.Created() && !m_results.Create(m_keywords)) {
        std::cerr << m_results.Error() << std::endl;
    }
    return m_results.File();
}

void PerfMixed::SetOpenFilesLimit()
{
    QUENDAR_LOG_ENTRY();
    // A base of 1024 plus each collector's most descriptors: collectors needing 500 and 300 give
    // 1824.
    long long needed = 1024;
    for (Ostrum* collector : m_perfClasses) {
        needed += collector->m_fdMaxCount;
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        std::cerr << "get open files params failed;" << std::endl;
        return;
    }
    m_limitRead = true;
    m_limitOrigin = limit;
    m_openFilesSoftLimitOrgin = ToInt(limit.rlim_cur);
    m_openFilesHardtLimitOrgin = ToInt(limit.rlim_max);
    // Even when nothing is raised, the limits were recorded above so the destructor restores them.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= static_cast<rlim_t>(needed)) {
        return;
    }
    if (limit.rlim_cur == RLIM_INFINITY) {
        return;
    }
    rlimit raised{};
    // With soft 1024, hard 4096 and 1824 needed, the request is 1824/4096; with hard 1024 it
    // becomes 1824/1824.
    raised.rlim_cur = static_cast<rlim_t>(needed);
    // Never lower the hard limit: an unprivileged run could not raise it back.
    raised.rlim_max = std::max(limit.rlim_max, raised.rlim_cur);
    if (limit.rlim_max == RLIM_INFINITY) {
        raised.rlim_max = RLIM_INFINITY;
    }
    // A failure is reported but not fatal: the run goes on with the old limit.
    if (setrlimit(RLIMIT_NOFILE, &raised) != 0) {
        std::cerr << "set open files params failed;" << std::endl;
        std::cerr << "the counters need " << needed << " open files but the limit stays at "
                  << static_cast<unsigned long long>(limit.rlim_cur)
                  << "; counters beyond it cannot be opened (raise it with ulimit -n, or measure fewer CPUs or threads)"
                  << std::endl;
    }
}

void PerfMixed::Prepare()
{
    QUENDAR_LOG_ENTRY();
    // Three passes: every collector is initialised, then every one opened, and only then are any
    // started, so no counter runs while a later open can still fail.
    for (Ostrum* collector : m_perfClasses) {
        collector->InitPerf(collector->m_perfEvents);
    }
    for (Ostrum* collector : m_perfClasses) {
        if (collector->Kind()->wholeMachine) {
            // Uncore PMUs always count every privilege level, whatever -s says.
            PrivilegeMap all = m_attrParamsMap;
            all["exclude_user"] = 0;
            all["exclude_kernel"] = 0;
            all["exclude_hv"] = 0;
            collector->OpenPerf(all);
        } else {
            collector->OpenPerf(m_attrParamsMap);
        }
        // The first failed collector stops Prepare before any collector is started.
        if (collector->Failed()) {
            m_failed = true;
            return;
        }
    }
    for (Ostrum* collector : m_perfClasses) {
        collector->StartPerf();
    }
}

void PerfMixed::MeasureCommand()
{
    m_command = true;
    m_record.SetCommand();
    // Inherited counters count the command and everything it starts, as a
    // user timing a script or a launcher expects; picking threads by name
    // needs counters per thread instead.
    if (m_params["threadKeywords"].empty()) {
        // Set on every collector before Prepare opens the counters in run.
        for (Ostrum* collector : m_perfClasses) {
            collector->SetInherit(true);
        }
    }
}

void PerfMixed::run(int interval, int times)
{
    QUENDAR_LOG_ENTRY();
    Prepare();
    // A failed open leaves no periods, no average and no lines in the results file.
    if (m_failed) {
        return;
    }
    // A measured process's periods are timed from the moment its counters
    // run, read to read, so the last one's length is what its counts cover.
    double periodStart = m_pid != -1 ? Footprint::MonotonicSeconds() : 0;
    // The recorder starts before the process lines below are written.
    m_record.Start(RunShapeOf(m_perfClasses), m_resFile, interval, times);
    std::unique_ptr<TargetWatch::Watch> watch;
    if (m_pid != -1) {
        std::string command;
        if (m_pid != m_pidByTid) {
            command = m_lop.GetProcessFullCommandwithTid(m_pidByTid, m_pid);
            std::cout << "tid: " << m_pid << std::endl;
        } else {
            command = TargetLookup::CommandOf(m_lop, m_pid);
            std::cout << "pid: " << m_pid << std::endl;
        }
        // The measured process chose its own name and arguments: they are
        // shown, on the terminal and in the results file, as one printable
        // line that the decoder never takes for a report.
        command = PlainLine::Escape(command);
        std::cout << "process: " << command << std::endl;
        // Both lines go to the results file; a failed write ends the run without periods.
        if (!_Save("pid: " + std::to_string(m_pid) + "\n") || !_Save("process:" + command + "\n")) {
            return;
        }
        timespec wait{0, 10 * 1000 * 1000};
        nanosleep(&wait, nullptr);
        // For a command the thread check waits until after the first period instead.
        if (!m_command && !_SayUnmatchedThreads()) {
            return;
        }
        // Each period of a measured process ends early when the process
        // does, so the counts of its last moments are kept.
        watch.reset(new TargetWatch::Watch(m_pid, m_pidByTid));
    }
    if (m_record.BiosChangesPending() && !_Say(kBiosChangesPendingLine)) {
        return;
    }
    m_footprint.Restart();
    // -t 0: until stopped (a signal, or the measured process's end).
    for (int i = 0; times == 0 || i < times; ++i) {
        double cutShort = 0;
        if (watch) {
            // The rest of the period: with interval 1 and 0.2 s spent since the last read, it
            // sleeps 0.8 s.
            const double spent = Footprint::MonotonicSeconds() - periodStart;
            const TargetWatch::Wake wake = watch->Sleep(std::max(interval - spent, 0.0));
            if (wake == TargetWatch::Wake::Stopped) {
                return;
            }
            if (wake == TargetWatch::Wake::Ended) {
                // A length of zero would read as a full period.
                cutShort = std::max(Footprint::MonotonicSeconds() - periodStart, 1e-6);
            }
        } else if (!StopSignal::Sleep(interval)) {
            return;
        }
        // A process that ended mid-period is read over its cut-short length instead of the
        // interval.
        const std::string report = cutShort > 0 ? _FinalPrintStr(interval, cutShort) : GetPrintStr(interval, false);
        if (m_failed) {
            return;
        }
        if (watch) {
            // Restarted right after the read, so the next period is timed read to read.
            periodStart = Footprint::MonotonicSeconds();
        }
        // A stop signal arriving during the read ends the run without printing that period.
        if (StopSignal::Pending() != 0) {
            return;
        }
        // m_targetEnded may have been set by GetPrintStr or by _FinalPrintStr above.
        if (m_targetEnded && !_SayEnded(i, cutShort)) {
            return;
        }
        // An empty report ends the periods early but still leads to the average below.
        if (report.empty()) {
            break;
        }
        PrintOut(i, report);
        // A failed write of the period just printed ends the run without the average.
        if (!ResultsSaved()) {
            return;
        }
        const std::string note = m_record.EndPeriod(i, RunRecordsOf(m_perfClasses), cutShort, &m_footprint);
        if (!note.empty()) {
            std::cout << note << std::endl;
            if (!_Save(note + "\n")) {
                return;
            }
        }
        ++m_periodsDone;
        if (!g_loglevel.empty()) {
            QUENDAR_LOG(DEBUG, "%s", Footprint::Line(m_record.LastOwnCost()).c_str());
        }
        // A command's threads are checked only after its first period has run.
        if (i == 0 && m_command && !_SayUnmatchedThreads()) {
            return;
        }
        if (m_targetEnded) {
            break;
        }
    }
    // Stops the counters and lays the reports out again over their running counts.
    m_out = GetAveragePrintStr(interval);
    const std::string text =
        m_str.FormatLen("Total Average", 160, "center", '*') + "\n" + m_time.GetTimeStrFmt(kTimeFormat) + "\n" + m_out;
    std::cout << text << std::endl;
    // Its failure is not checked: the average is the last thing written.
    _Save(text + "\n");
    m_record.EndAverage(RunRecordsOf(m_perfClasses));
}

bool PerfMixed::_Say(const std::string& line)
{
    std::cout << line << std::endl;
    return _Save(line + "\n");
}

bool PerfMixed::_SayEnded(int index, double cutShortSeconds)
{
    const std::string what = m_pid != m_pidByTid ? "thread" : "process";
    // index counts from zero, so index 2 gives "3 period(s)".
    const std::string periods = std::to_string(index + 1);
    std::cout << "The measured " << what << " " << m_pid << " has ended; stopping after " << periods
              << " period(s) and printing their average" << std::endl;
    if (!_Save("The measured " + what + " " + std::to_string(m_pid) + " has ended after " + periods +
               " period(s)\n")) {
        return false;
    }
    // For a command, reaping it and reporting its end comes right after this line.
    if (m_command && !_SayCommandEnd()) {
        return false;
    }
    if (cutShortSeconds > 0) {
        char seconds[32];
        // Three decimals: 0.4213 s is written as 0.421.
        std::snprintf(seconds, sizeof(seconds), "%.3f", cutShortSeconds);
        return _Say("Period " + std::to_string(index) + " was cut short by the end of the measured " + what +
                    ": it lasted " + seconds + " s");
    }
    return true;
}

bool PerfMixed::_SayCommandEnd()
{
    int waitStatus = 0;
    pid_t reaped = -1;
    do {
        reaped = ::waitpid(m_pid, &waitStatus, 0);
    } while (reaped < 0 && errno == EINTR);
    CommandEnd end;
    std::string line;
    if (reaped == m_pid && WIFEXITED(waitStatus)) {
        end.known = true;
        end.exitStatus = WEXITSTATUS(waitStatus);
        line = "The command exited with status " + std::to_string(end.exitStatus);
    } else if (reaped == m_pid && WIFSIGNALED(waitStatus)) {
        end.known = true;
        end.signal = WTERMSIG(waitStatus);
        // strsignal may give a null pointer, in which case the name is left out.
        const char* name = strsignal(end.signal);
        line = "The command was ended by signal " + std::to_string(end.signal) +
               (name != nullptr ? " (" + PlainLine::Escape(name) + ")" : std::string());
    } else {
        // Reached when waitpid failed, or the command ended some other way; end.known stays false.
        line = "The command's exit status is unknown";
    }
    m_record.SetCommandEnd(end);
    return _Say(line);
}

bool PerfMixed::_SayUnmatchedThreads()
{
    const auto pattern = m_params.find("threadKeywords");
    // The check only applies to a process with a non-empty -K pattern.
    if (pattern == m_params.end() || pattern->second.empty() || m_pid != m_pidByTid) {
        return true;
    }
    for (Ostrum* collector : m_perfClasses) {
        // Any collector with a thread to count means the pattern matched.
        if (!collector->m_pidSet.empty()) {
            return true;
        }
    }
    std::string error;
    const auto threads = m_lop.GetTidsofPid(m_pid, "", error);
    // A failed listing shows as zero threads.
    const size_t count = threads ? threads->size() : 0;
    return _Say("-K '" + PlainLine::Escape(pattern->second) + "' matches no thread of process " +
                std::to_string(m_pid) + ", which has " + std::to_string(count) +
                " thread(s); nothing is counted until a thread matches");
}

std::string PerfMixed::GetPrintStr(int interval, bool average)
{
    QUENDAR_LOG_ENTRY();
    m_out.clear();
    if (!average) {
        // The whole-machine counters are read once for all collectors before any of them computes.
        Ostrum::ReadWholeMachine(m_perfClasses);
        for (Ostrum* collector : m_perfClasses) {
            const bool read = collector->ComputeRes(interval);
            if (collector->Failed()) {
                m_failed = true;
                return std::string();
            }
            // A failed read whose target is gone means it ended at the period's end.
            if (!read && collector->TargetGone()) {
                // It ended right at the end of the period: its counters
                // still hold the whole period, read them a last time.
                collector->ComputeFinalRes(interval);
                m_targetEnded = true;
            }
            // Each collector's read cost is collected for the footprint, whether or not its read
            // succeeded.
            const Ostrum::ReadCost cost = collector->TakeReadCost();
            m_footprint.AddReads(cost.counters, cost.seconds);
        }
    }
    // With average set, nothing is read: GetAveragePrintStr has already switched the collectors
    // over.
    return _Layout(interval);
}

std::string PerfMixed::_FinalPrintStr(int interval, double seconds)
{
    QUENDAR_LOG_ENTRY();
    m_out.clear();
    for (Ostrum* collector : m_perfClasses) {
        // Counted over the seconds the period lasted, while Render below still gets the full
        // interval.
        collector->ComputeFinalRes(seconds);
        const Ostrum::ReadCost cost = collector->TakeReadCost();
        m_footprint.AddReads(cost.counters, cost.seconds);
    }
    m_targetEnded = true;
    return _Layout(interval);
}

std::string PerfMixed::_Layout(int interval)
{
    // The tables stand in the left column, each followed by a line break;
    // the top-down tree in the right one.
    std::string left;
    std::string right;
    for (Ostrum* collector : m_perfClasses) {
        // A right-column report is kept even when empty; left-column reports only when they hold
        // text.
        const std::string report = collector->Render(interval);
        if (collector->Kind()->column == ReportColumn::Right) {
            right += report;
            right += '\n';
        } else if (!report.empty()) {
            left += report;
            left += '\n';
        }
    }
    // More than four dies stacks the tables above the tree instead of side by side.
    if (m_dieCount > 4) {
        m_out = std::move(left);
        m_out += '\n';
        m_out += right;
    } else if (m_ifTopDown) {
        // A single collector that is top-down is shown alone; otherwise the tables and tree are
        // joined side by side with the widths 102 and 55.
        m_out = m_perfClasses.size() == 1 ? std::move(right) : Text::SideBySide(left, right, 102, 55, '\n', " | ");
    } else {
        m_out = std::move(left);
    }
    // The result is stored in m_out as well as returned.
    m_out = ReportCodec::Encode(std::move(m_out));
    return m_out;
}

void PerfMixed::PrintOut(int times, std::string report)
{
    // A period's header: the time, eight spaces and the period index, e.g. "... 0 Times".
    const std::string text = m_time.GetTimeStrFmt(kTimeFormat) + "        " + std::to_string(times) + " Times\n" + report;
    std::cout << text << std::endl;
    // Its result is not checked here; run checks ResultsSaved afterwards.
    _Save(text + "\n");
}

std::string PerfMixed::GetAveragePrintStr(int interval)
{
    QUENDAR_LOG_ENTRY();
    for (Ostrum* collector : m_perfClasses) {
        // Every counter is stopped before any collector switches to its averages.
        collector->StopPerf();
    }
    for (Ostrum* collector : m_perfClasses) {
        collector->UseAverage();
    }
    return GetPrintStr(interval, true);
}
