/*
 * Packs formulas' events into counter groups of bounded size and reports how many counters the
 * packing opens against how many distinct events it needs. Plan walks the formulas once, in order.
 * It drops repeats within a formula, cuts an oversized formula into consecutive chunks of its own,
 * and merges every other formula into the first earlier shared group with room for it. Holds is
 * the linear membership test behind both the repeat removal and the merging.
 */
#include "CounterGroups.h"

#include <algorithm>
#include <set>

namespace {

bool Holds(const PerfEventVec& group, const PerfEvent& event)
{
    return std::find(group.begin(), group.end(), event) != group.end();
}

}  // namespace

namespace CounterGroups {

CounterGroupPlan Plan(const std::vector<FormulaEvents>& formulas, size_t capacity)
{
    CounterGroupPlan plan;
    if (capacity == 0) {
        return plan;
    }
    std::set<PerfEvent> distinct;
    // Groups that whole formulas went into, and those a split one owns.
    std::vector<bool> shared;
    for (const FormulaEvents& formula : formulas) {
        PerfEventVec events;
        for (const PerfEvent& event : formula.events) {
            if (!Holds(events, event)) {
                events.push_back(event);
            }
        }
        // The -1 entry is pushed before any early continue, so formulaGroup keeps one entry per
        // formula given, empty and split ones included.
        plan.formulaGroup.push_back(-1);
        if (events.empty()) {
            continue;
        }
        distinct.insert(events.begin(), events.end());
        // Example with capacity 4: five distinct events a..e become groups {a,b,c,d} and {e}; both
        // are marked unshared, so no later formula is ever merged into them.
        if (events.size() > capacity) {
            plan.apart.push_back(formula.name);
            for (size_t first = 0; first < events.size(); first += capacity) {
                const size_t last = std::min(events.size(), first + capacity);
                plan.groups.emplace_back(events.begin() + static_cast<std::ptrdiff_t>(first),
                                         events.begin() + static_cast<std::ptrdiff_t>(last));
                shared.push_back(false);
            }
            continue;
        }
        bool placed = false;
        for (size_t g = 0; g < plan.groups.size() && !placed; ++g) {
            if (!shared[g]) {
                continue;
            }
            PerfEventVec& group = plan.groups[g];
            // Only the events the group lacks take room: with capacity 4, group {a,b,c} takes
            // formula {b,d} (one added, size 4) but not {d,e} (two added, size 5).
            const size_t added = static_cast<size_t>(
                std::count_if(events.begin(), events.end(), [&](const PerfEvent& e) { return !Holds(group, e); }));
            if (group.size() + added <= capacity) {
                for (const PerfEvent& event : events) {
                    if (!Holds(group, event)) {
                        group.push_back(event);
                    }
                }
                placed = true;
                plan.formulaGroup.back() = static_cast<int>(g);
            }
        }
        if (!placed) {
            plan.formulaGroup.back() = static_cast<int>(plan.groups.size());
            plan.groups.push_back(events);
            shared.push_back(true);
        }
    }
    // counters counts an event once for each group holding it, while distinct counts it once, so
    // counters minus events is what repeating events across groups costs.
    for (const PerfEventVec& group : plan.groups) {
        plan.counters += group.size();
    }
    plan.events = distinct.size();
    return plan;
}

}  // namespace CounterGroups
