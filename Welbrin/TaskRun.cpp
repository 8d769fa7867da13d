/*
 * Runs a collection task's commands and records what they show. RunAndSave writes a header block
 * to the result file, runs the command with the carried tools' search path, adds its CPU time to
 * the task's cost and passes the result to Record. Record appends the output and judges the
 * command and its declared products onto the task's outcome. RunAhead starts a command on its own
 * thread, which fills only its Ahead; TakeAhead later writes and records it on the task's thread,
 * so the outcome and the result files follow the task's own order. Products declared with
 * ExpectProduct belong to the next RunAndSave call only.
 */
#include "TaskRun.h"

#include <ftw.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Logger.h"
#include "ProgramPath.h"
#include "TrustedPath.h"
#include "WelbrinShell.h"
#include "obfuscator.h"

static Logger log;

namespace {

// Callback for nftw that removes each entry as it is visited, files and emptied directories alike;
// returning 0 keeps the walk going even when one removal does not succeed.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    std::remove(path);
    return 0;
}

// The part after the last '/', or the whole string when it has none: "/out/a.txt" gives "a.txt",
// "a.txt" stays "a.txt".
std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Appends `item` unless an equal string is already present, so the list keeps first-seen order
// without duplicates.
void AddOnce(std::vector<std::string>& list, const std::string& item)
{
    for (const auto& present : list) {
        if (present == item) {
            return;
        }
    }
    list.push_back(item);
}

}  // namespace

