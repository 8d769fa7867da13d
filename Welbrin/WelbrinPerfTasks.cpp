// The perf tasks: perf statistics beside the load tasks, then the on-CPU and
// off-CPU flame graphs at the same time (or a Java flame graph when the
// process measured is a Java virtual machine).

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "FlameGraphSvg.h"
#include "InputCheck.h"
#include "PerfFindings.h"
#include "Logger.h"
#include "PrintableText.h"
#include "ProgramPath.h"
#include "Tracepoints.h"
#include "TrustedPath.h"
#include "WelbrinAnalysis.h"
#include "WelbrinInstaller.h"
#include "WelbrinShell.h"
#include "obfuscator.h"

static Logger log;
static String innerStr;

namespace {

using InputCheck::ShellQuote;

void ShowInfo(const std::string& text)
{
    log.LogShow(INFO, "%s", text.c_str());
}

// The c++filt step of both flame graphs. Without c++filt the folded stacks go
// on undemangled, so the graph is still drawn from this run's samples.
std::string DemangleStep(const std::string& work)
{
    const std::string folded = ShellQuote(work + "/perfg_script_2.txt");
    const std::string demangled = ShellQuote(work + "/perfg_script_3.txt");
    return "which c++filt &>/dev/null && c++filt < " + folded + " 2>/dev/null > " + demangled + " || cp " + folded +
           " " + demangled + " ;";
}

std::string ReportCommand(const std::string& prefix, const std::string& dataFile, const std::string& work)
{
    const std::string raw = ShellQuote(work + "/perf.data.txt");
    return prefix + " ; ${perf_exec} report --no-children --header -i " + ShellQuote(dataFile) + " &> " + raw +
           ";  c++filt < " + raw + "  2>/dev/null ";
}

// The time limit of a recording. The recording itself lasts as long as its
// sleep; the limit only stops a perf that would not end. Equal to the sleep it
// would cut perf off while it still writes its data (attaching to a process
// with many threads takes perf a while), leaving an unreadable data file.
std::string RecordLimit(int seconds)
{
    return std::to_string(static_cast<long long>(seconds) + 10);
}

// The time limit of the Java profiler's whole run: attaching, the recording
// itself, and reading the recording back, which grows with its length. The
// profiler bounds each of its own steps within it; this limit only stops a
// profiler that would not end, so a JVM can never hold the run.
int JavaProfilerLimit(int seconds)
{
    return 3 * seconds + 120;
}

// How long a stopped profiler gets to end what it started before it is
// killed.
const char kJavaProfilerGrace[] = "5";

// Statuses of timeout(1) for a program it had to stop.
bool StoppedByTimeout(int status)
{
    return status == 124 || status == 128 + 9;
}

const char kSleepTracepoint[] = "sched:sched_stat_sleep";

// The size perf stops an off-CPU recording of every switch at: a busy
// server switches tasks a hundred thousand times a second, each switch with
// its call graph.
const char kOffCpuRecordBound[] = "256M";

std::string JoinedWords(const std::vector<std::string>& words)
{
    std::string joined;
    for (const auto& word : words) {
        joined += (joined.empty() ? "" : ", ") + word;
    }
    return joined;
}

// One "name value" figure of the folder's --stats file; 0 when absent.
int FoldingFigure(FileOperate* files, const std::string& path, const std::string& name)
{
    if (!files->ExistFile(path)) {
        return 0;
    }
    std::istringstream lines(files->ReadFile(path));
    std::string key;
    long value = 0;
    while (lines >> key >> value) {
        if (key == name) {
            return static_cast<int>(value);
        }
    }
    return 0;
}

}  // namespace

