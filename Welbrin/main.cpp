// Welbrin: collects a server's load, perf statistics and flame graphs for a
// number of seconds with the tools it carries, into one output directory.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "DescriptorLimit.h"
#include "FileOperate.h"
#include "InterruptSignal.h"
#include "LinuxOperate.h"
#include "MachineContext.h"
#include "Logger.h"
#include "PrintableText.h"
#include "ProcessTree.h"
#include "PrometheusTextfile.h"
#include "RunEnd.h"
#include "String.h"
#include "TaskOutcome.h"
#include "WelbrinAnalysis.h"
#include "WelbrinInstaller.h"
#include "WelbrinMetrics.h"
#include "WelbrinOptions.h"
#include "WelbrinPayload.h"
#include "common.h"
#include "obfuscator.h"

static Logger log;
static String innerStr;
static LinuxOperate linuxOperate("");

std::string GetDeliverableLogFile()
{
    return OBFUSCATED("/var/log/welbrin5.log");
}

namespace {

void ShowInfo(const std::string& text)
{
    log.LogShow(INFO, "%s", text.c_str());
}

}  // namespace

namespace {

// The driver's outcomes as the run's page lists them.
std::vector<ReportTask> ReportTasksFromOutcomes(const std::vector<TaskOutcome>& outcomes)
{
    std::vector<ReportTask> tasks;
    for (const TaskOutcome& outcome : outcomes) {
        ReportTask task;
        task.name = outcome.task;
        switch (outcome.state) {
            case TaskOutcome::State::Succeeded:
                task.outcome = "ok";
                break;
            case TaskOutcome::State::NoData:
                task.outcome = "no data";
                task.reason = outcome.noData;
                break;
            case TaskOutcome::State::Failed:
                task.outcome = "failed";
                break;
            default:
                task.outcome = "unknown";
        }
        for (const std::string& failure : outcome.failures) {
            task.reason += (task.reason.empty() ? "" : ", ") + failure;
        }
        task.notes = outcome.notes;
        tasks.push_back(task);
    }
    return tasks;
}

// The file node_exporter reads the run's figures from, in its directory.
const char* const kMetricsFile = "quendar_welbrin";

double EpochSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Writes the run's metrics into the textfile directory; false, after its
// ERROR line, when they could not be written.
bool SaveRunMetrics(const std::string& textfileDir, const RunData& run, RunClock clock,
                    std::chrono::steady_clock::time_point start)
{
    clock.endEpochSeconds = EpochSeconds();
    clock.durationSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string reason;
    if (!WriteTextfile(textfileDir, kMetricsFile, WelbrinMetrics(run, clock), reason)) {
        log.LogShow(ERROR, "%s", reason.c_str());
        return false;
    }
    ShowInfo(OBFUSCATED("Metrics saved to: ") + TextfilePath(textfileDir, kMetricsFile));
    return true;
}
}  // namespace

