#ifndef WELBRIN_RUN_RECORD_H
#define WELBRIN_RUN_RECORD_H

// What only the running Welbrin knows (when it ran, with which options, on
// which machine, how each task ended), kept beside the result files as
// welbrin_run.json so that the page can be made again from the directory
// alone, on another machine too.

#include <optional>
#include <string>
#include <vector>

#include "../WaveCost.h"
#include "MachineContext.h"

// One task as the page shows it.
struct ReportTask {
    std::string name;
    std::string outcome;  // "ok", "no data", "failed" or "unknown"
    std::string reason;   // why it failed, or the tool's words for finding nothing
    // What a reader must know to read the task's figures right (how a graph
    // was weighed, a bound that was reached); empty for most tasks.
    std::vector<std::string> notes = {};
};

// What one phase of the run cost the machine, as the run measured it.
using ReportCost = WaveCost;

struct RunRecord {
    std::string version;
    std::string host;
    std::string kernel;
    std::string arch;
    std::string processor;
    int cpusConfigured = 0;
    int cpusOnline = 0;
    long long memoryKiB = 0;
    long long startEpoch = 0;
    long long endEpoch = 0;
    int seconds = 0;
    int pid = -1;
    std::string cpuList;
    std::string keyword;
    std::string logLevel;
    std::vector<ReportTask> tasks;
    // "driver" when the tasks reported their own outcome, "files" when the
    // outcome was judged from what they left in the directory.
    std::string tasksFrom;
    // Empty for a run of a Welbrin that did not measure its own cost.
    std::vector<ReportCost> cost;
    // The settings the figures were taken with (kernel, sysctls, BIOS), read
    // at the run's start; nothing for a run of a Welbrin that did not record
    // them, or whose record holds them damaged (`contextNote` says how).
    std::optional<MachineContext> context;
    std::string contextNote;
};

// True when the run was taken while BIOS changes waited for a restart.
bool BiosChangesPending(const RunRecord& record);

// The run record's file name in the output directory.
extern const char kRunRecordFile[];

std::string RunRecordToJson(const RunRecord& record);
bool RunRecordFromJson(const std::string& text, RunRecord& record, std::string& reason);

// How reading a record ended: read; not a record (not JSON, another
// schema: the page says so and goes on); or past a limit of every
// document from another machine (nested too deep, too much to hold: no
// real run's record, so no page).
enum class RecordRead { Read, NotRecord, PastLimit };
RecordRead ReadRunRecord(const std::string& text, RunRecord& record, std::string& reason);

// Host, kernel, processor, CPUs and memory of this machine.
void FillHostFacts(RunRecord& record);

// "2024-03-14 10:00:05 +0100" in the local time of the machine that shows it.
std::string FormatEpoch(long long epoch);

#endif