int WelbrinAnalysis::CollectPerfStat(int seconds, int pid, std::string cpuList)
{
    (void)cpuList;
    const std::string prefix = WelbrinShell::PerfSelectionPrefix();
    std::string cmd;
    if (pid == -1) {
        // -a: the whole system while sleep runs; without it perf would count
        // only the sleep command itself.
        cmd = m_string->GetCFormatStr("%s ; ${perf_exec} stat -a -ddd -- sleep %d", prefix.c_str(), seconds);
    } else {
        cmd = m_string->GetCFormatStr(OBFUSCATED("%s ; ${perf_exec} stat -ddd -p %d -- sleep %d").c_str(),
                                      prefix.c_str(), pid, seconds);
    }
    const auto result = _RunAndSave(cmd, OBFUSCATED("perf_stat.txt"), CommandCheck::Tool, CommandCost::PerfStat);
    // A process that never ran while it was watched, or a machine without
    // the counters: perf lists every event and counts none.
    const PerfStatCounters counters = ReadPerfStatCounters(result.first);
    if (result.second == 0 && counters.NothingCounted()) {
        std::string words;
        if (!counters.notCounted.empty()) {
            words += std::to_string(counters.notCounted.size()) + OBFUSCATED(" events <not counted>");
            _AddNote(OBFUSCATED("<not counted>: ") + JoinedWords(counters.notCounted));
        }
        if (!counters.notSupported.empty()) {
            words += (words.empty() ? "" : ", ") + std::to_string(counters.notSupported.size()) +
                     OBFUSCATED(" events <not supported>");
            _AddNote(OBFUSCATED("<not supported>: ") + JoinedWords(counters.notSupported));
        }
        _FoundNoData(OBFUSCATED("perf stat: ") + words);
    }
    m_finishedTasks++;
    return 0;
}

bool WelbrinAnalysis::_ReportOrNoData(const std::string& prefix, const std::string& dataFile,
                                      const std::string& reportFile, const std::string& work)
{
    // A recording cut short is a failure whatever perf makes of it.
    std::string cut;
    if (m_fileOperate->ExistFile(dataFile) && !PerfDataIntact(dataFile, cut)) {
        _Fail(cut);
    }
    const auto report = _RunAndSave(ReportCommand(prefix, dataFile, work), reportFile, CommandCheck::Data);
    const std::string noSamples = PerfReportNoSamples(report.first);
    if (noSamples.empty()) {
        return false;
    }
    // perf names the file by its whole path; the directory is the run's.
    std::string words = noSamples;
    const std::string dir = m_outputDir + "/";
    for (auto at = words.find(dir); at != std::string::npos; at = words.find(dir)) {
        words.erase(at, dir.size());
    }
    _FoundNoData(OBFUSCATED("perf report: ") + words);
    return true;
}

