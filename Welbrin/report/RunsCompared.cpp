/*
 * Builds the comparison of several runs: how they fall into groups, how each run's scope differs
 * from the first run, which settings and options changed, and each headline figure across runs and
 * groups. CompareWelbrinRuns makes one group per run when none are given, maps each run to its
 * group, and ORs every run's scope differences from run 0 into one `differing` mask. A figure
 * whose scope shares a bit with that mask is marked, and CompareGroups is told that it does not
 * compare. NotReplicates checks that the runs of each group match that group's first run in
 * record, scope, machine shape and settings, and reports the first mismatch it finds.
 */
#include "RunsCompared.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "GroupReadings.h"
#include "ReplicateGroups.h"

namespace {

// The options and machine facts of the run records compared, by the names
// the record gives them: a change of process, CPU list or collection time
// explains figures that moved as much as a BIOS setting does.
struct OptionField {
    const char* field;
    std::function<std::string(const RunRecord&)> text;
};
// Built once. The order here is the order of optionChanges.
const std::vector<OptionField>& OptionFields()
{
    static const std::vector<OptionField> fields = {
        {"collect_seconds", [](const RunRecord& r) { return std::to_string(r.seconds); }},
        {"pid", [](const RunRecord& r) { return std::to_string(r.pid); }},
        {"cpu_list", [](const RunRecord& r) { return r.cpuList; }},
        {"keyword", [](const RunRecord& r) { return r.keyword; }},
        {"log_level", [](const RunRecord& r) { return r.logLevel; }},
        {"welbrin_version", [](const RunRecord& r) { return r.version; }},
        {"arch", [](const RunRecord& r) { return r.arch; }},
        {"cpus_online", [](const RunRecord& r) { return std::to_string(r.cpusOnline); }},
        {"memory_kib", [](const RunRecord& r) { return std::to_string(r.memoryKiB); }},
    };
    return fields;
}

// What the runs of one group share besides their scope (ScopeDifferences)
// and the machine's settings, by the names of OptionFields: the machine's
// shape. Not the keyword (-k only names the output directory), the log
// level, Welbrin's version nor the memory the kernel counts.
const std::vector<OptionField>& ReplicateFields()
{
    static const std::vector<OptionField> fields = {
        {"arch", [](const RunRecord& r) { return r.arch; }},
        {"cpus_online", [](const RunRecord& r) { return std::to_string(r.cpusOnline); }},
    };
    return fields;
}

std::optional<double> Finite(double value)
{
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// A non-finite value becomes empty. min, max and the count cover only the finite samples, so when
// all samples are non-finite, min and max stay empty and the count is 0.
HeadlineInRun InRun(const PageParts::Headline& figure)
{
    HeadlineInRun out;
    out.value = Finite(figure.value);
    for (const double sample : figure.samples) {
        if (!std::isfinite(sample)) {
            continue;
        }
        out.min = out.min ? std::min(*out.min, sample) : sample;
        out.max = out.max ? std::max(*out.max, sample) : sample;
        ++out.samples;
    }
    return out;
}

// Each run's change from the base mean, and whether its range over the
// samples meets the base group's (shown beside the reading, never deciding
// it).
void RunsAgainstTheBase(HeadlineAcrossRuns& figure, const std::vector<std::vector<size_t>>& groups)
{
    // The base mean comes from the first entry of figure.groups; with no groups, no run is set
    // against a base.
    if (!figure.groups.empty()) {
        SetRunsAgainstBase(figure.runs, groups, figure.groups[0].other.mean);
    }
}

}  // namespace

std::optional<std::string> NotReplicates(const std::vector<const RunData*>& runs,
                                         const std::vector<std::vector<size_t>>& groups)
{
    // A group of one has nothing to match; each other run is compared only with its group's first
    // run.
    for (size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].size() < 2) {
            continue;
        }
        // runs.at throws when a group holds an index past the end of runs.
        const RunData& first = *runs.at(groups[g][0]);
        for (size_t i = 1; i < groups[g].size(); ++i) {
            const RunData& other = *runs.at(groups[g][i]);
            std::optional<ReplicateMismatch> mismatch;
            // Checks run in order (record present, scope aspect, machine shape, settings), and
            // only the first mismatch is kept.
            if (!first.hasRecord || !other.hasRecord) {
                // Without its record, what a run measured is not known.
                const auto recorded = [](const RunData& r) {
                    return ContextValue(r.hasRecord ? "recorded" : "not recorded");
                };
                mismatch = ReplicateMismatch{"welbrin_run.json", recorded(first), recorded(other)};
            }
            if (!mismatch) {
                for (const ScopeDifference& difference : ScopeDifferences(first, other)) {
                    // Aspect-0 notes (host, version, a missing record) do not stop two runs from
                    // being replicates.
                    if (difference.aspect != 0) {
                        const auto text = [&](const RunRecord& r) -> ContextValue {
                            if (difference.aspect == kScopeProcess) {
                                return r.pid == -1 ? "the whole system" : "process " + std::to_string(r.pid);
                            }
                            if (difference.aspect == kScopeCpus) {
                                return r.cpuList;
                            }
                            // Each difference carries a single aspect, so anything that is neither
                            // process nor CPUs is the collection time.
                            return std::to_string(r.seconds) + " s";
                        };
                        mismatch = ReplicateMismatch{AspectWords(difference.aspect), text(first.record),
                                                     text(other.record)};
                        break;
                    }
                }
            }
            for (const OptionField& field : ReplicateFields()) {
                // The `!mismatch` test keeps the first differing field and skips the later ones.
                if (!mismatch && field.text(first.record) != field.text(other.record)) {
                    mismatch = ReplicateMismatch{field.field, field.text(first.record), field.text(other.record)};
                }
            }
            if (!mismatch) {
                mismatch = SettingsMismatch(first.record.context ? &*first.record.context : nullptr,
                                            other.record.context ? &*other.record.context : nullptr);
            }
            if (mismatch) {
                // The first mismatch found ends the search, so later groups are not checked.
                return NotReplicatesLine(g, first.dir, other.dir, *mismatch);
            }
        }
    }
    return std::nullopt;
}

