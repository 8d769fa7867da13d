#ifndef WELBRIN_RUNS_COMPARED_H
#define WELBRIN_RUNS_COMPARED_H

// Groups of Welbrin runs against the first group (the base): what changed
// first (the machine's context, BIOS attributes included, and the options
// of the run records), how each run's scope differs from the base's, then
// the headline figures. A figure's samples are its runs, one value a run
// (its mean over the seconds, or the run's one count or peak); each group
// after the base reads by the change of its mean under the rule of
// ReplicateChange.h, and the seconds inside a run are shown, never judged.
// The page and the JSON document are both made from this.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FieldChanges.h"
#include "PageParts.h"
#include "ReplicateChange.h"
#include "RunData.h"
#include "RunScope.h"

struct HeadlineInRun {
    std::optional<double> value;  // nothing when the run does not tell
    // The range of the samples the figure summarises; nothing for a single count.
    std::optional<double> min;
    std::optional<double> max;
    size_t samples = 0;
    // Against the base group's mean (nothing for a run of the base group).
    std::optional<double> change;
    std::optional<double> changePercent;  // relative to the base mean; nothing when that is 0
    bool withinSpread = false;            // its range over the samples meets the base group's
};

struct HeadlineAcrossRuns {
    PageParts::Headline figure;  // as the base run gives it (name, unit, file, scope)
    std::vector<HeadlineInRun> runs;
    // The aspects of scope in which some run differs from the base and on
    // which this figure depends: it does not compare.
    unsigned marked = 0;
    // Per group, the base first: its runs' values as samples, and for every
    // other group its change from the base and the reading (GroupReadings.h).
    std::vector<ReplicateChange> groups;
};

struct RunsCompared {
    std::vector<const RunData*> runs;
    // Run indexes per group, the base first; runs of a group are replicates.
    std::vector<std::vector<size_t>> groups;
    std::vector<size_t> groupOf;  // per run
    double minChangePercent = kLargeChangePercent;  // a change from this much of the base mean is large
    // Per run, how its scope differs from the base's (none for the base).
    std::vector<std::vector<ScopeDifference>> scope;
    unsigned differing = 0;  // every aspect some run differs in
    std::vector<FieldChange> contextChanges;
    // Runs whose context cannot be compared, and why.
    std::vector<std::pair<size_t, std::string>> contextMissing;
    std::vector<FieldChange> optionChanges;
    std::vector<HeadlineAcrossRuns> figures;
};

// Compares the groups of runs, `groups` holding run indexes, the base
// first; without, each run is a group of its own.
RunsCompared CompareWelbrinRuns(const std::vector<const RunData*>& runs, std::vector<std::vector<size_t>> groups = {},
                                double minChangePercent = kLargeChangePercent);

// The line that refuses the first group (run indexes, the base first) whose
// runs are not replicates: a run without its record, one that differs from
// its group's first in scope (process, CPU list, collection time), in the
// machine (architecture, CPUs online) or in its settings (SettingsMismatch);
// nothing when every group's runs are taken alike.
std::optional<std::string> NotReplicates(const std::vector<const RunData*>& runs,
                                         const std::vector<std::vector<size_t>>& groups);

// How a page names run `index` of `count`: "before" and "after" for two
// runs, else "run 1", "run 2", ...
std::string RunLabel(size_t index, size_t count);

#endif
