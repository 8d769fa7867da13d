#ifndef WELBRIN_RESULT_FILES_H
#define WELBRIN_RESULT_FILES_H

// Every file a Welbrin run leaves in its output directory, in one table
// (ResultFiles.def): the collection tasks write them by these names, their
// outcomes name them, and the report program reads and describes them from
// here. A new result file is one row there.

#include <string>
#include <vector>

enum class ResultFile {
#define RESULT_FILE(id, name, holds, sampled) id,
#include "ResultFiles.def"
#undef RESULT_FILE
};

struct ResultFileInfo {
    ResultFile file;
    std::string name;   // its name in the output directory
    const char* holds;  // one line on what it holds, for the page's index
    // Written in the block format by a task that runs for the collection
    // time: a directory with none of these (and no run record) is no Welbrin
    // run.
    bool sampled;
};

// The table, in the order the page's index lists the files.
const std::vector<ResultFileInfo>& ResultFiles();

// The name of `file` in the output directory.
const std::string& ResultFileName(ResultFile file);

#endif
