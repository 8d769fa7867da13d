#ifndef OSTRUM_REPORT_COMPARISON_JSON_H
#define OSTRUM_REPORT_COMPARISON_JSON_H

// The comparison of runs as one JSON document, for playbooks and scripts
// that pick a figure by report, row and column as the data files name them
// (fields in doc/man/ostrum-report.1).

#include <string>

#include "RunComparison.h"

std::string ComparisonJsonText(const RunComparison& comparison);

#endif
