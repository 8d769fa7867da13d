#include "WelbrinAnalysis.h"

#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "InputCheck.h"
#include "InterruptSignal.h"
#include "Logger.h"
#include "OutputDirName.h"
#include "ProcessTree.h"
#include "ProgramPath.h"
#include "TrustedPath.h"
#include "WaveWait.h"
#include "WelbrinShell.h"
#include "WorkingDirectory.h"
#include "obfuscator.h"

static Logger log;
static String innerStr;

namespace {

void ShowInfo(const std::string& text)
{
    log.LogShow(INFO, "%s", text.c_str());
}

// The task the calling thread runs, and for which collector: the commands
// of a task record their outcome there.
thread_local int t_task = -1;
thread_local const void* t_owner = nullptr;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    std::remove(path);
    return 0;
}

// Removes a directory tree in this process, without starting a command (a
// run being stopped starts none).
void RemoveTree(const std::string& dir)
{
    if (!dir.empty()) {
        nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void AddOnce(std::vector<std::string>& list, const std::string& item)
{
    for (const auto& present : list) {
        if (present == item) {
            return;
        }
    }
    list.push_back(item);
}

// The names under which the closing lines show the tasks, in Task order.
const char* const kTaskNames[] = {"system load", "pidstat",  "memory load",        "NUMA load",
                                  "disk load",   "network load", "perf stat", "On-CPU flame graph",
                                  "Off-CPU flame graph"};

}  // namespace

WelbrinAnalysis::WelbrinAnalysis(std::string keyword)
    : m_outputDir(), m_finishedTasks(0), m_string(new String()), m_linuxOperate(new LinuxOperate("")),
      m_fileOperate(new FileOperate())
{
    for (int task = 0; task < kTaskCount; ++task) {
        TaskOutcome outcome;
        outcome.task = kTaskNames[task];
        m_outcomes.push_back(outcome);
        m_taskDone[task] = 0;
    }
    m_outputDir = WorkingDirectory();
    if (m_outputDir.empty() || m_outputDir[0] != '/') {
        // A working directory that is gone: never fall back to "/".
        log.LogShow(ERROR, "%s", OBFUSCATED("cannot tell the current directory").c_str());
        m_outputDir.clear();
        return;
    }
    m_outputDir += OBFUSCATED("/welbrin_") + OutputDirName::PrefixNow() + keyword;
    // Every task writes into this directory as root, so an existing one is
    // taken only when it is ours alone (an earlier run's with the same name),
    // never a link or another user's directory planted at the name.
    std::string reason;
    if (::mkdir(m_outputDir.c_str(), 0755) != 0 && errno != EEXIST) {
        reason = m_outputDir + ": " + std::strerror(errno);
    }
    if (!reason.empty() || !TrustedPath::IsOwnDirectory(m_outputDir, reason)) {
        log.LogShow(ERROR, "%s", (OBFUSCATED("refusing the output directory ") + reason).c_str());
        m_outputDir.clear();
        return;
    }
    m_finishedTasks = 0;
}

WelbrinAnalysis::~WelbrinAnalysis()
{
    delete m_string;
    delete m_linuxOperate;
    delete m_fileOperate;
}

int WelbrinAnalysis::RunCmdSaveFile(std::string cmd, std::string fileName)
{
    _RunAndSave(cmd, fileName, CommandCheck::Data);
    return 0;
}

std::pair<std::string, int> WelbrinAnalysis::_RunAndSave(std::string cmd, std::string fileName, CommandCheck check,
                                                         CommandCost cost)
{
    const std::pair<std::string, int> notRun("", -1);
    const std::string path =
        (!fileName.empty() && fileName[0] == '/') ? fileName : m_outputDir + "/" + fileName;
    TaskOutcome* outcome = (t_owner == this && t_task >= 0) ? &m_outcomes[t_task] : nullptr;
    std::vector<std::string> products;
    if (outcome != nullptr) {
        products.swap(m_pendingProducts[t_task]);
    }
    // A run being stopped starts nothing new.
    if (_Stopping()) {
        return notRun;
    }
    if (!m_fileOperate->WriteFile(path, "\n>>>>>>>>>>" + WelbrinShell::WithoutPerfPrefix(cmd) + "\n", 0)) {
        // The file is named by the write's own error line; a command whose
        // result cannot be kept is not run.
        if (outcome != nullptr) {
            AddOnce(outcome->unsaved, path);
            outcome->failures.push_back(OBFUSCATED("cannot write ") + BaseName(path));
        }
        return notRun;
    }
    cmd = WelbrinShell::SearchPathPrefix() + cmd;
    CpuTime cpu;
    std::pair<std::string, int> result;
    errno = 0;
    try {
        result = m_linuxOperate->RunShellThread(WelbrinShell::InBash(cmd), 0, &cpu);
    } catch (const std::exception&) {
        // No pipe or no process for the command's shell: the run goes on
        // with the other commands, and this one is named.
        const int cause = errno;
        const std::string why = OBFUSCATED("cannot start the command for ") + BaseName(path) +
                                (cause != 0 ? std::string(": ") + std::strerror(cause) : std::string());
        log.LogShow(ERROR, "%s", why.c_str());
        if (outcome != nullptr) {
            outcome->failures.push_back(why);
        }
        return notRun;
    }
    if (outcome != nullptr) {
        m_taskCost[t_task].Add(cost, cpu);
    }
    const bool interrupted = _Stopping();
    const bool saved = m_fileOperate->WriteFile(path, result.first, 0);
    if (outcome == nullptr) {
        return result;
    }
    if (!saved) {
        AddOnce(outcome->unsaved, path);
        outcome->failures.push_back(OBFUSCATED("cannot write ") + BaseName(path));
    }
    if (interrupted) {
        AddOnce(outcome->incomplete, path);
        for (const auto& product : products) {
            if (m_fileOperate->ExistFile(product)) {
                AddOnce(outcome->incomplete, product);
            }
        }
        return result;
    }
    if (saved) {
        AddOnce(outcome->files, path);
    }
    const std::string failure = JudgeCommand(check, path, result.second, result.first);
    if (!failure.empty()) {
        outcome->failures.push_back(failure);
    }
    for (const auto& product : products) {
        const std::string missing = JudgeProduct(product);
        if (missing.empty()) {
            AddOnce(outcome->files, product);
        } else {
            outcome->failures.push_back(missing);
        }
    }
    return result;
}

void WelbrinAnalysis::_FoundNoData(const std::string& words)
{
    if (t_owner == this && t_task >= 0 && m_outcomes[t_task].noData.empty()) {
        m_outcomes[t_task].noData = words;
    }
}

void WelbrinAnalysis::_AddNote(const std::string& note)
{
    if (t_owner == this && t_task >= 0) {
        m_outcomes[t_task].notes.push_back(note);
    }
}

void WelbrinAnalysis::_Fail(const std::string& why)
{
    if (t_owner == this && t_task >= 0) {
        m_outcomes[t_task].failures.push_back(why);
    }
}

bool WelbrinAnalysis::_Delivered() const
{
    return t_owner == this && t_task >= 0 && m_outcomes[t_task].failures.empty() &&
           m_outcomes[t_task].noData.empty();
}


void WelbrinAnalysis::_ExpectProduct(const std::string& path)
{
    if (t_owner == this && t_task >= 0) {
        m_pendingProducts[t_task].push_back(path);
    }
}

std::pair<std::string, int> WelbrinAnalysis::_RunProgram(const std::string& commandLine)
{
    if (_Stopping()) {
        return {"", 1};
    }
    return m_linuxOperate->RunExecve(commandLine, 0);
}

std::pair<std::string, int> WelbrinAnalysis::_RunProgram(const std::string& path, const std::vector<std::string>& argv)
{
    if (_Stopping()) {
        return {"", 1};
    }
    CpuTime cpu;
    auto result = m_linuxOperate->RunExecve(path, argv, SystemSearchPathWord(), 0, &cpu);
    if (t_owner == this && t_task >= 0) {
        m_taskCost[t_task].Add(CommandCost::Tool, cpu);
    }
    return result;
}

std::string WelbrinAnalysis::_PerfProgram()
{
    // As the collection commands choose it (PerfSelectionPrefix).
    const std::string searchPath = WelbrinShell::SearchPath();
    const std::string own = ResolveProgramPath("perf", searchPath);
    if (!own.empty() && _RunProgram(own, {own, "-h"}).second == 0) {
        return own;
    }
    struct utsname names {};
    const std::string machine = ::uname(&names) == 0 ? names.machine : "";
    return ResolveProgramPath(OBFUSCATED("perf_static_") + machine, searchPath);
}

std::string WelbrinAnalysis::_MakeWorkDir(const std::string& task)
{
    std::string pattern =
        (m_runTmp.empty() ? OBFUSCATED("/tmp/welbrin_") : m_runTmp + "/") + task + "_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr) {
        return std::string(buffer.data());
    }
    // /tmp unusable: work inside the output directory, which is ours.
    const std::string fallback = m_outputDir + "/." + task + "_work";
    std::string reason;
    if (mkdir(fallback.c_str(), 0700) != 0 && !TrustedPath::IsOwnDirectory(fallback, reason)) {
        log.LogShow(ERROR, "%s", (OBFUSCATED("cannot create a working directory like ") + pattern).c_str());
    }
    return fallback;
}

