#ifndef OSTRUM_REPORT_RUN_PAGE_VIEWS_H
#define OSTRUM_REPORT_RUN_PAGE_VIEWS_H

// The views of a run's figures on its page, each a section of HTML with
// every text escaped and every number printed (nothing needs a script):
// the table of every figure over the periods, the top-down tree, the heat
// maps of the dies, the charts over time and the top-down lines flagged.

#include <string>

#include "RunPageFigures.h"

// Every figure with its mean, minimum and maximum over the periods and its
// last value: one table per report (rows tr.summary). A report that counted
// nothing on the machine has in its place the reason and the devices it
// looked for (div.not-counted).
std::string SummaryView(const PageFigures& figures);
// Each top-down report as a tree (ul.tree, li.node per line), its first
// level also as one stacked bar, flagged lines marked.
std::string TreeView(const PageFigures& figures);
// For each report with a column per die: its rows by dies, each cell the
// mean over the periods coloured within its row, the highest die named.
std::string HeatMapView(const PageFigures& figures);
// Each row over time (seconds from the run's start), one line per die and
// the total; a run of one period has bars of its values instead.
std::string ChartView(const PageFigures& figures);
// The top-down lines flagged, with the periods and the reason.
std::string FlagView(const PageFigures& figures);

// The page's own style, beside the suite's.
extern const char* const kRunPageStyle;

#endif