static int RunWelbrin(int argc, char** argv)
{
    g_loglevel = "";
    const int coreCount = linuxOperate.GetCoreCount();
    WelbrinOptions defaults;
    defaults.cpuList = innerStr.GetCFormatStr("0-%d", coreCount - 1);

    const WelbrinOptions options = ParseWelbrinOptions(argc, argv, defaults, coreCount);
    const std::string prog = argc > 0 && argv[0] != nullptr ? argv[0] : "welbrin";
    switch (options.action) {
        case WelbrinOptions::Action::Help:
            std::fputs(WelbrinHelpText(prog).c_str(), stdout);
            return 0;
        case WelbrinOptions::Action::Version:
            std::fputs(WelbrinVersionText().c_str(), stdout);
            return 0;
        case WelbrinOptions::Action::Refuse:
            std::fprintf(stderr, "welbrin: %s\n", PrintableText(options.refusal).c_str());
            return kWelbrinRefused;
        case WelbrinOptions::Action::HelpRefused:
            std::fprintf(stderr, "welbrin: %s\n", PrintableText(options.refusal).c_str());
            std::fputs(WelbrinHelpText(prog).c_str(), stdout);
            return kWelbrinRefused;
        case WelbrinOptions::Action::Run:
            break;
    }
    // Every task would only save perf's and the tools' complaints.
    if (options.pid != -1 && !ProcessTree::IsRunning(options.pid)) {
        std::fprintf(stderr, "welbrin: invalid process id \"%d\" for -p: no such process is running\n", options.pid);
        return kWelbrinRefused;
    }
    // A directory the metrics could not go to is said before anything is
    // collected, not after a run of minutes.
    std::string textfileRefusal;
    if (!options.textfileDir.empty() && !CheckTextfileDir(options.textfileDir, textfileRefusal)) {
        std::fprintf(stderr, "welbrin: %s; nothing was collected\n", textfileRefusal.c_str());
        return kWelbrinRefused;
    }
    if (options.logLevelGiven) {
        g_loglevel = options.logLevel;
    }
    // From here on a signal stops the run in order: its processes, wherever
    // in the tree of commands, and its working directories. A reader of the
    // terminal lines that goes away (SIGPIPE) counts as such a signal.
    ProcessTree::AdoptOrphans();
    InterruptSignal::Install();

    ShowInfo(OBFUSCATED("Collect time: ") + std::to_string(options.seconds) + OBFUSCATED(" s"));
    ShowInfo(OBFUSCATED("Output keyword: ") + options.keyword);
    ShowInfo(OBFUSCATED("Process pid: ") + std::to_string(options.pid));
    ShowInfo(OBFUSCATED("Cpu list: ") + options.cpuList);
    // The settings the figures will be taken with, read once at the start;
    // a BIOS change written but not yet in force is said at once.
    const MachineContext context = ReadMachineContext();
    const bool biosChangesPending = PendingBiosChanges(context);
    if (biosChangesPending) {
        ShowInfo(kBiosChangesPendingLine);
    }

    std::string tooFew;
    if (!EnsureDescriptors(DescriptorsNeeded(coreCount), tooFew)) {
        log.LogShow(ERROR, "%s", (tooFew + OBFUSCATED("; nothing was collected")).c_str());
        return kWelbrinRefused;
    }
    if (InterruptSignal::Pending() != 0) {
        return InterruptSignal::Pending();
    }
    // Nothing is collected with tools that are not verifiably Welbrin's own.
    // Only the main thread runs here, so what the children cost is tar's
    // and its decompressor's.
    WaveCost unpacking;
    unpacking.phase = OBFUSCATED("unpacking");
    const auto unpackStart = std::chrono::steady_clock::now();
    RunClock clock;
    clock.startEpochSeconds = EpochSeconds();
    const CpuTime ownBefore = CpuTime::OfProcess(RUSAGE_SELF);
    const CpuTime childrenBefore = CpuTime::OfProcess(RUSAGE_CHILDREN);
    if (!InstallCarriedTools(CarriedPayload())) {
        return kWelbrinRefused;
    }
    unpacking.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - unpackStart).count();
    unpacking.welbrin = CpuTime::OfProcess(RUSAGE_SELF) - ownBefore;
    unpacking.tools = CpuTime::OfProcess(RUSAGE_CHILDREN) - childrenBefore;
    QUENDAR_LOG(DEBUG, "%s", WaveCostLine(unpacking).c_str());
    if (InterruptSignal::Pending() != 0) {
        log.LogShow(ERROR, "%s",
                    (OBFUSCATED("Interrupted by signal ") + std::to_string(InterruptSignal::Pending()) +
                     OBFUSCATED(" while installing the tools; nothing was collected"))
                        .c_str());
        return InterruptSignal::Pending();
    }

    WelbrinAnalysis* analysis = new WelbrinAnalysis(options.keyword);
    // Without its directory a run would only lose its results.
    FileOperate files;
    if (!files.isDir(analysis->OutputDir())) {
        if (!analysis->OutputDir().empty()) {
            log.LogShow(ERROR, "%s",
                        (OBFUSCATED("cannot create the output directory ") + analysis->OutputDir()).c_str());
        }
        delete analysis;
        return kWelbrinRefused;
    }
    RunRecord record;
    record.version = WelbrinVersionText();
    if (!record.version.empty() && record.version.back() == '\n') {
        record.version.pop_back();
    }
    record.startEpoch = static_cast<long long>(time(nullptr));
    record.seconds = options.seconds;
    record.pid = options.pid;
    record.cpuList = options.cpuList;
    record.keyword = options.keyword;
    record.logLevel = options.logLevelGiven ? options.logLevel : "";
    record.context = context;
    analysis->SetBiosChangesPending(biosChangesPending);
    // The page is made from what the run hands forward: the directory it
    // made, the tasks' outcomes and the waves' costs.
    const std::string textfileDir = options.textfileDir;
    analysis->SetAfterTasks([record, unpacking, clock, unpackStart,
                             textfileDir](const WelbrinAnalysis::Collected& run) {
        RunRecord finished = record;
        finished.cost = {unpacking};
        finished.cost.insert(finished.cost.end(), run.costs.begin(), run.costs.end());
        finished.tasks = ReportTasksFromOutcomes(run.outcomes);
        finished.tasksFrom = "driver";
        const RunData read = FinishRunReport(run.outputDir, finished);
        return textfileDir.empty() || SaveRunMetrics(textfileDir, read, clock, unpackStart);
    });
    const int status = analysis->StartCollect(options.seconds, options.pid, options.cpuList);
    delete analysis;
    return status;
}

int main(int argc, char** argv)
{
    // The last guard: nothing ends in an abort. The collection has already
    // stopped its processes and removed its directories when a failure
    // reaches here; before it, only the installer makes any, and removes
    // them itself.
    try {
        return RunWelbrin(argc, argv);
    } catch (const std::exception& error) {
        log.LogShow(ERROR, "%s", (OBFUSCATED("Welbrin cannot go on: ") + error.what()).c_str());
    } catch (...) {
        log.LogShow(ERROR, "%s", OBFUSCATED("Welbrin cannot go on: an unknown failure").c_str());
    }
    return kWelbrinBroken;
}
