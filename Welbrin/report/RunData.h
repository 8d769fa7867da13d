#ifndef WELBRIN_RUN_DATA_H
#define WELBRIN_RUN_DATA_H

// Everything the page shows of one run, read from its output directory.
// Each part carries a note when its file was missing or could not be
// parsed; the page shows the note in place of the charts.

#include <string>
#include <vector>

#include "IostatParse.h"
#include "MpstatParse.h"
#include "NumastatParse.h"
#include "PerfStatParse.h"
#include "PidstatParse.h"
#include "ReportLimits.h"
#include "RunRecord.h"
#include "SarNetParse.h"
#include "SysstatTables.h"
#include "VmstatParse.h"

// A tool's output as read from its result file.
struct ToolText {
    std::string file;
    bool read = false;    // the last block was found
    std::string output;   // the last block's output
    std::string note;     // why there is nothing to show, when so
};

struct FlameGraphFile {
    std::string title;
    std::string task;  // the task that draws it, as the run record names it
    std::string file;
    bool usable = false;
    std::string note;
    // perf's own line when its report of the recording found no samples.
    std::string noSamples;
    // What the graph depends on besides the load (ScopeAspect).
    unsigned scope = 0;
};

struct DirFile {
    std::string name;
    long long size = 0;
};

struct RunData {
    std::string dir;  // absolute
    bool hasRecord = false;
    std::string recordNote;
    RunRecord record;  // from welbrin_run.json, or what the files tell
    SysstatBanner banner;

    ToolText cpuText, memoryText, diskText, netText, pidstatText, numaText, perfText;
    ToolText topText, lsblkText, dfText, freeText, socketsText, pressureText;
    MpstatData mpstat;
    VmstatData vmstat;
    IostatData iostat;
    SarNetData sar;
    PidstatData pidstat;
    NumastatData numa;
    PerfStatData perf;
    std::vector<FlameGraphFile> flameGraphs;
    std::vector<DirFile> files;
};

// Why a run could not be read: the one-line reason, and whether it is a
// file past a limit (no output of a real run) rather than a directory that
// cannot be read or is no Welbrin output directory.
struct LoadFailure {
    std::string reason;
    bool overLimit = false;
};

// Reads the run in `dir` within `limits`, each file once.
bool LoadRun(const std::string& dir, RunData& run, const ReportLimits& limits, LoadFailure& failure);
// The same within the released limits, the reason alone.
bool LoadRun(const std::string& dir, RunData& run, std::string& reason);

// Drops the tools' output as it was read, which only the page of one run
// shows (as text): a comparison holds of each run what it compares, the
// tables parsed from that output, not the output itself.
void DropToolOutputs(RunData& run);

// Each task's outcome as its files show it, for runs whose record has none.
std::vector<ReportTask> TaskOutcomesFromFiles(const RunData& run);

// The task of the run named any of `names` (whatever their case: the run
// record and the files name tasks a little differently), or none.
const ReportTask* FindTask(const RunData& run, const std::vector<std::string>& names);

#endif
