#ifndef WELBRIN_COMPARE_JSON_H
#define WELBRIN_COMPARE_JSON_H

// The comparison of Welbrin runs as one JSON document, for playbooks and
// scripts: the same comparison as the page, each figure named as the page
// names it and with the result file it is read from (fields in
// doc/man/welbrin-report.1).

#include <string>

#include "RunsCompared.h"

std::string CompareJsonText(const RunsCompared& compared);

#endif