void WelbrinAnalysis::_RemoveWorkDir(const std::string& dir)
{
    RemoveTree(dir);
}

void WelbrinAnalysis::_StartTask(Task task, std::function<void()> body)
{
    m_outcomes[task].state = TaskOutcome::State::Running;
    m_taskStarted[task] = true;
    try {
        std::thread(&WelbrinAnalysis::_RunTask, this, task, std::move(body)).detach();
    } catch (const std::exception& error) {
        // The task never ran: it is counted as done, and failed.
        m_outcomes[task].failures.push_back(OBFUSCATED("cannot start its thread: ") + error.what());
        m_outcomes[task].state = TaskOutcome::State::Failed;
        m_finishedTasks++;
        m_taskDone[task].store(1);
    }
}

void WelbrinAnalysis::_RunTask(Task task, std::function<void()> body)
{
    t_owner = this;
    t_task = task;
    TaskOutcome& outcome = m_outcomes[task];
    try {
        body();
    } catch (const std::exception& error) {
        // The task's last step, counting itself, was not reached.
        outcome.failures.push_back(OBFUSCATED("stopped by a failure: ") + error.what());
        m_finishedTasks++;
    }
    if (_Stopping()) {
        outcome.state = TaskOutcome::State::Interrupted;
    } else {
        // Finding nothing is the answer only of a task that did not fail.
        if (!outcome.failures.empty()) {
            outcome.state = TaskOutcome::State::Failed;
        } else if (!outcome.noData.empty()) {
            outcome.state = TaskOutcome::State::NoData;
        } else {
            outcome.state = TaskOutcome::State::Succeeded;
        }
    }
    t_task = -1;
    t_owner = nullptr;
    m_taskDone[task].store(1);
    WaveWait::TaskEnded();
}

