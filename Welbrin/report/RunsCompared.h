#ifndef WELBRIN_RUNS_COMPARED_H
#define WELBRIN_RUNS_COMPARED_H

// Any number of Welbrin runs against the first (the base): what changed
// first (the machine's context, BIOS attributes included, and the options
// of the run records), how each run's scope differs from the base's, then
// the headline figures with each run's change from the base and its spread
// over the samples, so a change inside the noise reads as such. The page
// and the JSON document are both made from this.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FieldChanges.h"
#include "FigureChange.h"
#include "PageParts.h"
#include "RunData.h"
#include "RunScope.h"

struct HeadlineInRun {
    std::optional<double> value;  // nothing when the run does not tell
    // The range of the samples the figure summarises; nothing for a single count.
    std::optional<double> min;
    std::optional<double> max;
    size_t samples = 0;
    FigureChange change;  // against the base (nothing for the base itself)
};

struct HeadlineAcrossRuns {
    PageParts::Headline figure;  // as the base run gives it (name, unit, file, scope)
    std::vector<HeadlineInRun> runs;
    // The aspects of scope in which some run differs from the base and on
    // which this figure depends: it does not compare.
    unsigned marked = 0;
};

struct RunsCompared {
    std::vector<const RunData*> runs;
    // Per run, how its scope differs from the base's (none for the base).
    std::vector<std::vector<ScopeDifference>> scope;
    unsigned differing = 0;  // every aspect some run differs in
    std::vector<FieldChange> contextChanges;
    // Runs whose context cannot be compared, and why.
    std::vector<std::pair<size_t, std::string>> contextMissing;
    std::vector<FieldChange> optionChanges;
    std::vector<HeadlineAcrossRuns> figures;
};

RunsCompared CompareWelbrinRuns(const std::vector<const RunData*>& runs);

// How a page names run `index` of `count`: "before" and "after" for two
// runs, else "run 1", "run 2", ...
std::string RunLabel(size_t index, size_t count);

#endif
