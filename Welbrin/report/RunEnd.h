#ifndef WELBRIN_RUN_END_H
#define WELBRIN_RUN_END_H

// The end of a Welbrin run: the run record and the page, written into the
// output directory after the last task and before the closing line.

#include <string>
#include <vector>

#include "RunRecord.h"

// `record` holds the options and the start; the end time and the machine's
// facts are added here. With no task outcomes in `record`, they are judged
// from the files. Failures are logged as one line each; the run's results
// stay as they are.
void FinishRunReport(const std::string& outputDir, RunRecord record);

#endif