int WelbrinAnalysis::CollectOnCpuFlameGraph(int seconds, int pid, std::string cpuList)
{
    // pidof lists whole process ids separated by spaces; one of them must be
    // the process asked for (a mere substring would take 12 for 1234). Only a
    // run with -p asks: a whole-system recording starts at once, level with
    // the off-CPU one, instead of after a walk over every process.
    if (pid != -1) {
        const auto javaPids = _RunProgram("pidof java");
        if (m_string->CheckSub(javaPids.first, std::to_string(pid), ' ') && CollectJavaFlameGraph(seconds, pid) == 0) {
            return 0;
        }
    }
    const std::string prefix = WelbrinShell::PerfSelectionPrefix();
    const std::string dataFile = m_outputDir + "/perfg_On-CPU.data";
    const std::string reportFile = m_outputDir + OBFUSCATED("/perfg_On-CPU_report.txt");
    const std::string imageFile = m_outputDir + OBFUSCATED("/perfg_On-CPU.svg");
    const std::string work = _MakeWorkDir("oncpu");
    const std::string secondsText = std::to_string(seconds);
    const std::string limitText = RecordLimit(seconds);

    ShowInfo(OBFUSCATED("Perf with -g record On-CPU info collecting..."));
    std::string record;
    if (pid == -1) {
        record = m_string->GetCFormatStr(
            "%s ; timeout %s ${perf_exec} record -C %s -F 100 -g -o %s -- sleep %s 2>&1", prefix.c_str(),
            limitText.c_str(), cpuList.c_str(), ShellQuote(dataFile).c_str(), secondsText.c_str());
    } else {
        record = m_string->GetCFormatStr(
            "%s ; timeout %s ${perf_exec} record -C %s -p %s -F 100 -g -o %s -- sleep %s 2>&1", prefix.c_str(),
            limitText.c_str(), cpuList.c_str(), std::to_string(pid).c_str(), ShellQuote(dataFile).c_str(),
            secondsText.c_str());
    }
    _ExpectProduct(dataFile);
    _RunAndSave(record, OBFUSCATED("perfg_On-CPU_record.txt"), CommandCheck::Producer, CommandCost::PerfSampling);

    ShowInfo(OBFUSCATED("Perf report On-CPU info writing..."));
    // Without samples there is nothing to draw: the graph would be
    // flamegraph.pl's picture of an error.
    if (!_ReportOrNoData(prefix, dataFile, reportFile, work)) {
        ShowInfo(OBFUSCATED("Perf On-CPU flame graph drawing..."));
        const std::string samples = ShellQuote(work + "/perfg_script.txt");
        const std::string fold = prefix + OBFUSCATED(" ; ${perf_exec} script -i ") + ShellQuote(dataFile) +
                                 " 2>&1 > " + samples + " && stackcollapse-perf.pl " + samples + " 2>&1 > " +
                                 ShellQuote(work + "/perfg_script_2.txt");
        _DrawFlameGraph(fold, work, OBFUSCATED("--title='On-CPU Time Flame Graph'"), imageFile,
                        OBFUSCATED("perfg_On-CPU_flamegraph.txt"), "");
    }

    _RemoveWorkDir(work);
    m_finishedTasks++;
    return 0;
}

void WelbrinAnalysis::_DrawFlameGraph(const std::string& fold, const std::string& work, const std::string& options,
                                      const std::string& imageFile, const std::string& commandFile,
                                      const std::string& nothingFolded)
{
    const auto folding = _RunAndSave(fold, commandFile, CommandCheck::Producer);
    if (folding.second != 0) {
        return;
    }
    struct stat folded {};
    if (::stat((work + "/perfg_script_2.txt").c_str(), &folded) != 0 || folded.st_size == 0) {
        if (nothingFolded.empty()) {
            _Fail(OBFUSCATED("stackcollapse-perf.pl folded no stack from perf script's samples"));
        } else {
            _FoundNoData(nothingFolded);
        }
        return;
    }
    const std::string draw = DemangleStep(work) + "flamegraph.pl " + options + " " +
                             ShellQuote(work + "/perfg_script_3.txt") + " 2>&1 > " + ShellQuote(imageFile);
    _ExpectProduct(imageFile);
    _RunAndSave(draw, commandFile, CommandCheck::Producer);
    // The graph is opened in a browser with its script, also what a failed
    // drawing left of it: a graph that cannot be made safe is not left for
    // anyone to open.
    struct stat image {};
    if (::lstat(imageFile.c_str(), &image) != 0) {
        return;
    }
    std::string why;
    if (!MakeFlameGraphFileSafe(imageFile, why)) {
        ::unlink(imageFile.c_str());
        _Fail(OBFUSCATED("the flame graph cannot be made safe to open: ") + why);
    }
}

