#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <string>

#include "TempDir.h"
#include "WelbrinAnalysis.h"

namespace {

// Tasks whose tool comes with Welbrin's payload, not with the machine.
const std::map<std::string, std::string> kCarriedTools = {
    {"NUMA load", "numastat_x86_64"},
    {"On-CPU flame graph", "flamegraph.pl"},
    {"Off-CPU flame graph", "flamegraph.pl"},
};

// Whether the collection commands find `tool` (the carried tools first).
bool OnSearchPath(const std::string& tool)
{
    const std::string path = std::string("/tmp/WelbrinBin/bin:") + (std::getenv("PATH") ? std::getenv("PATH") : "");
    std::string::size_type start = 0;
    while (start <= path.size()) {
        const auto end = path.find(':', start);
        const std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((dir + "/" + tool).c_str(), X_OK) == 0) {
            return true;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return false;
}

// One whole collection of one second on CPU 0, with whatever tools the
// machine has: both waves must run every task once, and each task must have
// left its result files. What the tools print is checked end to end.
//
// Whether a carried tool is there is judged before the run and again after
// it: another Welbrin may install the carried tools while this one runs, and
// then a task that needs one may rightly go either way.
TEST(WelbrinDriverTest, RunsBothWavesToTheEnd)
{
    std::map<std::string, bool> foundBefore;
    for (const auto& carried : kCarriedTools) {
        foundBefore[carried.first] = OnSearchPath(carried.second);
    }
    TempDir scratch;
    char old[PATH_MAX];
    ASSERT_NE(::getcwd(old, sizeof(old)), nullptr);
    ASSERT_EQ(::chdir(scratch.Path().c_str()), 0);
    {
        WelbrinAnalysis analysis("driver");
        const int status = analysis.StartCollect(1, -1, "0");
        EXPECT_EQ(analysis.FinishedTasks(), 9);
        // Each task's outcome is there for the closing lines and a report:
        // a task whose carried tool this machine lacks is named failed for
        // that reason, every other one delivered.
        ASSERT_EQ(analysis.Outcomes().size(), 9u);
        bool anyFailed = false;
        for (const auto& outcome : analysis.Outcomes()) {
            EXPECT_TRUE(outcome.incomplete.empty() && outcome.unsaved.empty()) << outcome.task;
            const auto needed = kCarriedTools.find(outcome.task);
            const bool foundAfter = needed == kCarriedTools.end() || OnSearchPath(needed->second);
            const bool carriedMissing = needed != kCarriedTools.end() && !foundBefore[outcome.task];
            if (carriedMissing && (!foundAfter || outcome.state == TaskOutcome::State::Failed)) {
                EXPECT_EQ(outcome.state, TaskOutcome::State::Failed) << outcome.task;
                const std::string summary = FailureSummary({outcome});
                EXPECT_TRUE(summary.find("could not start") != std::string::npos ||
                            summary.find("command not found") != std::string::npos)
                    << summary;
                anyFailed = true;
                continue;
            }
            EXPECT_TRUE(foundAfter) << outcome.task << ": its carried tool went away during the run";
            EXPECT_EQ(outcome.state, TaskOutcome::State::Succeeded) << outcome.task << ": " << FailureSummary({outcome});
            EXPECT_FALSE(outcome.files.empty()) << outcome.task;
        }
        EXPECT_EQ(status, anyFailed ? kWelbrinTaskFailed : kWelbrinDone);
        EXPECT_EQ(analysis.Outcomes().front().task, "system load");
        EXPECT_EQ(analysis.Outcomes().back().task, "Off-CPU flame graph");
        const char* files[] = {"system_cpu_load.txt", "pidstat.txt",    "memory_load.txt",
                               "numastat.txt",        "disk_iostat.txt", "network_sar.txt",
                               "perf_stat.txt",       "perfg_On-CPU_flamegraph.txt", "perfg_Off-CPU_flamegraph.txt"};
        for (const char* file : files) {
            const std::string content = TempDir::Read(analysis.OutputDir() + "/" + file);
            EXPECT_EQ(content.rfind("\n>>>>>>>>>>", 0), 0u) << file;
        }
    }
    ASSERT_EQ(::chdir(old), 0);
}

}  // namespace
