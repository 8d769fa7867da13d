#ifndef QUENDAR_FIGURECHANGE_H
#define QUENDAR_FIGURECHANGE_H

// How a figure of one run reads against the same figure of the first run
// (the base) in the tools' comparisons: its change, relative change, and
// whether the runs' ranges over their periods or samples overlap, so that a
// change inside the noise reads as such. One rule and one set of colours for
// every comparison page.
//
// This reads single runs by their ranges inside each run; groups of runs
// read by their runs' means and a stated interval (ReplicateChange.h).

#include <optional>
#include <string>

#include "ReplicateChange.h"  // kLargeChangePercent, kChangeStyle

struct FigureChange {
    std::optional<double> change;         // value - base value
    std::optional<double> changePercent;  // relative to the base value; nothing when that is 0
    bool withinSpread = false;            // the two ranges overlap
};

// Nothing known without both values; the spread only with both ranges.
FigureChange ChangeFromBase(std::optional<double> baseValue, std::optional<double> baseMin,
                            std::optional<double> baseMax, std::optional<double> value, std::optional<double> min,
                            std::optional<double> max);

// "same", "noise" (within the spread), "up", "up-large", "down",
// "down-large", or "unknown" (no value in one of the runs): the class of the
// figure's cell on a page and its reading in a JSON document.
std::string ChangeReading(const FigureChange& change);

#endif