int WelbrinAnalysis::CollectOffCpuFlameGraph(int seconds, int pid, std::string cpuList)
{
    const std::string prefix = WelbrinShell::PerfSelectionPrefix();
    const std::string dataFile = m_outputDir + OBFUSCATED("/perfg_Off-CPU.data");
    const std::string reportFile = m_outputDir + OBFUSCATED("/perfg_Off-CPU_report.txt");
    const std::string imageFile = m_outputDir + OBFUSCATED("/perfg_Off-CPU.svg");
    const std::string work = _MakeWorkDir("offcpu");
    const std::string secondsText = std::to_string(seconds);
    const std::string limitText = RecordLimit(seconds);

    // perf record refuses the whole recording for one tracepoint the kernel
    // lacks, so only those it has are asked for.
    const std::vector<std::string> wanted = {kSleepTracepoint, "sched:sched_switch", "sched:sched_process_exit"};
    // Where tracefs is not mounted yet (the first run after boot) the check
    // mounts it, or else asks perf, which reads the kernel's list itself.
    TracepointChoice choice = ChooseMachineTracepoints(wanted, [this] {
        const std::string perf = _PerfProgram();
        return _RunProgram(perf, {perf, "list", "sched:*"}).first;
    });
    if (!choice.missing.empty()) {
        std::string missing;
        for (const auto& name : choice.missing) {
            missing += (missing.empty() ? "" : ", ") + name;
        }
        log.LogShow(WARN, "%s",
                    (OBFUSCATED("Off-CPU recording without the tracepoints this kernel lacks: ") + missing).c_str());
    }
    if (choice.present.empty()) {
        log.LogShow(ERROR, "%s",
                    OBFUSCATED("this kernel has none of the scheduler tracepoints of the Off-CPU recording").c_str());
        choice.present = wanted;
    }
    // Without the sleep times of sched_stat_sleep, the time a task spent off
    // the CPU is what lies between its switch-out and its next switch-in:
    // every switch is recorded (period 1, not a sample of them), and the
    // recording is bounded by perf's own size limit on a busy machine.
    bool bySwitches = true;
    for (const auto& name : choice.present) {
        bySwitches = bySwitches && name != kSleepTracepoint;
    }

    ShowInfo(OBFUSCATED("Perf with -g record Off-CPU info collecting..."));
    const std::string record = m_string->GetCFormatStr(
        "%s ; timeout %s ${perf_exec} record -C %s %s %s -g -o %s -- sleep %s 2>&1", prefix.c_str(),
        limitText.c_str(), cpuList.c_str(), TracepointOptions(choice.present).c_str(),
        (bySwitches ? OBFUSCATED("-c 1 --max-size=") + kOffCpuRecordBound : std::string("-F 100")).c_str(),
        ShellQuote(dataFile).c_str(), secondsText.c_str());
    _ExpectProduct(dataFile);
    const auto recording = _RunAndSave(record, OBFUSCATED("perfg_Off-CPU_record.txt"), CommandCheck::Recording,
                                       CommandCost::PerfSampling);
    if (RecordingReachedBound(recording.first)) {
        _AddNote(OBFUSCATED("the recording reached its size bound (perf record --max-size=") + kOffCpuRecordBound +
                 OBFUSCATED(") and stopped before the collection time ended: the graph covers its first part"));
    }

    ShowInfo(OBFUSCATED("Perf report Off-CPU info writing..."));
    if (!_ReportOrNoData(prefix, dataFile, reportFile, work)) {
        ShowInfo(OBFUSCATED("Perf Off-CPU flame graph drawing..."));
        const std::string samples = ShellQuote(work + "/perfg_script.txt");
        const std::string folded = ShellQuote(work + "/perfg_script_2.txt");
        const std::string stats = work + "/perfg_fold_stats.txt";
        std::string fold = prefix + OBFUSCATED(" ; ${perf_exec} script -i ") + ShellQuote(dataFile);
        std::string nothingFolded;
        if (bySwitches) {
            // pid/tid in every header, so the folder can keep one process.
            fold += OBFUSCATED(" -F trace:comm,pid,tid,cpu,time,event,trace,ip,sym,symoff,dso");
            fold += " 2>&1 > " + samples + " && stackcollapse-perf.pl --off-cpu-time --stats=" + ShellQuote(stats);
            if (pid != -1) {
                fold += " --process=" + std::to_string(pid);
                nothingFolded = OBFUSCATED("stackcollapse-perf.pl: no task of process ") + std::to_string(pid) +
                                OBFUSCATED(" was switched out in the recording");
            }
            fold += " " + samples + " 2>&1 > " + folded;
        } else {
            fold += " 2>&1 > " + samples + " && stackcollapse-perf.pl " + samples + " 2>&1 > " + folded;
        }
        _DrawFlameGraph(fold, work, OBFUSCATED("--title='Off-CPU Time Flame Graph' --colors=io"), imageFile,
                        OBFUSCATED("perfg_Off-CPU_flamegraph.txt"), nothingFolded);
        // How the graph was weighed, for a graph that was drawn.
        if (bySwitches && _Delivered()) {
            _AddNote(OBFUSCATED("widths are the microseconds each stack's task was switched out, from every "
                                "sched_switch of the CPUs ") +
                     cpuList);
            if (pid != -1) {
                _AddNote(OBFUSCATED("only the tasks of process ") + std::to_string(pid) +
                         OBFUSCATED(" are drawn; the recording covers the whole CPU list"));
            }
            const int byCount = FoldingFigure(m_fileOperate, stats, "tasks_weighed_by_count");
            if (byCount > 0) {
                _AddNote(std::to_string(byCount) +
                         OBFUSCATED(" tasks were still switched out when the recording ended (or their switch-in "
                                    "was lost): each weighs 1, its count, not its time"));
            }
        }
    }

    _RemoveWorkDir(work);
    m_finishedTasks++;
    return 0;
}