bool WelbrinAnalysis::_WaitWave(int finished, int firstTask, int lastTask, const std::string& phase)
{
    const auto start = std::chrono::steady_clock::now();
    const CpuTime ownBefore = CpuTime::OfProcess(RUSAGE_SELF);
    // The wait wakes when a task ends, so the next wave, or the closing
    // lines, follow the wave's last task at once.
    const bool done = WaveWait::Until([this, finished, lastTask] {
        bool allBack = m_finishedTasks.load() >= finished;
        for (int task = 0; allBack && task <= lastTask; ++task) {
            allBack = m_taskDone[task].load() == 1;
        }
        return allBack;
    });
    if (!done) {
        return false;
    }
    WaveCost cost;
    cost.phase = phase;
    cost.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.welbrin = CpuTime::OfProcess(RUSAGE_SELF) - ownBefore;
    for (int task = firstTask; task <= lastTask; ++task) {
        cost.tools += m_taskCost[task].tools;
        cost.perfStat += m_taskCost[task].perfStat;
        cost.perfSampling += m_taskCost[task].perfSampling;
    }
    m_costs.push_back(cost);
    log.Log(DEBUG, "WelbrinAnalysis.cpp", __LINE__, "%s", WaveCostLine(cost).c_str());
    return true;
}

bool WelbrinAnalysis::_Stopping() const
{
    return InterruptSignal::Pending() != 0 || m_stopping.load();
}

