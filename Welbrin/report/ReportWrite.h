#ifndef WELBRIN_REPORT_WRITE_H
#define WELBRIN_REPORT_WRITE_H

// Writing a page or the run record: into a new file of the target's
// directory, then renamed over the target, so a reader never sees half a
// page and a name planted in the directory (a link) is replaced, never
// followed.

#include <string>

bool WriteFileReplacing(const std::string& path, const std::string& content, std::string& reason);

// Reads the run in `dir` and writes its page as dir/report.html.
bool WriteRunReport(const std::string& dir, std::string& reason);

#endif