void RemoveTree(const std::string& dir)
{
    if (!dir.empty()) {
        // FTW_DEPTH visits a directory after its contents, so it is empty when its turn comes;
        // FTW_PHYS treats links as entries rather than following them; 16 bounds how many
        // descriptors nftw holds open at once.
        nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
}

std::string TaskRun::PathFor(const std::string& fileName) const
{
    // Absolute names are used as given, anything else goes under the output directory: "perf.txt"
    // with "/out" gives "/out/perf.txt", an empty name gives "/out/".
    return (!fileName.empty() && fileName[0] == '/') ? fileName : m_place.outputDir + "/" + fileName;
}

bool TaskRun::Execute(const std::string& command, RunResult& result, std::string& why) const
{
    const std::string cmd = WelbrinShell::SearchPathPrefix() + command;
    // Cleared so that after a throw a nonzero errno comes from this attempt and not from an
    // earlier call.
    errno = 0;
    try {
        result = m_place.shell->RunProgram(WelbrinShell::BashWords(cmd), WelbrinShell::CommandEnvironment());
    } catch (const std::exception&) {
        // No pipe or no process for the command's shell: the run goes on
        // with the other commands, and this one is named.
        const int cause = errno;
        // With no cause `why` stays empty and the caller's message ends at the file name;
        // otherwise it reads ": " and the strerror text.
        why = cause != 0 ? std::string(": ") + std::strerror(cause) : std::string();
        return false;
    }
    return true;
}

void TaskRun::Unsaved(const std::string& path)
{
    // The file is named by the write's own error line.
    AddOnce(m_outcome.unsaved, path);
    // The path is listed once as unsaved however many writes to it fail, but each failed write
    // adds its own failure line.
    m_outcome.failures.push_back(OBFUSCATED("cannot write ") + BaseName(path));
}

bool TaskRun::WriteCommandLine(const std::string& path, const std::string& command)
{
    // Each block starts with a newline and ten '>' so the commands in one file stay apart; the
    // perf prefix is left out of what is shown, not out of what runs.
    if (!m_place.files->Write(path, "\n>>>>>>>>>>" + WelbrinShell::WithoutPerfPrefix(command) + "\n",
                              WriteMode::Append)) {
        Unsaved(path);
        return false;
    }
    return true;
}

void TaskRun::NotStarted(const std::string& why)
{
    log.LogShow(ERROR, "%s", why.c_str());
    m_outcome.failures.push_back(why);
}

std::pair<std::string, int> TaskRun::RunAndSave(const std::string& command, const std::string& fileName,
                                                CommandCheck check, CommandCost cost)
{
    const std::pair<std::string, int> notRun("", -1);
    const std::string path = PathFor(fileName);
    std::vector<std::string> products;
    // The pending products are taken before any early return, so products declared for a command
    // that never runs cannot attach to the next command.
    products.swap(m_pendingProducts);
    // A run being stopped starts nothing new.
    if (Stopping()) {
        return notRun;
    }
    if (!WriteCommandLine(path, command)) {
        // A command whose result cannot be kept is not run.
        return notRun;
    }
    RunResult result;
    std::string why;
    if (!Execute(command, result, why)) {
        NotStarted(OBFUSCATED("cannot start the command for ") + BaseName(path) + why);
        return notRun;
    }
    // The cost counts as soon as the command ran, before its output is written or judged.
    m_cost.Add(cost, result.cpu);
    return Record(path, products, result, check);
}

std::pair<std::string, int> TaskRun::Record(const std::string& path, const std::vector<std::string>& products,
                                            const RunResult& result, CommandCheck check)
{
    // Read once before the write, so the branch below reflects the run's state just after this
    // command finished.
    const bool interrupted = Stopping();
    const bool saved = m_place.files->Write(path, result.output, WriteMode::Append).done;
    if (!saved) {
        Unsaved(path);
    }
    // An interrupted command is not judged: its file and each product that exists are marked
    // incomplete, and none of them goes on `files`.
    if (interrupted) {
        AddOnce(m_outcome.incomplete, path);
        for (const auto& product : products) {
            if (m_place.files->ExistFile(product)) {
                AddOnce(m_outcome.incomplete, product);
            }
        }
        return result.AsPair();
    }
    if (saved) {
        AddOnce(m_outcome.files, path);
    }
    // Judged even when the output could not be saved, since status and output come from the run
    // itself.
    const std::string failure = JudgeCommand(check, path, result.status, result.output);
    if (!failure.empty()) {
        m_outcome.failures.push_back(failure);
    }
    // Each product a completed command was expected to write either counts as a file or, when
    // JudgeProduct returns words, as a failure.
    for (const auto& product : products) {
        const std::string missing = JudgeProduct(product);
        if (missing.empty()) {
            AddOnce(m_outcome.files, product);
        } else {
            m_outcome.failures.push_back(missing);
        }
    }
    return result.AsPair();
}

std::unique_ptr<TaskRun::Ahead> TaskRun::RunAhead(const std::string& cmd, ResultFile file, CommandCheck check)
{
    auto ahead = std::make_unique<Ahead>();
    ahead->command = cmd;
    ahead->fileName = ResultFileName(file);
    ahead->check = check;
    // The fields are filled before this check so TakeAhead and DropAhead read a not-run Ahead like
    // any other.
    if (Stopping()) {
        ahead->notRun = true;
        return ahead;
    }
    // The thread holds the raw pointer: the heap object keeps its address when the unique_ptr
    // moves, and Ahead's destructor joins the thread before the object goes.
    Ahead* run = ahead.get();
    try {
        // When no thread can be made, std::thread throws std::system_error, which the catch below
        // turns into a deferred run.
        ahead->thread =
            std::thread([this, run] { run->started = Execute(run->command, run->result, run->why); });
    } catch (const std::exception&) {
        // No thread to spare: the command runs in turn when it is taken.
        ahead->deferred = true;
    }
    return ahead;
}

std::pair<std::string, int> TaskRun::TakeAhead(std::unique_ptr<Ahead> ahead)
{
    if (ahead->notRun) {
        return {"", -1};
    }
    if (ahead->deferred) {
        // Runs now through RunAndSave with the default Tool cost; ahead commands take no pending
        // products.
        return RunAndSave(ahead->command, ahead->fileName, ahead->check);
    }
    // Joining makes result, started and why complete and visible to this thread.
    ahead->Wait();
    const std::string path = PathFor(ahead->fileName);
    if (!ahead->started) {
        NotStarted(OBFUSCATED("cannot start the command for ") + BaseName(path) + ahead->why);
        return {"", -1};
    }
    // Unlike RunAndSave, the header is written only after the command ran, so its CPU time counts
    // even when the block cannot be started in the file.
    m_cost.Add(CommandCost::Tool, ahead->result.cpu);
    if (!WriteCommandLine(path, ahead->command)) {
        return {"", -1};
    }
    return Record(path, {}, ahead->result, ahead->check);
}

void TaskRun::DropAhead(std::unique_ptr<Ahead> ahead)
{
    ahead->Wait();
    // CPU time is added only for a command that ran on its thread: a deferred one never ran and a
    // not-run one never started.
    if (!ahead->notRun && !ahead->deferred && ahead->started) {
        m_cost.Add(CommandCost::Tool, ahead->result.cpu);
    }
}

void TaskRun::FoundNoData(const std::string& words)
{
    if (m_outcome.noData.empty()) {
        // Only the first words are kept; later calls leave them.
        m_outcome.noData = words;
    }
}

std::pair<std::string, int> TaskRun::RunProgram(const std::string& commandLine)
{
    if (Stopping()) {
        // Status 1, not -1, when stopping; this overload also adds nothing to the cost.
        return {"", 1};
    }
    return m_place.shell->ExecuteLine(commandLine).AsPair();
}

std::pair<std::string, int> TaskRun::RunProgram(const std::string& path, const std::vector<std::string>& argv)
{
    if (Stopping()) {
        return {"", 1};
    }
    // Uses the system's search path rather than the carried tools' prefix that Execute adds.
    const RunResult result = m_place.shell->Execute(path, argv, SystemSearchPathWord());
    m_cost.Add(CommandCost::Tool, result.cpu);
    return result.AsPair();
}

std::string TaskRun::PerfProgram()
{
    // As the collection commands choose it (PerfSelectionPrefix).
    const std::string searchPath = WelbrinShell::SearchPath();
    const std::string own = ResolveProgramPath("perf", searchPath);
    // The machine's perf counts only when "perf -h" exits 0 here.
    if (!own.empty() && RunProgram(own, {own, "-h"}).second == 0) {
        return own;
    }
    struct utsname names {};
    const std::string machine = ::uname(&names) == 0 ? names.machine : "";
    // Falls back to the carried name ending in the machine name that uname reports.
    return ResolveProgramPath(OBFUSCATED("perf_static_") + machine, searchPath);
}

std::string TaskRun::MakeWorkDir(const std::string& task)
{
    // mkdtemp replaces the trailing six X's and creates the directory with mode 0700; task "cpu"
    // with runTmp "/tmp/r" gives a pattern "/tmp/r/cpu_XXXXXX".
    std::string pattern =
        (m_place.runTmp.empty() ? OBFUSCATED("/tmp/welbrin_") : m_place.runTmp + "/") + task + "_XXXXXX";
    // mkdtemp writes into its argument, so the pattern is copied into a writable NUL-terminated
    // buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr) {
        return std::string(buffer.data());
    }
    // /tmp unusable: work inside the output directory, which is ours.
    const std::string fallback = m_place.outputDir + "/." + task + "_work";
    std::string reason;
    // A directory already there is accepted when it is ours alone; either way the fallback is
    // returned, with only an error logged.
    if (mkdir(fallback.c_str(), 0700) != 0 && !TrustedPath::IsOwnDirectory(fallback, reason)) {
        log.LogShow(ERROR, "%s", (OBFUSCATED("cannot create a working directory like ") + pattern).c_str());
    }
    return fallback;
}

void TaskRun::RemoveWorkDir(const std::string& dir)
{
    // Removal happens in this process through nftw, never through a command.
    RemoveTree(dir);
}
