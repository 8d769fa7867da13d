#ifndef WELBRIN_ANALYSIS_H
#define WELBRIN_ANALYSIS_H

// The collector of Welbrin: names and creates the output directory, runs the
// nine collection tasks on threads of their own in two waves and gathers
// their output there.

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "FileOperate.h"
#include "LinuxOperate.h"
#include "String.h"
#include "TaskOutcome.h"
#include "WaveCost.h"

// How a run ends, for scripts that read the status (a signal that stops the
// run ends it with the signal's number instead: 2 for SIGINT, 15 for SIGTERM).
enum WelbrinStatus {
    kWelbrinDone = 0,        // every task delivered and every file was saved
    kWelbrinRefused = 1,     // nothing collected: bad command line, no such process, nowhere to save
    kWelbrinTaskFailed = 3,  // some tasks failed (named in the last line); the others' files stand
    kWelbrinNotSaved = 4,    // some results could not be written (each file named)
    kWelbrinBroken = 5,      // Welbrin itself could not go on (a thread or a command it could not start)
};

class WelbrinAnalysis {
public:
    explicit WelbrinAnalysis(std::string keyword);
    ~WelbrinAnalysis();
    WelbrinAnalysis(const WelbrinAnalysis&) = delete;
    WelbrinAnalysis& operator=(const WelbrinAnalysis&) = delete;

    // Runs every task and returns once all nine have finished, with the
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

    // First wave: the load tasks.
    int CollectSystemLoad(int seconds);
    int CollectPidstatLoad(int seconds, int pid);
    int CollectMemoryLoad(int seconds);
    int CollectNumaLoad(int seconds, int pid);
    int CollectDiskLoad(int seconds);
    int CollectNetworkLoad(int seconds);
    // First wave: perf statistics; second wave: the flame graphs.
    int CollectPerfStat(int seconds, int pid, std::string cpuList);
    int CollectOnCpuFlameGraph(int seconds, int pid, std::string cpuList);
    int CollectOffCpuFlameGraph(int seconds, int pid, std::string cpuList);
    // 0 when the Java flame graph was made (the task is then counted),
    // else the profiler command's status (not counted).
    int CollectJavaFlameGraph(int seconds, int pid);

    // Called once after the last task, before the closing line (which stays
    // the last line of a run): the run's report page is made there.
    void SetAfterTasks(std::function<void()> hook) { m_afterTasks = std::move(hook); }

    // What each wave cost (wall time, CPU of Welbrin and of what it
    // started), in the order they ran; complete once StartCollect has
    // returned from a run that went to its end.
    const std::vector<WaveCost>& Costs() const { return m_costs; }

    std::string OutputDir() const { return m_outputDir; }
    int FinishedTasks() const { return m_finishedTasks.load(); }

private:
    enum Task { kSystemLoad, kPidstatLoad, kMemoryLoad, kNumaLoad, kDiskLoad, kNetworkLoad, kPerfStat,
                kOnCpuFlameGraph, kOffCpuFlameGraph, kTaskCount };

    // RunCmdSaveFile with what the command must show for its task to count
    // as done (the tasks' outcomes record it). Returns the command's output
    // and status; status -1 when it was not run (a run being stopped, a
    // result file that cannot be written, a command that cannot start).
    std::pair<std::string, int> _RunAndSave(std::string cmd, std::string fileName, CommandCheck check,
                                            CommandCost cost = CommandCost::Tool);
    // For the calling task: its tool ran and found nothing (`words` are the
    // tool's own), a note for the reader of its results, a failure.
    void _FoundNoData(const std::string& words);
    void _AddNote(const std::string& note);
    void _Fail(const std::string& why);
    // Whether the calling task has so far neither failed nor found nothing.
    bool _Delivered() const;
    // Runs perf report on a recording into `reportFile`; true when perf says
    // the recording has no samples (the task then found no data, or failed
    // when the file is cut short): there is nothing to draw.
    bool _ReportOrNoData(const std::string& prefix, const std::string& dataFile, const std::string& reportFile,
                         const std::string& work);
    // Runs `fold` (perf script into the folder, writing
    // work/perfg_script_2.txt), then draws the folded stacks into
    // `imageFile` with flamegraph.pl `options`; both command blocks go to
    // `commandFile`. Folding nothing is `nothingFolded`'s no data, or a
    // failure when that is empty.
    void _DrawFlameGraph(const std::string& fold, const std::string& work, const std::string& options,
                         const std::string& imageFile, const std::string& commandFile,
                         const std::string& nothingFolded);
    // The next command of this task writes `path`, which must then hold data.
    void _ExpectProduct(const std::string& path);
    // Starts a task on a detached thread of its own.
    void _StartTask(Task task, std::function<void()> body);
    void _RunTask(Task task, std::function<void()> body);
    // Waits until `finished` tasks have counted themselves and every task of
    // the wave, `firstTask` to `lastTask`, has come back; false when a signal
    // stopped the wait. Records the wave's cost under `phase`.
    bool _WaitWave(int finished, int firstTask, int lastTask, const std::string& phase);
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
    // A private directory for one task's working files, so tasks running at
    // once never share one; empty when none could be made.
    std::string _MakeWorkDir(const std::string& task);
    // Runs a program with its arguments, no shell in between (outside the
    // result files too).
    std::pair<std::string, int> _RunProgram(const std::string& commandLine);
    // The same for the program at `path`, its words as given (argv[0]
    // first), in the system's search path; its CPU time counts as the
    // task's own.
    std::pair<std::string, int> _RunProgram(const std::string& path, const std::vector<std::string>& argv);
    // The perf the collection commands run: the machine's own when it runs
    // here, else the carried static one (empty when neither is found).
    std::string _PerfProgram();
    // Removes a directory made by _MakeWorkDir.
    void _RemoveWorkDir(const std::string& dir);

    std::string m_outputDir;
    // One private directory in /tmp for all working directories of a run, so
    // one removal clears them, also when a signal stops the run.
    std::string m_runTmp;
    std::vector<TaskOutcome> m_outcomes;
    // Per task, the last step: its outcome may be read once it is 1.
    std::array<std::atomic<int>, kTaskCount> m_taskDone;
    // Which tasks the driver has started (the driver's own record).
    std::array<bool, kTaskCount> m_taskStarted{};
    // Product files declared for the next command of each task.
    std::array<std::vector<std::string>, kTaskCount> m_pendingProducts;
    // Per task, the CPU time of the commands it ran (written by the task's
    // own thread only, read once the task is done).
    std::array<WaveCost, kTaskCount> m_taskCost;
    std::vector<WaveCost> m_costs;
    std::atomic<int> m_finishedTasks;
    std::atomic<bool> m_stopping{false};
    String* m_string;
    LinuxOperate* m_linuxOperate;
    FileOperate* m_fileOperate;
    std::function<void()> m_afterTasks;
};

#endif
