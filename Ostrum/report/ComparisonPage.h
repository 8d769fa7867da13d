#ifndef OSTRUM_REPORT_COMPARISON_PAGE_H
#define OSTRUM_REPORT_COMPARISON_PAGE_H

// The comparison of groups of runs as one self-contained page: the runs and
// their groups, what changed (context, BIOS, options), what is not
// compared, then every shared figure per report with each group's mean and,
// after the base, its change, interval, runs and reading, coloured by the
// reading; a legend states the rule. No script, nothing loaded from
// elsewhere; every text from the runs is escaped.

#include <string>

#include "RunComparison.h"

std::string ComparisonPageText(const RunComparison& comparison);

#endif
