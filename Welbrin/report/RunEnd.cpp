#include "RunEnd.h"

#include <ctime>

#include "Logger.h"
#include "ReportWrite.h"
#include "RunData.h"
#include "RunFiles.h"
#include "String.h"

static Logger log;
static String innerStr;

void FinishRunReport(const std::string& outputDir, RunRecord record)
{
    record.endEpoch = static_cast<long long>(time(nullptr));
    FillHostFacts(record);
    if (record.tasks.empty()) {
        RunData run;
        std::string reason;
        if (LoadRun(outputDir, run, reason)) {
            record.tasks = TaskOutcomesFromFiles(run);
            record.tasksFrom = "files";
        }
    } else if (record.tasksFrom.empty()) {
        record.tasksFrom = "driver";
    }
    std::string reason;
    if (!WriteFileReplacing(outputDir + "/" + kRunRecordFile, RunRecordToJson(record), reason)) {
        log.LogShow(ERROR, "%s", reason.c_str());
    }
    if (!WriteRunReport(outputDir, reason)) {
        log.LogShow(ERROR, "%s", ("no report page: " + reason).c_str());
    }
}
