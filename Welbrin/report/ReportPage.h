#ifndef WELBRIN_REPORT_PAGE_H
#define WELBRIN_REPORT_PAGE_H

// The page of one run (report.html in its output directory) and the page
// that sets two runs side by side.

#include <string>

#include "RunData.h"

std::string BuildRunPage(const RunData& run);

// `pageDir` is the directory the comparison page is written to: the flame
// graphs of both runs are referenced relative to it.
std::string BuildComparePage(const RunData& before, const RunData& after, const std::string& pageDir);

#endif
