// The perf tasks: perf statistics beside the load tasks, then the on-CPU and
// off-CPU flame graphs at the same time (or a Java flame graph when the
// process measured is a Java virtual machine).

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <vector>

#include "CollectionTasks.h"
#include "FlameGraphSvg.h"
#include "InputCheck.h"
#include "PerfFindings.h"
#include "Logger.h"
#include "PrintableText.h"
#include "ProgramPath.h"
#include "Text.h"
#include "Tracepoints.h"
#include "TrustedPath.h"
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

const char kOnCpu[] = "On-CPU";
const char kOffCpu[] = "Off-CPU";

// What tells the two flame graphs apart: their files and their label in
// the progress lines.
struct FlameGraphKind {
    const char* label;
    ResultFile data;
    ResultFile record;
    ResultFile report;
    ResultFile commands;
    ResultFile image;
};

const FlameGraphKind kOnCpuGraph = {kOnCpu, ResultFile::OnCpuData, ResultFile::OnCpuRecord,
                                    ResultFile::OnCpuReport, ResultFile::OnCpuFlameGraphCommands,
                                    ResultFile::OnCpuFlameGraph};
const FlameGraphKind kOffCpuGraph = {kOffCpu, ResultFile::OffCpuData, ResultFile::OffCpuRecord,
                                     ResultFile::OffCpuReport, ResultFile::OffCpuFlameGraphCommands,
                                     ResultFile::OffCpuFlameGraph};

// The recording both flame graphs start with: perf samples the CPU list
// with call graphs while sleep runs for the collection time; `options` say
// what it samples.
std::string RecordCommand(TaskRun& task, const std::string& prefix, const std::string& options,
                          const std::string& dataFile)
{
    return prefix + " ; timeout " + RecordLimit(task.Seconds()) + " ${perf_exec} record -C " + task.CpuList() + " " +
           options + " -g -o " + ShellQuote(dataFile) + " -- sleep " + std::to_string(task.Seconds()) + " 2>&1";
}

// perf script into the folder, writing work/perfg_script_2.txt: `script`
// and `collapse` are the options of each (empty, or ending in a space for
// the folder's).
std::string FoldCommand(const std::string& prefix, const std::string& dataFile, const std::string& work,
                        const std::string& script, const std::string& collapse)
{
    const std::string samples = ShellQuote(work + "/perfg_script.txt");
    return prefix + OBFUSCATED(" ; ${perf_exec} script -i ") + ShellQuote(dataFile) + script + " 2>&1 > " + samples +
           " && stackcollapse-perf.pl " + collapse + samples + " 2>&1 > " + ShellQuote(work + "/perfg_script_2.txt");
}

// The on-CPU/off-CPU recording into the kind's data file, its command block
// in the kind's record file; returns the recording's output.
std::string Record(TaskRun& task, const FlameGraphKind& kind, const std::string& record, CommandCheck check)
{
    ShowInfo(OBFUSCATED("Perf with -g record ") + kind.label + OBFUSCATED(" info collecting..."));
    task.ExpectProduct(task.PathOf(kind.data));
    return task.RunAndSave(record, kind.record, check, CommandCost::PerfSampling).first;
}

// Runs perf report on a recording into `reportFile`; true when perf says
// the recording has no samples (the task then found no data, or failed
// when the file is cut short): there is nothing to draw.
bool ReportOrNoData(TaskRun& task, const std::string& prefix, const std::string& dataFile,
                    const std::string& reportFile, const std::string& work)
{
    // A recording cut short is a failure whatever perf makes of it.
    std::string cut;
    if (task.Files().ExistFile(dataFile) && !PerfDataIntact(dataFile, cut)) {
        task.Fail(cut);
    }
    const auto report = task.RunAndSave(ReportCommand(prefix, dataFile, work), reportFile, CommandCheck::Data);
    const std::string noSamples = PerfReportNoSamples(report.first);
    if (noSamples.empty()) {
        return false;
    }
    // perf names the file by its whole path; the directory is the run's.
    std::string words = noSamples;
    const std::string dir = task.OutputDir() + "/";
    for (auto at = words.find(dir); at != std::string::npos; at = words.find(dir)) {
        words.erase(at, dir.size());
    }
    task.FoundNoData(OBFUSCATED("perf report: ") + words);
    return true;
}