bool WelbrinAnalysis::_StopProcesses()
{
    m_stopping.store(true);
    // Stopping the commands brings the task threads back from them, and they
    // start no new ones; every sweep catches what a shell started meanwhile.
    bool allBack = false;
    for (int round = 0; round < 100 && !allBack; ++round) {
        ProcessTree::StopDescendants(getpid(), 2000, 100);
        allBack = true;
        for (int task = 0; task < kTaskCount; ++task) {
            if (m_taskStarted[task] && m_taskDone[task].load() == 0) {
                allBack = false;
            }
        }
    }
    ProcessTree::StopDescendants(getpid(), 0, 2000);
    RemoveTree(m_runTmp);
    return allBack;
}

int WelbrinAnalysis::_StopBySignal()
{
    const int signum = InterruptSignal::Pending();
    _StopProcesses();

    std::string incomplete;
    std::string stuck;
    for (int task = 0; task < kTaskCount; ++task) {
        const TaskOutcome& outcome = m_outcomes[task];
        if (!m_taskStarted[task]) {
            continue;
        }
        if (m_taskDone[task].load() == 0) {
            stuck += (stuck.empty() ? "" : ", ") + outcome.task;
            continue;
        }
        for (const auto& file : outcome.incomplete) {
            incomplete += (incomplete.empty() ? "" : ", ") + BaseName(file);
        }
    }
    std::string line = OBFUSCATED("Interrupted by signal ") + std::to_string(signum) +
                       OBFUSCATED(", collection stopped; ");
    line += incomplete.empty() ? OBFUSCATED("no file is incomplete in ") + m_outputDir
                               : OBFUSCATED("incomplete files in ") + m_outputDir + ": " + incomplete;
    if (!stuck.empty()) {
        line += OBFUSCATED("; still running: ") + stuck;
    }
    log.LogShow(ERROR, "%s", line.c_str());
    if (!stuck.empty()) {
        // A task thread still uses this object: end here, not through the
        // destructors.
        std::fflush(nullptr);
        _exit(signum);
    }
    return signum;
}

int WelbrinAnalysis::_Close()
{
    ShowInfo(OBFUSCATED("All collection tasks finished"));
    // The run's page is made from the files and outcomes as they now stand.
    if (m_afterTasks) {
        m_afterTasks();
    }
    bool unsaved = false;
    for (const auto& outcome : m_outcomes) {
        unsaved = unsaved || !outcome.unsaved.empty();
    }
    // Before the closing line, which stays the last line of a run that
    // delivered: a tool that found nothing is part of the answer.
    const std::string noData = NoDataSummary(m_outcomes);
    if (!noData.empty()) {
        ShowInfo(noData);
    }
    // Only what was written in full is claimed as saved.
    if (!unsaved) {
        ShowInfo(OBFUSCATED("Collect info saved to: ") + m_outputDir);
    }
    const std::string summary = FailureSummary(m_outcomes);
    if (!summary.empty()) {
        log.LogShow(WARN, "%s", summary.c_str());
    }
    if (unsaved) {
        return kWelbrinNotSaved;
    }
    return summary.empty() ? kWelbrinDone : kWelbrinTaskFailed;
}

