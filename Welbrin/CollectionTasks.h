#ifndef WELBRIN_COLLECTION_TASKS_H
#define WELBRIN_COLLECTION_TASKS_H

// Welbrin's collection tasks as a table: what each is called, in which wave
// it runs, the result files it writes and the function that runs its
// commands (each command says, by its CommandCheck, how its output judges
// the task's outcome). The driver (WelbrinAnalysis::StartCollect) starts the
// tasks of each wave from here, in the table's order, each on a thread of
// its own. A new task is its function and its row, beside the tasks of its
// kind, plus a row in ResultFiles.def for each new result file.

#include <string>
#include <vector>

#include "ResultFiles.h"
#include "TaskRun.h"

struct CollectionTask {
    std::string name;               // as the closing lines and the run record show it
    int wave;                       // waves run one after the other, in number order
    std::string announcement;       // progress line written as it starts; empty for none
    std::vector<ResultFile> files;  // the result files it may write
    void (*run)(TaskRun& task);     // its commands, in order
};

struct CollectionWave {
    int wave;
    std::string opening;  // progress line before its tasks start
    std::string closing;  // progress line once all have finished; empty for none
    std::string phase;    // its name in the run's cost lines
};

// The load tasks and the perf tasks, each table beside its tasks' functions.
std::vector<CollectionTask> LoadCollectionTasks();
std::vector<CollectionTask> PerfCollectionTasks();

// Every task in the order the driver starts them.
const std::vector<CollectionTask>& CollectionTasks();

// The waves in the order they run.
const std::vector<CollectionWave>& CollectionWaves();

#endif
