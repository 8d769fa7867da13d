#ifndef OSTRUM_TOPDOWN_FLAGS_H
#define OSTRUM_TOPDOWN_FLAGS_H

// What a top-down tree's printed lines do not show: a line whose children
// add up to more than it (the split of a parent is estimated from counters
// that multiplexing or the model's formulas do not keep consistent), and a
// line whose value left the 0-100 % range (the report clamps negative values
// to 0 and prints values above 100 % as they are).
//
// The text report is left as it is; the data files and the page carry the
// flags beside the figures.

#include <vector>

#include "ReportFigures.h"
#include "TopDownEngine.h"

namespace TopDownFlags {

// Children that add up to more than their parent by more than this, as a
// fraction of the slots (0.01 percentage point), are flagged; less is
// rounding.
constexpr double kChildrenTolerance = 0.0001;

// One list of flags per row of the tree, in the tree's order. A row's
// children are the rows one level deeper that follow it before the next row
// at its level or above. shown: the model as printed (after the clamp);
// unclamped: the model before the clamp. Values are compared unrounded; a
// NaN is never flagged (the report says nan%).
std::vector<std::vector<FigureFlag>> Of(const std::vector<TopDownRow>& rows, const TopDownModel& shown,
                                        const TopDownModel& unclamped);

}  // namespace TopDownFlags

#endif
