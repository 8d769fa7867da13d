#ifndef WELBRIN_RUN_END_H
#define WELBRIN_RUN_END_H

// The end of a Welbrin run: the run record and the page, written into the
// output directory after the last task and before the closing line.

#include <string>
#include <vector>

#include "RunData.h"
#include "RunRecord.h"

// `record` holds the options and the start; the end time and the machine's
// facts are added here. With no task outcomes in `record`, they are judged
// from the files. Failures are logged as one line each; the run's results
// stay as they are. Returns the run as read for the page, with the record
// as finished here (for the run's metrics); nothing but that record when
// the directory could not be read.
RunData FinishRunReport(const std::string& outputDir, RunRecord record);

#endif
