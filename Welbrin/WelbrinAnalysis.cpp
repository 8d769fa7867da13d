#include "WelbrinAnalysis.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <thread>
#include <vector>

#include "CollectionTasks.h"
#include "InputCheck.h"
#include "InterruptSignal.h"
#include "Logger.h"
#include "MachineContext.h"
#include "OutputDirName.h"
#include "ProcessTree.h"
#include "TrustedPath.h"
#include "WaveWait.h"
#include "WorkingDirectory.h"
#include "obfuscator.h"

static Logger log;
static String innerStr;

namespace {

void ShowInfo(const std::string& text)
{
    log.LogShow(INFO, "%s", text.c_str());
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

WelbrinAnalysis::WelbrinAnalysis(std::string keyword)
    : m_outputDir(), m_taskDone(new std::atomic<int>[CollectionTasks().size()]),
      m_taskStarted(CollectionTasks().size(), false), m_taskCost(CollectionTasks().size()), m_finishedTasks(0),
      m_string(new String()), m_linuxOperate(new LinuxOperate("")), m_fileOperate(new FileOperate())
{
    for (size_t task = 0; task < CollectionTasks().size(); ++task) {
        TaskOutcome outcome;
        outcome.task = CollectionTasks()[task].name;
        m_outcomes.push_back(outcome);
        m_taskDone[task] = 0;
    }
    m_place.shell = m_linuxOperate;
    m_place.files = m_fileOperate;
    m_place.stopping = [this] { return _Stopping(); };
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
    m_place.outputDir = m_outputDir;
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
    // Outside the tasks: what the command shows judges no task.
    TaskOutcome outcome;
    WaveCost cost;
    TaskRun(m_place, 0, -1, "", outcome, cost).RunAndSave(cmd, fileName, CommandCheck::Data);
    return 0;
}

void WelbrinAnalysis::_StartTask(size_t task, int seconds, int pid, const std::string& cpuList)
{
    m_outcomes[task].state = TaskOutcome::State::Running;
    m_taskStarted[task] = true;
    try {
        std::thread(&WelbrinAnalysis::_RunTask, this, task, seconds, pid, cpuList).detach();
    } catch (const std::exception& error) {
        // The task never ran: it is counted as done, and failed.
        m_outcomes[task].failures.push_back(OBFUSCATED("cannot start its thread: ") + error.what());
        m_outcomes[task].state = TaskOutcome::State::Failed;
        m_finishedTasks++;
        m_taskDone[task].store(1);
    }
}

void WelbrinAnalysis::_RunTask(size_t task, int seconds, int pid, std::string cpuList)
{
    TaskOutcome& outcome = m_outcomes[task];
    try {
        TaskRun run(m_place, seconds, pid, std::move(cpuList), outcome, m_taskCost[task]);
        CollectionTasks()[task].run(run);
    } catch (const std::exception& error) {
        outcome.failures.push_back(OBFUSCATED("stopped by a failure: ") + error.what());
    }
    // Each task counts once, as its last step, however it ended.
    m_finishedTasks++;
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
    m_taskDone[task].store(1);
    WaveWait::TaskEnded();
}

bool WelbrinAnalysis::_WaitWave(int finished, size_t firstTask, size_t lastTask, const std::string& phase)
{
    const auto start = std::chrono::steady_clock::now();
    const CpuTime ownBefore = CpuTime::OfProcess(RUSAGE_SELF);
    // The wait wakes when a task ends, so the next wave, or the closing
    // lines, follow the wave's last task at once.
    const bool done = WaveWait::Until([this, finished, lastTask] {
        bool allBack = m_finishedTasks.load() >= finished;
        for (size_t task = 0; allBack && task <= lastTask; ++task) {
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
    for (size_t task = firstTask; task <= lastTask; ++task) {
        cost.tools += m_taskCost[task].tools;
        cost.perfStat += m_taskCost[task].perfStat;
        cost.perfSampling += m_taskCost[task].perfSampling;
    }
    m_costs.push_back(cost);
    QUENDAR_LOG(DEBUG, "%s", WaveCostLine(cost).c_str());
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
        for (size_t task = 0; task < m_outcomes.size(); ++task) {
            if (m_taskStarted[task] && m_taskDone[task].load() == 0) {
                allBack = false;
            }
        }
    }
    ProcessTree::StopDescendants(getpid(), 0, 2000);
    RemoveTree(m_place.runTmp);
    return allBack;
}

int WelbrinAnalysis::_StopBySignal()
{
    const int signum = InterruptSignal::Pending();
    _StopProcesses();

    std::string incomplete;
    std::string stuck;
    for (size_t task = 0; task < m_outcomes.size(); ++task) {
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
    const bool afterSaved = !m_afterTasks || m_afterTasks({m_outputDir, m_outcomes, m_costs});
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
    if (m_biosChangesPending) {
        ShowInfo(kBiosChangesPendingLine);
    }
    // Only what was written in full is claimed as saved.
    if (!unsaved) {
        ShowInfo(OBFUSCATED("Collect info saved to: ") + m_outputDir);
    }
    const std::string summary = FailureSummary(m_outcomes);
    if (!summary.empty()) {
        log.LogShow(WARN, "%s", summary.c_str());
    }
    // The result files stand (the closing line said where) even when what
    // was made after the tasks could not be written; the status tells.
    if (unsaved || !afterSaved) {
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
    m_place.runTmp = mkdtemp(buffer.data()) != nullptr ? std::string(buffer.data()) : "";

    ShowInfo(OBFUSCATED("Start collecting for ") + std::to_string(seconds) + OBFUSCATED(" seconds, pid: ") +
             std::to_string(pid) + OBFUSCATED(", cpu list: ") + cpuList);
    const auto& tasks = CollectionTasks();
    const auto& waves = CollectionWaves();
    int started = 0;
    for (size_t wave = 0; wave < waves.size(); ++wave) {
        ShowInfo(waves[wave].opening);
        size_t firstTask = tasks.size();
        size_t lastTask = 0;
        for (size_t task = 0; task < tasks.size(); ++task) {
            if (tasks[task].wave != waves[wave].wave) {
                continue;
            }
            if (!tasks[task].announcement.empty()) {
                ShowInfo(tasks[task].announcement);
            }
            _StartTask(task, seconds, pid, cpuList);
            firstTask = std::min(firstTask, task);
            lastTask = task;
            ++started;
        }
        const bool last = wave + 1 == waves.size();
        // A signal at the very end still ends the run as asked.
        if (!_WaitWave(started, firstTask, lastTask, waves[wave].phase) ||
            (last && InterruptSignal::Pending() != 0)) {
            return _StopBySignal();
        }
        if (!waves[wave].closing.empty()) {
            ShowInfo(waves[wave].closing);
        }
    }
    RemoveTree(m_place.runTmp);
    return _Close();
}