// Takes `fold` (perf script into the folder, writing
// work/perfg_script_2.txt), then draws the folded stacks into the kind's
// image with flamegraph.pl `options`; both command blocks go to the kind's
// commands file. Folding nothing is `nothingFolded`'s no data, or a failure
// when that is empty.
void DrawFlameGraph(TaskRun& task, const FlameGraphKind& kind, std::unique_ptr<TaskRun::Ahead> fold,
                    const std::string& work, const std::string& options, const std::string& nothingFolded)
{
    const std::string imageFile = task.PathOf(kind.image);
    const auto folding = task.TakeAhead(std::move(fold));
    if (folding.second != 0) {
        return;
    }
    struct stat folded {};
    if (::stat((work + "/perfg_script_2.txt").c_str(), &folded) != 0 || folded.st_size == 0) {
        if (nothingFolded.empty()) {
            task.Fail(OBFUSCATED("stackcollapse-perf.pl folded no stack from perf script's samples"));
        } else {
            task.FoundNoData(nothingFolded);
        }
        return;
    }
    const std::string draw = DemangleStep(work) + "flamegraph.pl " + options + " " +
                             ShellQuote(work + "/perfg_script_3.txt") + " 2>&1 > " + ShellQuote(imageFile);
    task.ExpectProduct(imageFile);
    task.RunAndSave(draw, kind.commands, CommandCheck::Producer);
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
        task.Fail(OBFUSCATED("the flame graph cannot be made safe to open: ") + why);
    }
}

// The report of the recording, then, when it has samples, the graph drawn
// from the stacks `fold` folds; true when the graph was drawn from samples.
bool ReportAndDraw(TaskRun& task, const FlameGraphKind& kind, const std::string& prefix, const std::string& work,
                   const std::string& fold, const std::string& options, const std::string& nothingFolded)
{
    ShowInfo(OBFUSCATED("Perf report ") + kind.label + OBFUSCATED(" info writing..."));
    // perf report and perf script read the same recording, each on its own:
    // the stacks are folded while the report is written, so the graph does
    // not wait for the report (the longer of the two, not their sum).
    auto folding = task.RunAhead(fold, kind.commands, CommandCheck::Producer);
    // Without samples there is nothing to draw: the graph would be
    // flamegraph.pl's picture of an error.
    if (ReportOrNoData(task, prefix, task.PathOf(kind.data), task.PathOf(kind.report), work)) {
        task.DropAhead(std::move(folding));
        return false;
    }
    ShowInfo(OBFUSCATED("Perf ") + kind.label + OBFUSCATED(" flame graph drawing..."));
    DrawFlameGraph(task, kind, std::move(folding), work, options, nothingFolded);
    return true;
}

}  // namespace

static void CollectPerfStat(TaskRun& task)
{
    // The CPU list is not used: perf stat counts the whole system or the
    // process.
    const int seconds = task.Seconds();
    const int pid = task.Pid();
    const std::string prefix = WelbrinShell::PerfSelectionPrefix();
    std::string cmd;
    if (pid == -1) {
        // -a: the whole system while sleep runs; without it perf would count
        // only the sleep command itself.
        cmd = innerStr.GetCFormatStr("%s ; ${perf_exec} stat -a -ddd -- sleep %d", prefix.c_str(), seconds);
    } else {
        cmd = innerStr.GetCFormatStr(OBFUSCATED("%s ; ${perf_exec} stat -ddd -p %d -- sleep %d").c_str(),
                                      prefix.c_str(), pid, seconds);
    }
    const auto result = task.RunAndSave(cmd, ResultFile::PerfStat, CommandCheck::Tool, CommandCost::PerfStat);
    // A process that never ran while it was watched, or a machine without
    // the counters: perf lists every event and counts none.
    const PerfStatCounters counters = ReadPerfStatCounters(result.first);
    if (result.second == 0 && counters.NothingCounted()) {
        std::string words;
        if (!counters.notCounted.empty()) {
            words += std::to_string(counters.notCounted.size()) + OBFUSCATED(" events <not counted>");
            task.AddNote(OBFUSCATED("<not counted>: ") + Text::Join(counters.notCounted, ", "));
        }
        if (!counters.notSupported.empty()) {
            words += (words.empty() ? "" : ", ") + std::to_string(counters.notSupported.size()) +
                     OBFUSCATED(" events <not supported>");
            task.AddNote(OBFUSCATED("<not supported>: ") + Text::Join(counters.notSupported, ", "));
        }
        task.FoundNoData(OBFUSCATED("perf stat: ") + words);
    }
}


