#ifndef OSTRUM_COUNTER_GROUPS_H
#define OSTRUM_COUNTER_GROUPS_H

// Which events are counted together (ostrum --grouped). A figure worked out
// from several counts (a miss ratio, a share row, a top-down node, a
// bandwidth row) names its events as a formula; the formulas are packed, in
// order, into groups of at most the core PMU's programmable counters, each
// group opened and read as one on every CPU (CounterSet::OpenGroups), so
// every event of a group runs in the same slices of time and its figures
// share one running share.
//
// A formula goes whole into the first group with room for the events it
// does not share with it; an event several formulas of a group read is
// opened once there, and once in every other group that needs it. A formula
// with more events than a group can hold is split over groups of its own and
// its figure is not counted together.

#include <cstddef>
#include <string>
#include <vector>

#include "OstrumTypes.h"

// A figure and the events it is worked out from.
struct FormulaEvents {
    std::string name;
    PerfEventVec events;
};

struct CounterGroupPlan {
    // The groups, each leader first.
    std::vector<PerfEventVec> groups;
    // The formulas split over several groups, in formula order.
    std::vector<std::string> apart;
    // The group each formula went into whole, by its place among the
    // formulas given; -1 for one split over groups or without events.
    std::vector<int> formulaGroup;
    // The events opened per CPU and thread (an event in two groups twice).
    size_t counters = 0;
    // The events opened per CPU and thread ungrouped (each once).
    size_t events = 0;
};

namespace CounterGroups {

// Packs `formulas` (events repeated within one count once) into groups of at
// most `capacity` events; an empty formula is left out.
CounterGroupPlan Plan(const std::vector<FormulaEvents>& formulas, size_t capacity);

}  // namespace CounterGroups

#endif
