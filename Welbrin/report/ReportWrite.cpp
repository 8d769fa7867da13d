/*
 * Writes a file by ReplaceFile into the target's directory and turns a failed step into one line
 * of reason; WriteRunReport writes a run's built page this way.
 */
#include "ReportWrite.h"

#include "ReplaceFile.h"
#include "ReportPage.h"
#include "RunData.h"
#include "RunFiles.h"

bool WriteFileReplacing(const std::string& path, const std::string& content, std::string& reason)
{
    ReplaceFailure failure;
    const std::string dir = PathDirectory(path);
    if (ReplaceFile(dir, PathName(path), content, false, failure)) {
        return true;
    }
    // A failure at opening the directory or creating the new file is laid on the directory, any
    // later step on the target path.
    const bool creating = failure.step == ReplaceStep::OpenDirectory || failure.step == ReplaceStep::Create;
    reason = (creating ? "cannot create a file in " + dir : "cannot write " + path) + ": " + ReplaceFailureReason(failure);
    return false;
}

bool WriteRunReport(const RunData& run, std::string& reason)
{
    return WriteFileReplacing(run.dir + "/" + kReportFile, BuildRunPage(run), reason);
}
