/*
 * Finishes a run by stamping the end time and this machine's facts on its record, writing the
 * record as JSON into the output directory, and rebuilding the report page. The directory is read
 * by LoadRun before the record is written: that one read gives both the task outcomes judged from
 * the files and the data the page is made from. When the write succeeds, the record parsed back
 * from the written JSON replaces what LoadRun found, and the record file is listed in the page's
 * index with its written size.
 */
#include "RunEnd.h"

#include <algorithm>
#include <ctime>

#include "Logger.h"
#include "ReportWrite.h"
#include "RunData.h"
#include "RunFiles.h"
#include "String.h"

static Logger log;
static String innerStr;

namespace {
// The record written after the directory was read, in the page's index.
void ListRecordFile(RunData& run, long long size)
{
    // A record file left by an earlier run in this directory is already listed, so only its size
    // is updated.
    for (DirFile& file : run.files) {
        if (file.name == kRunRecordFile) {
            file.size = size;
            return;
        }
    }
    // A new entry goes at the end, so the list is sorted by name again to keep the index in name
    // order.
    run.files.push_back({kRunRecordFile, size});
    std::sort(run.files.begin(), run.files.end(), [](const DirFile& a, const DirFile& b) { return a.name < b.name; });
}
}  // namespace

RunData FinishRunReport(const std::string& outputDir, RunRecord record)
{
    record.endEpoch = static_cast<long long>(time(nullptr));
    FillHostFacts(record);
    // The directory is read once: for the outcomes the files tell and for
    // the page, which then shows the record as written.
    RunData run;
    std::string reason;
    const bool loaded = LoadRun(outputDir, run, reason);
    // Outcomes are judged from the files only when the driver gave none and the directory was
    // read; otherwise tasks stay empty and tasksFrom stays empty.
    if (record.tasks.empty()) {
        if (loaded) {
            record.tasks = TaskOutcomesFromFiles(run);
            record.tasksFrom = "files";
        }
    } else if (record.tasksFrom.empty()) {
        record.tasksFrom = "driver";
    }
    const std::string json = RunRecordToJson(record);
    const bool recordWritten = WriteFileReplacing(outputDir + "/" + kRunRecordFile, json, reason);
    if (!recordWritten) {
        log.LogShow(ERROR, "%s", reason.c_str());
    }
    if (!loaded) {
        log.LogShow(ERROR, "%s", ("no report page: " + reason).c_str());
        RunData bare;
        bare.dir = outputDir;
        bare.record = record;
        return bare;
    }
    std::string why;
    // The page shows the record parsed back from the exact text written, so it matches the file;
    // if the write or the parse fails, the page keeps whatever record LoadRun read.
    if (recordWritten && RunRecordFromJson(json, run.record, why)) {
        run.hasRecord = true;
        run.recordNote.clear();
        if (run.record.tasks.empty()) {
            run.record.tasks = TaskOutcomesFromFiles(run);
            run.record.tasksFrom = "files";
        }
        ListRecordFile(run, static_cast<long long>(json.size()));
    }
    if (!WriteRunReport(run, reason)) {
        log.LogShow(ERROR, "%s", ("no report page: " + reason).c_str());
    }
    // The caller gets the record as finished in memory, not the copy parsed for the page.
    run.record = record;
    return run;
}
