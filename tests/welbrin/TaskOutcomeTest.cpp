/*
 * Tests JudgeCommand, JudgeProduct and the two summaries. JudgeCommand turns a command's kind,
 * output file, exit status and output into a failure sentence, or an empty string when the command
 * delivered. TaskOutcome records carrying such sentences, or a no-data note, are what
 * FailureSummary and NoDataSummary list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TaskOutcome.h"
#include "TempDir.h"

namespace {

TEST(TaskOutcomeTest, JudgesEachKindOfCommand)
{
    struct Case {
        CommandCheck check;
        int status;
        std::string output;
        std::string failure;  // empty: the command delivered
    };
    // Sentences name the output file by its last path component. A data command fails on blank
    // output, or on a command not found line even with status 0. Status 127 for data and 126 for a
    // search mean a tool could not start, while a search's status 1 with no output passes.
    const Case cases[] = {
        {CommandCheck::Data, 0, "Linux 6.1\n%idle 99", ""},
        // A sampling loop's last command may end non-zero without a fault.
        {CommandCheck::Data, 1, "12:00:01 load 0.1", ""},
        {CommandCheck::Data, 0, "", "out.txt: printed nothing"},
        {CommandCheck::Data, 0, " \n\t\n", "out.txt: printed nothing"},
        {CommandCheck::Data, 0, ">>>>2024\n/bin/bash: line 1: mpstat: command not found\n>>>>2024",
         "out.txt: mpstat: command not found"},
        {CommandCheck::Data, 127, "", "out.txt: a tool could not start (status 127)"},
        // A search that finds nothing is no failure; its tool missing is.
        {CommandCheck::Search, 1, "", ""},
        {CommandCheck::Search, 1, "/bin/bash: line 1: lspci: command not found",
         "out.txt: lspci: command not found"},
        {CommandCheck::Search, 126, "", "out.txt: a tool could not start (status 126)"},
        {CommandCheck::Tool, 0, "Performance counter stats", ""},
        // A failing tool is named by its own last words, not by the file.
        {CommandCheck::Tool, 129, " Usage: perf stat [<options>]\n\n    -a  system-wide\n",
         "-a  system-wide (status 129)"},
        {CommandCheck::Tool, 1, "perf: stat refused\n", "perf: stat refused (status 1)"},
        {CommandCheck::Tool, 1, "bad \x1b[31mred\r\n", "bad \\x1b[31mred (status 1)"},
        {CommandCheck::Tool, 1, "\xc3\xa9" "chec \xc2\x85\xff\n", "\xc3\xa9" "chec \\u0085\\xff (status 1)"},
        {CommandCheck::Tool, 0, "", "out.txt: printed nothing"},
        // A producer's status and its files count; its output names the cause.
        {CommandCheck::Producer, 0, "", ""},
        {CommandCheck::Producer, 124, "", "out.txt: exited with status 124"},
        {CommandCheck::Producer, 234, "0x330 [0]: failed to process type: 0 [Invalid argument]",
         "0x330 [0]: failed to process type: 0 [Invalid argument] (status 234)"},
        // A recording that stopped at its size bound did its job.
        {CommandCheck::Recording, 143,
         "[ perf record: perf size limit reached (40 KB), stopping session ]\n[ perf record: Captured and wrote 0.2 MB "
         "x.data (40 samples) ]",
         ""},
        {CommandCheck::Recording, 143, "[ perf record: Captured and wrote 0.2 MB x.data ]",
         "[ perf record: Captured and wrote 0.2 MB x.data ] (status 143)"},
        {CommandCheck::Recording, 0, "", ""},
        {CommandCheck::Producer, 0, "/bin/bash: /x/y.svg: No space left on device",
         "out.txt: /x/y.svg: No space left on device"},
    };
    // A producer fails on a non-zero status, named by its output when it printed any and by the
    // file otherwise. It also fails on a shell error even with status 0. A recording ending with
    // 143 passes only when perf reports its size limit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output + " / " + std::to_string(c.status));
        EXPECT_EQ(JudgeCommand(c.check, "/run/dir/out.txt", c.status, c.output), c.failure);
    }
}

TEST(TaskOutcomeTest, ProductsMustHoldData)
{
    TempDir dir;
    dir.Write("data", "PERFILE2");
    dir.Write("empty", "");
    // An empty string means the file holds bytes; a zero-length file gives "is empty" and an
    // absent one gives "is missing".
    EXPECT_EQ(JudgeProduct(dir.Path() + "/data"), "");
    EXPECT_EQ(JudgeProduct(dir.Path() + "/empty"), "empty is empty");
    EXPECT_EQ(JudgeProduct(dir.Path() + "/none.svg"), "none.svg is missing");
    // A directory is reported as empty, named by its last path component.
    EXPECT_EQ(JudgeProduct(dir.Path()), std::string(dir.Path()).substr(dir.Path().rfind('/') + 1) + " is empty");
}

TEST(TaskOutcomeTest, SummaryNamesOnlyTheFailedTasks)
{
    // The Interrupted task counts in the total of 4 but is not listed as failed. Each task's
    // failures are joined by ", " inside parentheses, and tasks are separated by "; ".
    std::vector<TaskOutcome> outcomes(4);
    outcomes[0].task = "pidstat";
    outcomes[0].state = TaskOutcome::State::Succeeded;
    outcomes[1].task = "perf stat";
    outcomes[1].state = TaskOutcome::State::Failed;
    outcomes[1].failures = {"perf_stat.txt: exited with status 1"};
    outcomes[2].task = "On-CPU flame graph";
    outcomes[2].state = TaskOutcome::State::Failed;
    outcomes[2].failures = {"perfg_On-CPU.data is empty", "perfg_On-CPU.svg is empty"};
    outcomes[3].task = "disk load";
    outcomes[3].state = TaskOutcome::State::Interrupted;
    EXPECT_EQ(FailureSummary(outcomes),
              "2 of 4 tasks failed: perf stat (perf_stat.txt: exited with status 1); On-CPU flame graph "
              "(perfg_On-CPU.data is empty, perfg_On-CPU.svg is empty)");
    outcomes[1].state = TaskOutcome::State::Succeeded;
    outcomes[2].state = TaskOutcome::State::Succeeded;
    // With no Failed task left, the summary is the empty string, not "0 of 4".
    EXPECT_EQ(FailureSummary(outcomes), "");
}

// Finding nothing is said apart from failing, with the tool's words, and a
// task that found nothing is no failure.
TEST(TaskOutcomeTest, NoDataIsNamedApartFromFailures)
{
    std::vector<TaskOutcome> outcomes(3);
    outcomes[0].task = "perf stat";
    outcomes[0].state = TaskOutcome::State::NoData;
    outcomes[0].noData = "perf stat: 4 events <not counted>";
    outcomes[1].task = "On-CPU flame graph";
    outcomes[1].state = TaskOutcome::State::NoData;
    outcomes[1].noData = "perf report: The perfg_On-CPU.data data has no samples!";
    outcomes[2].task = "disk load";
    outcomes[2].state = TaskOutcome::State::Succeeded;
    EXPECT_EQ(NoDataSummary(outcomes),
              "2 of 3 tasks found no data: perf stat (perf stat: 4 events <not counted>); On-CPU flame graph "
              "(perf report: The perfg_On-CPU.data data has no samples!)");
    // NoData tasks are left out of FailureSummary, so a run that only found nothing reports no
    // failure.
    EXPECT_EQ(FailureSummary(outcomes), "");
    outcomes[0].state = TaskOutcome::State::Failed;
    outcomes[1].state = TaskOutcome::State::Succeeded;
    // A Failed task's noData text is ignored; only the NoData state puts a task into this summary.
    EXPECT_EQ(NoDataSummary(outcomes), "");
}

}  // namespace
