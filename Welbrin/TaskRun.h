#ifndef WELBRIN_TASK_RUN_H
#define WELBRIN_TASK_RUN_H

// What one collection task is handed when it runs: the run's choices (the
// collection time, the process, the CPU list, the output directory) and the
// means to run its commands into its result files. Everything a task's
// commands show (the files they wrote, why they failed, what they found
// nothing of) is recorded on the task's own outcome and cost, which the task
// alone writes while it runs.

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FileOperate.h"
#include "LinuxOperate.h"
#include "ResultFiles.h"
#include "TaskOutcome.h"
#include "WaveCost.h"

// What the tasks of one run share: where their files go, the helpers that
// run commands and write files, and whether the run is being stopped.
struct RunPlace {
    std::string outputDir;
    // One private directory in /tmp for all working directories of a run, so
    // one removal clears them, also when a signal stops the run; empty when
    // none could be made.
    std::string runTmp;
    LinuxOperate* shell = nullptr;
    FileOperate* files = nullptr;
    // True while the run is being stopped (a signal, or a failure that ends
    // it): a task starts no new command then.
    std::function<bool()> stopping;
};

class TaskRun {
public:
    TaskRun(const RunPlace& place, int seconds, int pid, std::string cpuList, TaskOutcome& outcome, WaveCost& cost)
        : m_place(place), m_seconds(seconds), m_pid(pid), m_cpuList(std::move(cpuList)), m_outcome(outcome),
          m_cost(cost)
    {
    }

    int Seconds() const { return m_seconds; }
    int Pid() const { return m_pid; }  // -1 for the whole system
    const std::string& CpuList() const { return m_cpuList; }
    const std::string& OutputDir() const { return m_place.outputDir; }
    FileOperate& Files() const { return *m_place.files; }
    // The path of a result file in the output directory.
    std::string PathOf(ResultFile file) const { return m_place.outputDir + "/" + ResultFileName(file); }

    // Runs `cmd` with the carried tools first on the search path and appends
    // a block (newline, ten '>', the command, newline, its output) to
    // `fileName` in the output directory, or to `fileName` itself when it is
    // an absolute path; `check` says what the command must show for the task
    // to count as done. Returns the command's output and status; status -1
    // when it was not run (a run being stopped, a result file that cannot be
    // written, a command that cannot start).
    std::pair<std::string, int> RunAndSave(const std::string& cmd, const std::string& fileName, CommandCheck check,
                                           CommandCost cost = CommandCost::Tool);
    std::pair<std::string, int> RunAndSave(const std::string& cmd, ResultFile file, CommandCheck check,
                                           CommandCost cost = CommandCost::Tool)
    {
        return RunAndSave(cmd, ResultFileName(file), check, cost);
    }

    // A command started at once on a thread of its own, beside the task's
    // next commands (two steps that read the same recording need not wait
    // for each other). Nothing of it is written or recorded until the task
    // takes it: TakeAhead waits for it, appends its block to its file and
    // judges it as RunAndSave would have, in the task's own order; DropAhead
    // waits for it and forgets it (its CPU time still counts). A run being
    // stopped starts none.
    struct Ahead;
    std::unique_ptr<Ahead> RunAhead(const std::string& cmd, ResultFile file, CommandCheck check);
    std::pair<std::string, int> TakeAhead(std::unique_ptr<Ahead> ahead);
    void DropAhead(std::unique_ptr<Ahead> ahead);

    // The tool ran and found nothing (`words` are the tool's own), a note
    // for the reader of the results, a failure.
    void FoundNoData(const std::string& words);
    void AddNote(const std::string& note) { m_outcome.notes.push_back(note); }
    void Fail(const std::string& why) { m_outcome.failures.push_back(why); }
    // Whether the task has so far neither failed nor found nothing.
    bool Delivered() const { return m_outcome.failures.empty() && m_outcome.noData.empty(); }
    // The next command writes `path`, which must then hold data.
    void ExpectProduct(const std::string& path) { m_pendingProducts.push_back(path); }

    // A private directory for this task's working files, so tasks running
    // at once never share one; RemoveWorkDir removes it.
    std::string MakeWorkDir(const std::string& task);
    static void RemoveWorkDir(const std::string& dir);

    // Runs a program with its arguments, no shell in between (outside the
    // result files too).
    std::pair<std::string, int> RunProgram(const std::string& commandLine);
    // The same for the program at `path`, its words as given (argv[0]
    // first), in the system's search path; its CPU time counts as the
    // task's own.
    std::pair<std::string, int> RunProgram(const std::string& path, const std::vector<std::string>& argv);
    // The perf the collection commands run: the machine's own when it runs
    // here, else the carried static one (empty when neither is found).
    std::string PerfProgram();

private:
    bool Stopping() const { return m_place.stopping && m_place.stopping(); }
    std::string PathFor(const std::string& fileName) const;
    // Runs a command (with the carried tools first on the search path) and
    // nothing else, so it may run on any thread; false, with the reason in
    // `why`, when it could not be started.
    bool Execute(const std::string& command, RunResult& result, std::string& why) const;
    // Records a command that failed to start.
    void NotStarted(const std::string& why);
    // Records a result file that cannot be written.
    void Unsaved(const std::string& path);
    // Starts the command's block in its result file ("\n>>>>>>>>>>" and the
    // command as shown); false, recorded as unsaved, when it cannot.
    bool WriteCommandLine(const std::string& path, const std::string& command);
    // Appends a command's output after its block's header and records what
    // it shows on the task's outcome.
    std::pair<std::string, int> Record(const std::string& path, const std::vector<std::string>& products,
                                       const RunResult& result, CommandCheck check);

    const RunPlace& m_place;
    const int m_seconds;
    const int m_pid;
    const std::string m_cpuList;
    TaskOutcome& m_outcome;
    WaveCost& m_cost;
    // Product files declared for the next command.
    std::vector<std::string> m_pendingProducts;
};

// What a command run ahead holds until the task takes it. Its thread only
// runs the command and fills in result, cpu and why: the task's outcome is
// touched by the task's own thread alone.
struct TaskRun::Ahead {
    std::string command;
    std::string fileName;
    CommandCheck check = CommandCheck::Data;
    bool notRun = false;      // the run was being stopped
    bool deferred = false;    // no thread: run when taken
    bool started = true;      // false: it could not be started (why says why)
    RunResult result;
    std::string why;
    std::thread thread;

    ~Ahead() { Wait(); }
    void Wait()
    {
        if (thread.joinable()) {
            thread.join();
        }
    }
};

// Removes a directory tree in this process, without starting a command (a
// run being stopped starts none).
void RemoveTree(const std::string& dir);

#endif
