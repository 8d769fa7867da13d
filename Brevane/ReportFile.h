#ifndef BREVANE_REPORTFILE_H
#define BREVANE_REPORTFILE_H

#include <string>

// Saves a report whole or not at all: the text goes to a new file of a
// private name beside `path` (created with O_EXCL, so nothing planted there
// is written through), every write and the final flush and close are
// checked, and only then is it renamed to `path`. On failure the new file
// is removed, one ERROR line names `path` and the reason, and false is
// returned; whatever stood at `path` before is left as it was.
bool SaveReportFile(const std::string& path, const std::string& content);

#endif
