/*
 * Writes content under path through ReplaceFile and, on failure, logs one ERROR line with the
 * failure's reason before returning false.
 */
#include "ReportFile.h"

#include "Logger.h"
#include "ReplaceFile.h"

static Logger log;

bool SaveReportFile(const std::string& path, const std::string& content)
{
    ReplaceFailure failure;
    if (ReplaceFile(PathDirectory(path), PathName(path), content, false, failure)) {
        return true;
    }
    log.LogShow(ERROR, "write file %s failed: %s", path.c_str(), ReplaceFailureReason(failure).c_str());
    return false;
}
