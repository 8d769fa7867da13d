/*
 * Builds the task and wave tables once, on the first call, and returns the same vectors after
 * that; the load tasks come first, followed by the perf tasks in their own order.
 */
#include "CollectionTasks.h"

#include "obfuscator.h"

const std::vector<CollectionTask>& CollectionTasks()
{
    static const std::vector<CollectionTask> tasks = [] {
        std::vector<CollectionTask> all = LoadCollectionTasks();
        for (auto& task : PerfCollectionTasks()) {
            all.push_back(std::move(task));
        }
        return all;
    }();
    return tasks;
}

const std::vector<CollectionWave>& CollectionWaves()
{
    // Wave 2 has an empty closing, so no progress line follows it.
    static const std::vector<CollectionWave> waves = {
        {1, OBFUSCATED("First wave: system, pidstat, memory, numa, disk, network load and perf stat"),
         OBFUSCATED("First wave finished"), OBFUSCATED("first wave")},
        {2, OBFUSCATED("Second wave: On-CPU and Off-CPU flame graphs"), "", OBFUSCATED("second wave")},
    };
    return waves;
}
