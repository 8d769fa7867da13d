#ifndef WELBRIN_REPORT_WRITE_H
#define WELBRIN_REPORT_WRITE_H

// Writing a page or the run record: into a new file of the target's
// directory, then renamed over the target, so a reader never sees half a
// page and a name planted in the directory (a link) is replaced, never
// followed.

#include <string>

bool WriteFileReplacing(const std::string& path, const std::string& content, std::string& reason);

struct RunData;

// Writes the page of a run read before as report.html in its directory.
bool WriteRunReport(const RunData& run, std::string& reason);

#endif
