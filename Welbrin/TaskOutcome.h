#ifndef WELBRIN_TASK_OUTCOME_H
#define WELBRIN_TASK_OUTCOME_H

// What became of each collection task of a run: whether it delivered its
// data, found none, or failed, and why, so the closing lines (and any report
// of the run) can name what failed while the other tasks' files stand. A
// tool that ran correctly and says it found nothing (perf on a process that
// never ran) is an answer, not a failure.

#include <string>
#include <vector>

// What a command must show for its task to count as done. In every case a
// tool that could not start (the shell's own diagnostic, status 126 or 127)
// is a failure.
enum class CommandCheck {
    Data,      // its output is the data: empty output fails
    Search,    // a listing that may rightly find nothing (no Ethernet controller)
    Tool,      // one tool's run: a non-zero status or empty output fails
    Producer,  // writes files of its own (perf record, a flame graph): a
               // non-zero status fails, and so does an empty or missing product
    Recording,  // a perf recording bounded by perf's size limit: as Producer,
                // but perf stopping at the bound (its "size limit reached") is
                // the bound working, not a failure
};

// perf record's own words when it stopped at its size limit.
bool RecordingReachedBound(const std::string& output);

struct TaskOutcome {
    enum class State { NotStarted, Running, Succeeded, NoData, Failed, Interrupted };

    std::string task;  // the task's name as the closing lines show it
    State state = State::NotStarted;
    std::vector<std::string> failures;    // one phrase per failure, the tool's own words where it gave any
    std::string noData;                   // the tool's words for finding nothing; empty when it found data
    std::vector<std::string> notes;       // what a reader needs to read the task's results right
    std::vector<std::string> files;       // files it wrote in full
    std::vector<std::string> incomplete;  // files an interruption cut short
    std::vector<std::string> unsaved;     // files a write to failed
};

// Why the command whose result file is `file` fails `check`, given its exit
// status and output; empty when it does not. A command that ended non-zero
// is named by its last line of output (the tool's own message, made
// printable) and its status; by its file only when it printed nothing.
std::string JudgeCommand(CommandCheck check, const std::string& file, int status, const std::string& output);

// Why a product file fails (missing or empty); empty when it does not.
std::string JudgeProduct(const std::string& path);

// "2 of 9 tasks failed: perf stat (perf_stat.txt: exited with status 1);
// ..." for the tasks that failed; empty when none did.
std::string FailureSummary(const std::vector<TaskOutcome>& outcomes);

// "1 of 9 tasks found no data: On-CPU flame graph (perf report: ... has no
// samples!)" for the tasks whose tool found nothing; empty when none.
std::string NoDataSummary(const std::vector<TaskOutcome>& outcomes);

// How much of a tool's message a summary line quotes (PrintableExcerpt).
constexpr size_t kToolMessageLength = 240;

#endif
