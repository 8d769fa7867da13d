// Ostrum: micro-architecture reports of Quendar servers from their PMUs.

#include <sys/wait.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "CommandLine.h"
#include "LinuxOperate.h"
#include "Logger.h"
#include "PerfMixed.h"
#include "PmuAccess.h"
#include "PrometheusTextfile.h"
#include "ProcessorModels.h"
#include "ResultsDir.h"
#include "StopSignal.h"
#include "TargetLookup.h"
#include "TaskState.h"
#include "common.h"
#include "obfuscator.h"

namespace {
Logger log;
String innerStr;

// The run measured, but its results file could not be written whole.
constexpr int kStatusNotSaved = 3;
}  // namespace

PerfMixed* perf = nullptr;
LinuxOperate lop("");

// Only records the signal: the run notices it in its main loop (the sleep
// between periods wakes at once) and main tears down from there, so no
// teardown runs in the middle of a sampling period.
void signalHandler(int signum)
{
    StopSignal::Notify(signum);
}

namespace {

// Message, teardown output, exit status = signal number.
[[noreturn]] void StopBySignal(int signum)
{
    std::cout << "Interrupt signal (" << signum << ") received" << std::endl;
    delete perf;
    perf = nullptr;
    exit(signum);
}

// The run from the command line to its status. A target that is not found
// (TargetLookup::NotFound) leaves it wherever it is noticed.
int Run(int argc, char** argv)
{
    // Help and version answer on any machine: a build or jump host is where
    // many first read them. Anything else needs the processor first.
    if (!lop.CheckIfQuendarProcessor() && RequestOf(argc, argv) == CommandLineRequest::Run) {
        std::string models;
        for (size_t i = 0; i < kProcessorModelIdCount; ++i) {
            models += (i == 0 ? "" : ", ") + std::string(kProcessorModelIds[i].name);
        }
        log.LogShow(ERROR, "%s",
                    (OBFUSCATED("This machine has no Quendar processor (") + models +
                     OBFUSCATED("); Ostrum cannot run here"))
                        .c_str());
        return 1;
    }

    CommandLineOptions options;
    const int status = ParseCommandLine(argc, argv, lop, options, std::cout, std::cerr);
    if (status >= 0) {
        return status;
    }

    std::string error;
    if (!PmuAccess::Init(error)) {
        std::cerr << "QUENDAR_PMU_SIM: " << error << std::endl;
        return 1;
    }

    // Everything that can refuse the run is settled before a command is
    // started for -e: a refused run measures nothing and leaves nothing.
    if (options.command.empty() && options.pid != -1) {
        const int owner = TargetLookup::OwnerOf(lop, options.pid);
        if (TaskState::Of(options.pid, owner) != TaskState::State::Running) {
            std::cerr << "pid " << options.pid << " has already ended (its parent has not reaped it yet); "
                      << "nothing to measure" << std::endl;
            return 1;
        }
    }
    // The metrics file's directory is trusted as -d's is, or the run is
    // refused before it starts.
    std::string textfileProblem;
    if (!options.textfileDir.empty() && !CheckTextfileDir(options.textfileDir, textfileProblem)) {
        std::cerr << "--textfile-dir: " << textfileProblem << std::endl;
        return 1;
    }
    // A run until stopped keeps no results directory: its figures go to the
    // metrics file every period, and files of every period would grow
    // without end.
    ResultsDir results;
    if (options.times != 0 && !results.Create(options.outKeywords, options.dest)) {
        std::cerr << results.Error() << std::endl;
        return 1;
    }

    int pid = options.pid;
    if (!options.command.empty()) {
        pid = lop.ForkRunBackGround(options.commandWords, LinuxOperate::CallerEnvironment());
        if (pid < 0) {
            results.Discard();
            return 1;
        }
    }

    // Ending the program early (a failed counter, a process id that does
    // not exist) takes what was made for its results with it.
    std::atexit([] {
        if (perf != nullptr) {
            perf->DiscardUnstarted();
        }
    });
    perf = new PerfMixed(options.modes, options.privileges, pid, options.cpu, options.outKeywords, options.params,
                         std::move(results));
    if (!options.command.empty()) {
        perf->MeasureCommand();
    }
    StopSignal::Install(signalHandler);
    perf->run(options.interval, options.times);
    if (perf->Failed()) {
        // The reason was said where the counting stopped. The run ends
        // there: no results line, no data files, nothing restored aloud; the
        // counters close with the process.
        perf->DiscardUnstarted();
        return 1;
    }
    if (StopSignal::Pending() != 0) {
        StopBySignal(StopSignal::Pending());
    }
    const bool saved = perf->ResultsSaved();
    delete perf;
    perf = nullptr;
    if (!options.command.empty()) {
        // A workload that has ended is reaped; one that outlives the periods
        // keeps running.
        ::waitpid(pid, nullptr, WNOHANG);
    }
    return saved ? 0 : kStatusNotSaved;
}

}  // namespace

int main(int argc, char** argv)
{
    g_loglevel = "";
    try {
        return Run(argc, argv);
    } catch (const TargetLookup::NotFound& notFound) {
        // Without its target the run ends at once: the reason, status 1, and
        // no report, average or "saved" line after it.
        std::cerr << notFound.what() << std::endl;
        return 1;
    }
}
