#include "TaskOutcome.h"

#include <sys/stat.h>

#include <cctype>
#include <sstream>

#include "PrintableText.h"

namespace {

// Every collection command runs under bash -c, whose own complaints (a
// command not found or not executable, a redirection that failed) begin so.
const char kShellDiagnostic[] = "/bin/bash: ";

std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsBlank(const std::string& text)
{
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

// The shell's first complaint without its "line N: " position.
std::string ShellComplaint(const std::string& output)
{
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, sizeof(kShellDiagnostic) - 1, kShellDiagnostic) != 0) {
            continue;
        }
        std::string text = line.substr(sizeof(kShellDiagnostic) - 1);
        if (text.compare(0, 5, "line ") == 0) {
            const auto colon = text.find(": ");
            if (colon != std::string::npos) {
                text = text.substr(colon + 2);
            }
        }
        return text;
    }
    return "";
}

// The last line of the output that says something: where tools put their
// error message.
std::string LastLine(const std::string& output)
{
    std::istringstream lines(output);
    std::string last;
    for (std::string line; std::getline(lines, line);) {
        if (!IsBlank(line)) {
            last = line;
        }
    }
    const auto start = last.find_first_not_of(" \t");
    return start == std::string::npos ? "" : last.substr(start);
}

}  // namespace

bool RecordingReachedBound(const std::string& output)
{
    return output.find("perf record: perf size limit reached") != std::string::npos;
}

std::string JudgeCommand(CommandCheck check, const std::string& file, int status, const std::string& output)
{
    const std::string name = BaseName(file) + ": ";
    const std::string complaint = ShellComplaint(output);
    if (!complaint.empty()) {
        return name + complaint;
    }
    if (status == 126 || status == 127) {
        return name + "a tool could not start (status " + std::to_string(status) + ")";
    }
    // perf ends the workload when it stops at its bound, and passes on how
    // that ended (SIGTERM).
    const bool bounded = check == CommandCheck::Recording && RecordingReachedBound(output);
    const bool statusCounts = (check == CommandCheck::Tool || check == CommandCheck::Producer ||
                               check == CommandCheck::Recording) &&
                              !bounded;
    if (statusCounts && status != 0) {
        const std::string message = PrintableExcerpt(LastLine(output), kToolMessageLength);
        if (message.empty()) {
            return name + "exited with status " + std::to_string(status);
        }
        return message + " (status " + std::to_string(status) + ")";
    }
    const bool dataExpected = check == CommandCheck::Data || check == CommandCheck::Tool;
    if (dataExpected && IsBlank(output)) {
        return name + "printed nothing";
    }
    return "";
}

std::string JudgeProduct(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return BaseName(path) + " is missing";
    }
    if (!S_ISREG(status.st_mode) || status.st_size == 0) {
        return BaseName(path) + " is empty";
    }
    return "";
}

namespace {

// "<count> of <all> tasks <verb>: task (why); task (why)" over the tasks that
// ended in `state`; empty when none did.
std::string OutcomeSummary(const std::vector<TaskOutcome>& outcomes, TaskOutcome::State state, const char* verb)
{
    std::string listed;
    int count = 0;
    for (const auto& outcome : outcomes) {
        if (outcome.state != state) {
            continue;
        }
        ++count;
        std::string why = outcome.noData;
        if (state == TaskOutcome::State::Failed) {
            why.clear();
            for (const auto& failure : outcome.failures) {
                why += (why.empty() ? "" : ", ") + failure;
            }
        }
        listed += (listed.empty() ? "" : "; ") + outcome.task + " (" + why + ")";
    }
    if (count == 0) {
        return "";
    }
    return std::to_string(count) + " of " + std::to_string(outcomes.size()) + " tasks " + verb + ": " + listed;
}

}  // namespace

std::string FailureSummary(const std::vector<TaskOutcome>& outcomes)
{
    return OutcomeSummary(outcomes, TaskOutcome::State::Failed, "failed");
}

std::string NoDataSummary(const std::vector<TaskOutcome>& outcomes)
{
    return OutcomeSummary(outcomes, TaskOutcome::State::NoData, "found no data");
}
