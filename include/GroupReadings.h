#ifndef QUENDAR_GROUPREADINGS_H
#define QUENDAR_GROUPREADINGS_H

// A figure across groups of runs, as both tools' comparisons read, write and
// show it: each group's runs are its samples, one value a run, and every
// group after the first (the base) reads by its change from the base under
// the rule of ReplicateChange.h.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ReplicateChange.h"

// `samples` holds each group's values, one a run (not a finite number where
// the run did not give the figure). Element 0 summarises the base (as
// `base` and as `other`) and holds no change; each other element is that
// group's change from the base, read with `largePercent` as the threshold of
// a large change, and "does not compare" where `doesNotCompare`.
std::vector<ReplicateChange> CompareGroups(const std::vector<std::vector<double>>& samples, bool doesNotCompare,
                                           double largePercent);

// The figure's "groups" of a comparison's JSON: per group its "samples",
// "mean" and "values" (one per run, null where the run gave none), and for
// every group after the base "change", "change_percent", "ci_low",
// "ci_high" and "reads_as" (null where not known).
nlohmann::ordered_json GroupsJson(const std::vector<ReplicateChange>& groups,
                                  const std::vector<std::vector<double>>& samples);

// A run of a group after the base as the per-run entries of a comparison
// show it (what readers of single runs knew): its change from the base
// group's mean, and whether its range over its periods or seconds meets the
// base group's. Shown beside the group's reading, never deciding it.
struct RunAgainstBase {
    std::optional<double> change;
    std::optional<double> changePercent;  // of the base mean; nothing when that is 0
    bool withinSpread = false;
};

// A run's range and value, and the base group's mean and range (the
// lowest and highest of its runs' ranges); nothing known without both.
RunAgainstBase CompareRunToBase(std::optional<double> value, std::optional<double> min, std::optional<double> max,
                                std::optional<double> baseMean, std::optional<double> baseMin,
                                std::optional<double> baseMax);

// A figure's samples per group: each run's value, NaN where it has none.
// `Run` has an optional `value`: a figure's run in either tool's comparison.
template <class Run>
std::vector<std::vector<double>> GroupSamples(const std::vector<Run>& runs,
                                              const std::vector<std::vector<size_t>>& groups)
{
    std::vector<std::vector<double>> samples;
    for (const std::vector<size_t>& group : groups) {
        samples.emplace_back();
        for (const size_t i : group) {
            samples.back().push_back(runs.at(i).value.value_or(NAN));
        }
    }
    return samples;
}

// Each run of the groups after the base against the base group: its change
// from `baseMean`, and whether its range meets the base group's range (the
// lowest and highest of the base runs' ranges). `Run` has `value`, `min`,
// `max`, `change`, `changePercent` and `withinSpread`: a figure's run in
// either tool's comparison.
template <class Run>
void SetRunsAgainstBase(std::vector<Run>& runs, const std::vector<std::vector<size_t>>& groups,
                        std::optional<double> baseMean)
{
    if (groups.empty()) {
        return;
    }
    std::optional<double> baseMin;
    std::optional<double> baseMax;
    for (const size_t i : groups[0]) {
        const Run& run = runs[i];
        if (run.min && run.max) {
            baseMin = baseMin ? std::min(*baseMin, *run.min) : *run.min;
            baseMax = baseMax ? std::max(*baseMax, *run.max) : *run.max;
        }
    }
    for (size_t g = 1; g < groups.size(); ++g) {
        for (const size_t i : groups[g]) {
            Run& run = runs[i];
            const RunAgainstBase against = CompareRunToBase(run.value, run.min, run.max, baseMean, baseMin, baseMax);
            run.change = against.change;
            run.changePercent = against.changePercent;
            run.withinSpread = against.withinSpread;
        }
    }
}

// The evidence of a group's reading, for a page: the change of the means
// (and in % of the base mean), its interval, and the runs on each side:
// "+1.20 (+10.0 %), 99 % interval [+1.05, +1.35], n = 3 against 3".
// Numbers with `decimals` decimals; nothing but digits, signs and words.
std::string ChangeEvidenceText(const ReplicateChange& change, int decimals);

#endif