std::string RunLabel(size_t index, size_t count)
{
    // Two runs read as "before" and "after"; any other count numbers the runs from 1, so one run
    // is "run 1".
    if (count == 2) {
        return index == 0 ? "before" : "after";
    }
    return "run " + std::to_string(index + 1);
}

RunsCompared CompareWelbrinRuns(const std::vector<const RunData*>& runs, std::vector<std::vector<size_t>> groups,
                                double minChangePercent)
{
    RunsCompared out;
    out.runs = runs;
    out.minChangePercent = minChangePercent;
    const size_t count = runs.size();
    // With no runs, only `runs` and minChangePercent are set.
    if (count == 0) {
        return out;
    }
    if (groups.empty()) {
        for (size_t i = 0; i < count; ++i) {
            groups.push_back({i});
        }
    }
    out.groups = std::move(groups);
    // A run listed in no group stays mapped to group 0.
    out.groupOf.assign(count, 0);
    for (size_t g = 0; g < out.groups.size(); ++g) {
        for (const size_t i : out.groups[g]) {
            // at throws for an index past the number of runs.
            out.groupOf.at(i) = g;
        }
    }
    const RunData& base = *runs[0];
    out.scope.resize(count);
    // Run 0 is the base, so its own scope list stays empty.
    for (size_t i = 1; i < count; ++i) {
        out.scope[i] = ScopeDifferences(base, *runs[i]);
        out.differing |= DifferingAspects(out.scope[i]);
    }

    std::vector<const MachineContext*> contexts;
    for (size_t i = 0; i < count; ++i) {
        const RunData& run = *runs[i];
        // A context counts as known only when the run also has its record.
        const bool known = run.hasRecord && run.record.context;
        contexts.push_back(known ? &*run.record.context : nullptr);
        if (!known) {
            out.contextMissing.emplace_back(i, run.hasRecord ? run.record.contextNote : "it has no run record");
        }
    }
    out.contextChanges = CompareRunContexts(contexts);

    for (const OptionField& option : OptionFields()) {
        FieldChange change;
        change.field = option.field;
        bool differs = false;
        for (const RunData* run : runs) {
            // A run without a record gives an empty value, which differs from any recorded one.
            // For example, pids "-1" and "1234" make the pid option a change.
            change.values.push_back(run->hasRecord ? std::optional<std::string>(option.text(run->record))
                                                   : std::nullopt);
            differs = differs || change.values.back() != change.values.front();
        }
        if (differs) {
            out.optionChanges.push_back(std::move(change));
        }
    }

    // Every run gives the same list of headline figures, in one order.
    std::vector<std::vector<PageParts::Headline>> headlines;
    for (const RunData* run : runs) {
        headlines.push_back(PageParts::HeadlineFigures(*run));
    }
    // The number of figures is taken from the first run.
    for (size_t f = 0; f < headlines[0].size(); ++f) {
        HeadlineAcrossRuns across;
        across.figure = headlines[0][f];
        // The figure copied from run 0 drops its samples; each run's own samples are summed up in
        // `runs`.
        across.figure.samples.clear();
        // Only the scope bits that actually differ mark the figure. For example, a figure with
        // scope kScopeTime (4) when `differing` is 6 gets 4.
        across.marked = across.figure.scope & out.differing;
        for (size_t i = 0; i < count; ++i) {
            across.runs.push_back(InRun(headlines[i][f]));
        }
        // A figure that depends on what differs between the runs is shown,
        // and reads "does not compare".
        across.groups = CompareGroups(GroupSamples(across.runs, out.groups), across.marked != 0, out.minChangePercent);
        RunsAgainstTheBase(across, out.groups);
        out.figures.push_back(std::move(across));
    }
    return out;
}
