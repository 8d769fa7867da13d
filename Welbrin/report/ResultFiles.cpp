#include "ResultFiles.h"

#include <cstdlib>

#include "RunFiles.h"
#include "RunRecord.h"
#include "obfuscator.h"

const char kReportFile[] = "report.html";

const std::vector<ResultFileInfo>& ResultFiles()
{
    static const std::vector<ResultFileInfo> files = {
#define RESULT_FILE(id, name, holds, sampled) {ResultFile::id, name, holds, sampled},
#include "ResultFiles.def"
#undef RESULT_FILE
    };
    return files;
}

const std::string& ResultFileName(ResultFile file)
{
    for (const ResultFileInfo& info : ResultFiles()) {
        if (info.file == file) {
            return info.name;
        }
    }
    // Every value of ResultFile has its row: a missing one is a build fault.
    std::abort();
}