int WelbrinAnalysis::StartCollect(int seconds, int pid, std::string cpuList)
{
    try {
        return _Collect(seconds, pid, cpuList);
    } catch (const std::exception& error) {
        return _StopOnFailure(error.what());
    }
}

int WelbrinAnalysis::_StopOnFailure(const std::string& what)
{
    const bool allBack = _StopProcesses();
    log.LogShow(ERROR, "%s",
                (OBFUSCATED("Welbrin cannot go on: ") + what + OBFUSCATED("; collection stopped, files so far in ") +
                 m_outputDir)
                    .c_str());
    if (!allBack) {
        // A task thread still uses this object.
        std::fflush(nullptr);
        _exit(kWelbrinBroken);
    }
    return kWelbrinBroken;
}

int WelbrinAnalysis::_Collect(int seconds, int pid, const std::string& cpuList)
{
    std::string pattern = OBFUSCATED("/tmp/welbrin_XXXXXX");
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    m_runTmp = mkdtemp(buffer.data()) != nullptr ? std::string(buffer.data()) : "";

    ShowInfo(OBFUSCATED("Start collecting for ") + std::to_string(seconds) + OBFUSCATED(" seconds, pid: ") +
             std::to_string(pid) + OBFUSCATED(", cpu list: ") + cpuList);
    ShowInfo(OBFUSCATED("First wave: system, pidstat, memory, numa, disk, network load and perf stat"));

    _StartTask(kSystemLoad, [this, seconds] { CollectSystemLoad(seconds); });
    ShowInfo(OBFUSCATED("Pidstat load info collecting..."));
    _StartTask(kPidstatLoad, [this, seconds, pid] { CollectPidstatLoad(seconds, pid); });
    ShowInfo(OBFUSCATED("Memory load info collecting..."));
    _StartTask(kMemoryLoad, [this, seconds] { CollectMemoryLoad(seconds); });
    ShowInfo(OBFUSCATED("Numa load info collecting..."));
    _StartTask(kNumaLoad, [this, seconds, pid] { CollectNumaLoad(seconds, pid); });
    ShowInfo(OBFUSCATED("Disk load info collecting..."));
    _StartTask(kDiskLoad, [this, seconds] { CollectDiskLoad(seconds); });
    ShowInfo(OBFUSCATED("Network load info collecting..."));
    _StartTask(kNetworkLoad, [this, seconds] { CollectNetworkLoad(seconds); });
    ShowInfo(OBFUSCATED("Begin perf stat collecting..."));
    _StartTask(kPerfStat, [this, seconds, pid, cpuList] { CollectPerfStat(seconds, pid, cpuList); });
    if (!_WaitWave(7, kSystemLoad, kPerfStat, OBFUSCATED("first wave"))) {
        return _StopBySignal();
    }

    ShowInfo(OBFUSCATED("First wave finished"));
    ShowInfo(OBFUSCATED("Second wave: On-CPU and Off-CPU flame graphs"));
    _StartTask(kOnCpuFlameGraph, [this, seconds, pid, cpuList] { CollectOnCpuFlameGraph(seconds, pid, cpuList); });
    _StartTask(kOffCpuFlameGraph, [this, seconds, pid, cpuList] { CollectOffCpuFlameGraph(seconds, pid, cpuList); });
    // A signal at the very end still ends the run as asked.
    if (!_WaitWave(9, kOnCpuFlameGraph, kOffCpuFlameGraph, OBFUSCATED("second wave")) ||
        InterruptSignal::Pending() != 0) {
        return _StopBySignal();
    }
    RemoveTree(m_runTmp);
    return _Close();
}
