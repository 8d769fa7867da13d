#ifndef WELBRIN_ANALYSIS_H
#define WELBRIN_ANALYSIS_H

// The collector of Welbrin: names and creates the output directory, runs the
// collection tasks of the table (CollectionTasks.h) on threads of their own,
// wave after wave, and gathers their output there.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FileOperate.h"
#include "LinuxOperate.h"
#include "String.h"
#include "TaskOutcome.h"
#include "TaskRun.h"
#include "WaveCost.h"

// How a run ends, for scripts that read the status (a signal that stops the
// run ends it with the signal's number instead: 2 for SIGINT, 15 for SIGTERM).
enum WelbrinStatus {
    kWelbrinDone = 0,        // every task delivered and every file was saved
    kWelbrinRefused = 1,     // nothing collected: bad command line, no such process, nowhere to save
    kWelbrinTaskFailed = 3,  // some tasks failed (named in the last line); the others' files stand
    kWelbrinNotSaved = 4,    // some results (or the metrics file) could not be written (each file named)
    kWelbrinBroken = 5,      // Welbrin itself could not go on (a thread or a command it could not start)
};

class WelbrinAnalysis {
public:
    explicit WelbrinAnalysis(std::string keyword);
    ~WelbrinAnalysis();
    WelbrinAnalysis(const WelbrinAnalysis&) = delete;
    WelbrinAnalysis& operator=(const WelbrinAnalysis&) = delete;

    // Runs every task and returns once all have finished, with the
    // run's status (WelbrinStatus). On SIGINT or SIGTERM it stops the run's
    // processes, removes its working directories, names the incomplete files
    // and returns the signal's number.
    int StartCollect(int seconds, int pid, std::string cpuList);

    // Runs `cmd` with the carried tools first on the search path and appends
    // a block (newline, ten '>', the command, newline, its output) to
    // `fileName` in the output directory, or to `fileName` itself when it is
    // an absolute path.
    int RunCmdSaveFile(std::string cmd, std::string fileName);

    // The tasks in the order they are started, with what became of each;
    // complete once StartCollect has returned.
    const std::vector<TaskOutcome>& Outcomes() const { return m_outcomes; }

    // What a run that went to its end hands forward: the directory it made
    // and wrote into, what became of each task, what each wave cost.
    struct Collected {
        const std::string& outputDir;
        const std::vector<TaskOutcome>& outcomes;
        const std::vector<WaveCost>& costs;
    };
    // Called once after the last task, before the closing line (which stays
    // the last line of a run): the run's report page and metrics are made
    // there. It returns false when something it had to write could not be
    // (it names it); the run then ends with kWelbrinNotSaved.
    void SetAfterTasks(std::function<bool(const Collected&)> hook) { m_afterTasks = std::move(hook); }
    // The run was taken while BIOS changes wait for a restart: said again
    // just before the closing line, where a user reads the end of a run.
    void SetBiosChangesPending(bool pending) { m_biosChangesPending = pending; }

    // What each wave cost (wall time, CPU of Welbrin and of what it
    // started), in the order they ran; complete once StartCollect has
    // returned from a run that went to its end.
    const std::vector<WaveCost>& Costs() const { return m_costs; }

    std::string OutputDir() const { return m_outputDir; }
    int FinishedTasks() const { return m_finishedTasks.load(); }

private:
    // Starts the task of the table's row `task` on a detached thread of its
    // own, with what it is handed.
    void _StartTask(size_t task, int seconds, int pid, const std::string& cpuList);
    void _RunTask(size_t task, int seconds, int pid, std::string cpuList);
    // Waits until `finished` tasks have counted themselves and every task up
    // to `lastTask` has come back; false when a signal stopped the wait.
    // Records the cost of the wave's tasks, `firstTask` to `lastTask`, under
    // `phase`.
    bool _WaitWave(int finished, size_t firstTask, size_t lastTask, const std::string& phase);
    // Whether the run is being stopped (a signal, or a failure that ends
    // it): a task starts no new command then.
    bool _Stopping() const;
    // Stops every process of the run and removes its working directories;
    // false when a task thread has still not come back.
    bool _StopProcesses();
    // Ends the run on a signal; returns the signal's number.
    int _StopBySignal();
    // Ends a run that cannot go on (`what` says why) as a signal would:
    // its processes stopped, its working directories removed.
    int _StopOnFailure(const std::string& what);
    // StartCollect's waves, until the closing lines.
    int _Collect(int seconds, int pid, const std::string& cpuList);
    // The closing lines and the status of a run that went to its end.
    int _Close();

    std::string m_outputDir;
    // What every task is handed: the output directory, the run's private
    // directory in /tmp, the helpers, whether the run is being stopped.
    RunPlace m_place;
    std::vector<TaskOutcome> m_outcomes;
    // Per task, the last step: its outcome may be read once it is 1.
    std::unique_ptr<std::atomic<int>[]> m_taskDone;
    // Which tasks the driver has started (the driver's own record).
    std::vector<bool> m_taskStarted;
    // Per task, the CPU time of the commands it ran (written by the task's
    // own thread only, read once the task is done).
    std::vector<WaveCost> m_taskCost;
    std::vector<WaveCost> m_costs;
    std::atomic<int> m_finishedTasks;
    std::atomic<bool> m_stopping{false};
    String* m_string;
    LinuxOperate* m_linuxOperate;
    FileOperate* m_fileOperate;
    std::function<bool(const Collected&)> m_afterTasks;
    bool m_biosChangesPending = false;
};

#endif
