#ifndef OSTRUM_TOPDOWN_EVALUATOR_H
#define OSTRUM_TOPDOWN_EVALUATOR_H

// Runs the formula groups of a top-down description on a model map: every
// formula parsed once, when the collector is built, and evaluated every
// period in the order of its group.
//
// The rules every model shares are here and in TopDownEngine, once: a group
// reads raw counts from the copy of the map taken just before it runs and
// metrics from the map as written so far (negative values included); the
// clamp of negative values comes after all groups (TopDownEngine::Clamp).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TopDownDescription.h"
#include "TopDownFormula.h"

class TopDownEvaluator {
public:
    // The description must outlive the evaluator.
    explicit TopDownEvaluator(const TopDownDescription& description);

    // The counts step `step` of group `group` reads in place of the copy's
    // (raw key -> count), or nullptr for none: with grouped counters, the
    // events the step's counter group counted in its own slices of time.
    using StepCounts = std::function<const TopDownModel*(size_t group, size_t step)>;

    // Runs one group: counts is the copy taken before it, model the map it
    // writes. Returns the value of the group's first metric (its bound).
    double Run(size_t group, const TopDownModel& counts, TopDownModel& model,
               const StepCounts& ownCounts = nullptr) const;

    // True when no step writes, or reads as a metric, a key that counts are
    // read under: the raw counts of the model then stay as filled through
    // every group, and the model itself can stand for the copy taken before
    // each group (what every description does; one that names a metric like
    // a raw count needs the copies).
    bool CountsStayAsFilled() const { return m_countsStayAsFilled; }

private:
    struct Step {
        const TopDownStep* step;
        TopDownFormula formula;
        // The raw-count key of each share's event; none for an event the
        // description does not list (its count reads NaN).
        std::vector<std::optional<std::string>> shareKeys;
    };

    const TopDownDescription& m_description;
    std::vector<Step> m_groups[kTopDownGroups];
    bool m_countsStayAsFilled = true;
};

#endif