// 0 when the Java flame graph was made, else the profiler command's status.
static int CollectJavaFlameGraph(TaskRun& task)
{
    const int seconds = task.Seconds();
    const int pid = task.Pid();
    // A fresh working file: a graph left by an earlier run must never pass
    // for this one.
    const std::string work = task.MakeWorkDir("java");
    const std::string page = work + "/" + ResultFileName(ResultFile::JavaFlameGraph);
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
        result = task.RunProgram(timeout, {timeout, "-k", kJavaProfilerGrace, std::to_string(limit), profiler, "-d",
                                       std::to_string(seconds), "-f", page, std::to_string(pid)});
        if (StoppedByTimeout(result.second)) {
            reason = OBFUSCATED("Java profiler passed its limit of ") + std::to_string(limit) +
                     OBFUSCATED(" s and was stopped, status ");
        } else if (result.second == 0 && !task.Files().fileCopy(page, task.PathOf(ResultFile::JavaFlameGraph))) {
            result = {OBFUSCATED("cannot copy ") + page + OBFUSCATED(" into ") + task.OutputDir(), 1};
        }
    }
    task.RemoveWorkDir(work);
    if (result.second == 0) {
        ShowInfo(OBFUSCATED("Java flame graph saved as ") + task.PathOf(ResultFile::JavaFlameGraph));
        return 0;
    }
    log.LogShow(ERROR, "%s", (reason + std::to_string(result.second) + OBFUSCATED(", falling back to perf")).c_str());
    // The profiler's words come from the JVM and its owner: shown, never
    // acted on by the terminal.
    log.LogShow(INFO, "%s", PrintableText(result.first).c_str());
    return result.second;
}

static void CollectOnCpuFlameGraph(TaskRun& task)
{
    const int pid = task.Pid();
    // pidof lists whole process ids separated by spaces; one of them must be
    // the process asked for (a mere substring would take 12 for 1234). Only a
    // run with -p asks: a whole-system recording starts at once, level with
    // the off-CPU one, instead of after a walk over every process.
    if (pid != -1) {
        const auto javaPids = task.RunProgram("pidof java");
        if (innerStr.CheckSub(javaPids.first, std::to_string(pid), ' ') && CollectJavaFlameGraph(task) == 0) {
            return;
        }
    }
    const std::string prefix = WelbrinShell::PerfSelectionPrefix();
    const std::string dataFile = task.PathOf(kOnCpuGraph.data);
    const std::string work = task.MakeWorkDir("oncpu");

    const std::string sampled = pid == -1 ? std::string("-F 100") : "-p " + std::to_string(pid) + " -F 100";
    Record(task, kOnCpuGraph, RecordCommand(task, prefix, sampled, dataFile), CommandCheck::Producer);
    ReportAndDraw(task, kOnCpuGraph, prefix, work, FoldCommand(prefix, dataFile, work, "", ""),
                  OBFUSCATED("--title='On-CPU Time Flame Graph'"), "");
    task.RemoveWorkDir(work);
}

