#ifndef WELBRIN_REPORT_PAGE_H
#define WELBRIN_REPORT_PAGE_H

// The page of one run (report.html in its output directory) and the page
// that sets runs side by side.

#include <string>
#include <vector>

#include "RunData.h"
#include "RunsCompared.h"

std::string BuildRunPage(const RunData& run);

// `pageDir` is the directory the comparison page is written to: the flame
// graphs of every run are referenced relative to it. The first run is the
// base every other is compared with; two runs read as before and after.
std::string BuildComparePage(const std::vector<const RunData*>& runs, const std::string& pageDir);
std::string BuildComparePage(const RunData& before, const RunData& after, const std::string& pageDir);
// The same for runs compared in groups (CompareWelbrinRuns): each group of
// the headline figures reads against the first.
std::string BuildComparePage(const RunsCompared& compared, const std::string& pageDir);

#endif