int WelbrinAnalysis::CollectJavaFlameGraph(int seconds, int pid)
{
    // A fresh working file: a graph left by an earlier run must never pass
    // for this one.
    const std::string work = _MakeWorkDir("java");
    const std::string page = work + "/flamegraph_Java.html";
    // Only the profiler Welbrin unpacked itself, by its exact path, and only
    // while no other user can have changed it on the way there.
    const std::string profiler = JavaProfilerPath();
    std::string untrusted;
    const bool trusted = TrustedPath::IsTrusted(profiler, untrusted);
    // The system's own timeout(1) ends the profiler and everything it
    // started in its process group when the limit passes.
    const std::string timeout = ResolveProgramPath(OBFUSCATED("timeout"), SearchPathOf({SystemSearchPathWord()}));
    const int limit = JavaProfilerLimit(seconds);
    log.LogShow(INFO, "Produce Java FlameGraph with pid: %d...", pid);
    std::pair<std::string, int> result(OBFUSCATED("refusing to run ") + untrusted, 1);
    std::string reason = OBFUSCATED("Java profiler failed with status ");
    if (trusted && timeout.empty()) {
        result.first = OBFUSCATED("no timeout program on the system's search path to bound the Java profiler with");
    } else if (trusted) {
        result = _RunProgram(timeout, {timeout, "-k", kJavaProfilerGrace, std::to_string(limit), profiler, "-d",
                                       std::to_string(seconds), "-f", page, std::to_string(pid)});
        if (StoppedByTimeout(result.second)) {
            reason = OBFUSCATED("Java profiler passed its limit of ") + std::to_string(limit) +
                     OBFUSCATED(" s and was stopped, status ");
        } else if (result.second == 0 && !m_fileOperate->fileCopy(page, m_outputDir + "/flamegraph_Java.html")) {
            result = {OBFUSCATED("cannot copy ") + page + OBFUSCATED(" into ") + m_outputDir, 1};
        }
    }
    _RemoveWorkDir(work);
    if (result.second == 0) {
        m_finishedTasks++;
        ShowInfo(OBFUSCATED("Java flame graph saved as ") + m_outputDir + "/flamegraph_Java.html");
        return 0;
    }
    log.LogShow(ERROR, "%s", (reason + std::to_string(result.second) + OBFUSCATED(", falling back to perf")).c_str());
    // The profiler's words come from the JVM and its owner: shown, never
    // acted on by the terminal.
    log.LogShow(INFO, "%s", PrintableText(result.first).c_str());
    return result.second;
}