static void CollectOffCpuFlameGraph(TaskRun& task)
{
    const int pid = task.Pid();
    const std::string prefix = WelbrinShell::PerfSelectionPrefix();
    const std::string dataFile = task.PathOf(kOffCpuGraph.data);
    const std::string work = task.MakeWorkDir("offcpu");

    // perf record refuses the whole recording for one tracepoint the kernel
    // lacks, so only those it has are asked for.
    const std::vector<std::string> wanted = {kSleepTracepoint, "sched:sched_switch", "sched:sched_process_exit"};
    // Where tracefs is not mounted yet (the first run after boot) the check
    // mounts it, or else asks perf, which reads the kernel's list itself.
    TracepointChoice choice = ChooseMachineTracepoints(wanted, [&task] {
        const std::string perf = task.PerfProgram();
        return task.RunProgram(perf, {perf, "list", "sched:*"}).first;
    });
    if (!choice.missing.empty()) {
        log.LogShow(WARN, "%s",
                    (OBFUSCATED("Off-CPU recording without the tracepoints this kernel lacks: ") +
                     Text::Join(choice.missing, ", "))
                        .c_str());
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

    const std::string sampled =
        TracepointOptions(choice.present) + " " +
        (bySwitches ? OBFUSCATED("-c 1 --max-size=") + kOffCpuRecordBound : std::string("-F 100"));
    const std::string recording =
        Record(task, kOffCpuGraph, RecordCommand(task, prefix, sampled, dataFile), CommandCheck::Recording);
    if (RecordingReachedBound(recording)) {
        task.AddNote(OBFUSCATED("the recording reached its size bound (perf record --max-size=") +
                     kOffCpuRecordBound +
                     OBFUSCATED(") and stopped before the collection time ended: the graph covers its first part"));
    }

    const std::string stats = work + "/perfg_fold_stats.txt";
    std::string script;
    std::string collapse;
    std::string nothingFolded;
    if (bySwitches) {
        // pid/tid in every header, so the folder can keep one process.
        script = OBFUSCATED(" -F trace:comm,pid,tid,cpu,time,event,trace,ip,sym,symoff,dso");
        collapse = "--off-cpu-time --stats=" + ShellQuote(stats);
        if (pid != -1) {
            collapse += " --process=" + std::to_string(pid);
            nothingFolded = OBFUSCATED("stackcollapse-perf.pl: no task of process ") + std::to_string(pid) +
                            OBFUSCATED(" was switched out in the recording");
        }
        collapse += " ";
    }
    const bool drawn = ReportAndDraw(task, kOffCpuGraph, prefix, work,
                                     FoldCommand(prefix, dataFile, work, script, collapse),
                                     OBFUSCATED("--title='Off-CPU Time Flame Graph' --colors=io"), nothingFolded);
    // How the graph was weighed, for a graph that was drawn.
    if (drawn && bySwitches && task.Delivered()) {
        task.AddNote(OBFUSCATED("widths are the microseconds each stack's task was switched out, from every "
                                "sched_switch of the CPUs ") +
                     task.CpuList());
        if (pid != -1) {
            task.AddNote(OBFUSCATED("only the tasks of process ") + std::to_string(pid) +
                         OBFUSCATED(" are drawn; the recording covers the whole CPU list"));
        }
        const int byCount = FoldingFigure(&task.Files(), stats, "tasks_weighed_by_count");
        if (byCount > 0) {
            task.AddNote(std::to_string(byCount) +
                         OBFUSCATED(" tasks were still switched out when the recording ended (or their switch-in "
                                    "was lost): each weighs 1, its count, not its time"));
        }
    }
    task.RemoveWorkDir(work);
}

std::vector<CollectionTask> PerfCollectionTasks()
{
    return {
        {OBFUSCATED("perf stat"), 1, OBFUSCATED("Begin perf stat collecting..."), {ResultFile::PerfStat},
         CollectPerfStat},
        {OBFUSCATED("On-CPU flame graph"), 2, "",
         {ResultFile::OnCpuData, ResultFile::OnCpuRecord, ResultFile::OnCpuReport,
          ResultFile::OnCpuFlameGraphCommands, ResultFile::OnCpuFlameGraph, ResultFile::JavaFlameGraph},
         CollectOnCpuFlameGraph},
        {OBFUSCATED("Off-CPU flame graph"), 2, "",
         {ResultFile::OffCpuData, ResultFile::OffCpuRecord, ResultFile::OffCpuReport,
          ResultFile::OffCpuFlameGraphCommands, ResultFile::OffCpuFlameGraph},
         CollectOffCpuFlameGraph},
    };
}
