#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <thread>

#include "CollectionTasks.h"
#include "FileOperate.h"
#include "LinuxOperate.h"
#include "RunFiles.h"
#include "ShellQuote.h"
#include "TempDir.h"

namespace {

// What the driver, the outcomes and the report take from the two tables
// must agree: a file no task writes, or two tasks writing one file, would
// make the report describe or read what no run leaves.
TEST(CollectionTasksTest, EveryResultFileHasOneWriterAndOneName)
{
    std::map<ResultFile, std::string> writer;
    std::set<std::string> taskNames;
    for (const auto& task : CollectionTasks()) {
        EXPECT_TRUE(taskNames.insert(task.name).second) << "task named twice: " << task.name;
        EXPECT_NE(task.run, nullptr) << task.name;
        for (ResultFile file : task.files) {
            const auto added = writer.emplace(file, task.name);
            EXPECT_TRUE(added.second) << ResultFileName(file) << " written by " << added.first->second << " and "
                                      << task.name;
        }
    }
    std::set<std::string> names;
    for (const auto& info : ResultFiles()) {
        EXPECT_TRUE(names.insert(info.name).second) << "file named twice: " << info.name;
        EXPECT_EQ(ResultFileName(info.file), info.name);
        EXPECT_FALSE(DescribeRunFile(info.name).empty()) << info.name;
        const bool writtenAtTheEnd = info.file == ResultFile::ReportPage || info.file == ResultFile::RunRecord;
        EXPECT_EQ(writer.count(info.file), writtenAtTheEnd ? 0u : 1u) << info.name;
    }
    EXPECT_EQ(DescribeRunFile(kReportFile), DescribeRunFile(ResultFileName(ResultFile::ReportPage)));
    EXPECT_TRUE(DescribeRunFile("not_a_result.txt").empty());
    // A directory is known as a run by the files sampled over the collection
    // time, never by the listings every machine has.
    EXPECT_TRUE(IsBlockResultFile(ResultFileName(ResultFile::Pidstat)));
    EXPECT_FALSE(IsBlockResultFile(ResultFileName(ResultFile::NetworkEthDevices)));
    EXPECT_FALSE(IsBlockResultFile(ResultFileName(ResultFile::OnCpuFlameGraph)));
}

TEST(CollectionTasksTest, WavesRunInOrderAndEachTaskIsInOne)
{
    const auto& waves = CollectionWaves();
    ASSERT_FALSE(waves.empty());
    std::map<int, int> tasksOfWave;
    for (size_t i = 0; i < waves.size(); ++i) {
        EXPECT_FALSE(waves[i].opening.empty());
        EXPECT_FALSE(waves[i].phase.empty());
        if (i > 0) {
            EXPECT_LT(waves[i - 1].wave, waves[i].wave);
        }
        tasksOfWave[waves[i].wave] = 0;
    }
    int previousWave = waves.front().wave;
    for (const auto& task : CollectionTasks()) {
        ASSERT_EQ(tasksOfWave.count(task.wave), 1u) << task.name << " is in no wave that runs";
        ++tasksOfWave[task.wave];
        // Listed in the order they start, so the outcomes read in that order.
        EXPECT_GE(task.wave, previousWave) << task.name;
        previousWave = task.wave;
    }
    for (const auto& wave : tasksOfWave) {
        EXPECT_GT(wave.second, 0) << "wave " << wave.first << " has no task";
    }
}

// The place a task runs in: an output directory of its own, the shell, and
// whether the run is being stopped.
class TaskRunTest : public ::testing::Test {
protected:
    TaskRunTest()
    {
        place.outputDir = dir.Path();
        place.shell = &shell;
        place.files = &files;
        place.stopping = [this] { return stopping; };
    }

