#ifndef OSTRUM_REPORT_COMPARISON_PAGE_H
#define OSTRUM_REPORT_COMPARISON_PAGE_H

// The comparison of runs as one self-contained page: the runs, what changed
// (context, BIOS, options), what is not compared, then every shared figure
// per report with its change from the first run, coloured by direction and
// size, greyed when inside the spread over the periods. No script, nothing
// loaded from elsewhere; every text from the runs is escaped.

#include <string>

#include "RunComparison.h"

std::string ComparisonPageText(const RunComparison& comparison);

#endif