    TempDir dir;
    LinuxOperate shell{""};
    FileOperate files;
    RunPlace place;
    bool stopping = false;
};

// Each task records on the outcome it was handed, whichever thread runs
// its commands: two tasks' commands run from one thread, and a task's
// commands run from another thread, land where they belong.
TEST_F(TaskRunTest, CommandsRecordOnTheTaskTheyWereHanded)
{

    TaskOutcome first;
    TaskOutcome second;
    WaveCost firstCost;
    WaveCost secondCost;
    TaskRun one(place, 1, -1, "0", first, firstCost);
    TaskRun two(place, 1, -1, "0", second, secondCost);

    one.RunAndSave("echo data", "one.txt", CommandCheck::Data);
    two.RunAndSave("true", "two.txt", CommandCheck::Data);
    std::thread([&one] { one.RunAndSave("echo from elsewhere; exit 2", "three.txt", CommandCheck::Tool); }).join();

    EXPECT_EQ(first.files, (std::vector<std::string>{dir.Path() + "/one.txt", dir.Path() + "/three.txt"}));
    ASSERT_EQ(first.failures.size(), 1u);
    EXPECT_EQ(first.failures[0], "from elsewhere (status 2)");
    EXPECT_EQ(second.files, (std::vector<std::string>{dir.Path() + "/two.txt"}));
    EXPECT_EQ(second.failures, (std::vector<std::string>{"two.txt: printed nothing"}));

    // A run being stopped starts no command and records nothing more.
    stopping = true;
    const auto notRun = one.RunAndSave("echo late", "late.txt", CommandCheck::Data);
    EXPECT_EQ(notRun.second, -1);
    EXPECT_EQ(first.files.size(), 2u);
    EXPECT_FALSE(files.ExistFile(dir.Path() + "/late.txt"));
}

// A task's command is run by a shell that Welbrin starts itself, not by a
// shell started by another shell: one process start less per command, on
// the machine being measured.
TEST_F(TaskRunTest, CommandsRunInAShellWelbrinStartsItself)
{
    TaskOutcome outcome;
    WaveCost cost;
    TaskRun task(place, 1, -1, "0", outcome, cost);
    const auto result = task.RunAndSave("echo $PPID", "parent.txt", CommandCheck::Data);
    EXPECT_EQ(result.first, std::to_string(::getpid()));
    EXPECT_EQ(result.second, 0);
}

// A command run ahead runs while the task goes on with its next command;
// its block and what it shows are recorded only when the task takes it, in
// the task's order, and nothing of a dropped one reaches the result files.
TEST_F(TaskRunTest, CommandsRunAheadAreRecordedWhenTaken)
{
    TaskOutcome outcome;
    WaveCost cost;
    TaskRun task(place, 1, -1, "0", outcome, cost);
    const std::string signal = ShellQuote(dir.Path() + "/signal");
    const std::string commands = ResultFileName(ResultFile::OnCpuFlameGraphCommands);
    const std::string report = ResultFileName(ResultFile::OnCpuReport);

    // It sees what the task's next command does while it runs (it gives up
    // after a long while rather than hang the test).
    auto ahead = task.RunAhead("for i in $(seq 1 3000); do [ -e " + signal +
                                   " ] && { echo saw it; exit 0; }; sleep 0.01; done; echo alone; exit 1",
                               ResultFile::OnCpuFlameGraphCommands, CommandCheck::Producer);
    task.RunAndSave("touch " + signal + "; echo report", ResultFile::OnCpuReport, CommandCheck::Data);
    EXPECT_FALSE(files.ExistFile(dir.Path() + "/" + commands)) << "written before it was taken";
    const auto taken = task.TakeAhead(std::move(ahead));
    EXPECT_EQ(taken.first, "saw it");
    EXPECT_EQ(taken.second, 0);
    EXPECT_EQ(TempDir::Read(dir.Path() + "/" + commands),
              "\n>>>>>>>>>>for i in $(seq 1 3000); do [ -e " + signal +
                  " ] && { echo saw it; exit 0; }; sleep 0.01; done; echo alone; exit 1\nsaw it");
    EXPECT_EQ(outcome.files, (std::vector<std::string>{dir.Path() + "/" + report, dir.Path() + "/" + commands}));
    EXPECT_TRUE(outcome.failures.empty());

    // Dropped: waited for, its time counted, nothing written or judged.
    const double before = cost.tools.Total();
    task.DropAhead(task.RunAhead("i=0; while [ $i -lt 100000 ]; do i=$((i + 1)); done; echo dropped; exit 5",
                                 ResultFile::OffCpuFlameGraphCommands, CommandCheck::Producer));
    EXPECT_FALSE(files.ExistFile(dir.Path() + "/" + ResultFileName(ResultFile::OffCpuFlameGraphCommands)));
    EXPECT_GT(cost.tools.Total(), before);
    EXPECT_TRUE(outcome.failures.empty());

    // Judged like any command when taken: a failing one fails the task.
    const auto failed = task.TakeAhead(
        task.RunAhead("echo broken; exit 4", ResultFile::OffCpuFlameGraphCommands, CommandCheck::Producer));
    EXPECT_EQ(failed.second, 4);
    EXPECT_EQ(outcome.failures.size(), 1u);

    // A run being stopped starts none.
    stopping = true;
    const auto notRun = task.TakeAhead(task.RunAhead("touch " + ShellQuote(dir.Path() + "/late"),
                                                     ResultFile::OffCpuReport, CommandCheck::Data));
    EXPECT_EQ(notRun.second, -1);
    EXPECT_FALSE(files.ExistFile(dir.Path() + "/late"));
    EXPECT_FALSE(files.ExistFile(dir.Path() + "/" + ResultFileName(ResultFile::OffCpuReport)));
}

}  // namespace
