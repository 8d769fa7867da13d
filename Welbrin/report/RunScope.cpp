/*
 * Compares the records of two runs and lists where they differ in what they measured, then turns
 * masks of those aspects into the words and keys the page uses. Process and CPU list are compared
 * only when both runs have a record. Collection time, host and version are compared only when both
 * values are known (nonzero or non-empty). Differences for host, version or a missing record carry
 * aspect 0, so they are notes that add no bit to a mask. kAspects ties each mask bit to a key and
 * to words, and its order sets the order of AspectWords and AspectKeys.
 */
#include "RunScope.h"

#include <algorithm>
#include <utility>

#include "CpuList.h"

namespace {

struct AspectName {
    ScopeAspect aspect;
    const char* key;
    const char* words;
};
// The order here is the order in which aspects are named in words and keys.
const AspectName kAspects[] = {
    {kScopeProcess, "process", "process"},
    {kScopeCpus, "cpus", "CPU list"},
    {kScopeTime, "time", "collection time"},
};

std::string ProcessOf(const RunData& run)
{
    // A pid of -1 is the record's value for the whole system.
    return run.record.pid == -1 ? "the whole system" : "process " + std::to_string(run.record.pid) + " (-p)";
}

// "0-3" and "0,1,2,3" are one list: the ranges sorted and merged where
// they touch. Kept as ranges, so a record's "0-999999999" costs nothing.
std::vector<std::pair<long, long>> CpusOf(const std::string& list, bool& parsed)
{
    // For example, "2-3,0-1" sorts to (0,1),(2,3), and since 2 <= 1+1 the two merge into (0,3),
    // the same as "0-3".
    const CpuListText text = ParseCpuList(list);
    parsed = text.Ok();
    std::vector<std::pair<long, long>> ranges = text.ranges;
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<long, long>> merged;
    for (const auto& range : ranges) {
        // Ranges that overlap or touch merge, keeping the larger end; a gap (such as (0,1) then
        // (3,4)) keeps them apart.
        if (!merged.empty() && range.first <= merged.back().second + 1) {
            merged.back().second = std::max(merged.back().second, range.second);
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

bool SameCpus(const std::string& a, const std::string& b)
{
    bool parsedA = false;
    bool parsedB = false;
    const auto x = CpusOf(a, parsedA);
    const auto y = CpusOf(b, parsedB);
    // If either list fails to parse, the texts must match exactly.
    return parsedA && parsedB ? x == y : a == b;
}

std::string Shown(const std::string& text)
{
    return text.empty() ? "unknown" : text;
}

}  // namespace

std::vector<ScopeDifference> ScopeDifferences(const RunData& before, const RunData& after)
{
    std::vector<ScopeDifference> out;
    const RunRecord& x = before.record;
    const RunRecord& y = after.record;
    // Without its record a run's process and CPU list are not known: say so
    // rather than take the record's defaults for facts.
    for (const RunData* run : {&before, &after}) {
        if (!run->hasRecord) {
            out.push_back({0, "unrecorded",
                           std::string(run == &before ? "Before" : "After") + " (" + run->dir +
                               ") has no run record: its process and CPU list are not known, so whether the two "
                               "runs measured the same is not known either."});
        }
    }
    const bool recorded = before.hasRecord && after.hasRecord;
    if (recorded && x.pid != y.pid) {
        out.push_back({kScopeProcess, "process",
                       "Different processes: " + ProcessOf(before) + " before, " + ProcessOf(after) +
                           " after. perf stat, the busiest processes and the flame graphs measured different "
                           "things: their figures are marked and do not compare."});
    }
    if (recorded && !SameCpus(x.cpuList, y.cpuList)) {
        out.push_back({kScopeCpus, "cpus",
                       "Different CPU lists: " + Shown(x.cpuList) + " before, " + Shown(y.cpuList) +
                           " after. The flame graphs sampled different CPUs: they are marked and do not compare."});
    }
    // A time of 0 counts as not known, so no difference is reported for it.
    if (x.seconds > 0 && y.seconds > 0 && x.seconds != y.seconds) {
        out.push_back({kScopeTime, "time",
                       "Different collection times: " + std::to_string(x.seconds) + " s before, " +
                           std::to_string(y.seconds) + " s after. Counts over the whole run grow with the time: "
                           "they are marked; rates and shares still compare."});
    }
    if (!x.host.empty() && !y.host.empty() && x.host != y.host) {
        out.push_back({0, "host", "Different hosts: " + x.host + " before, " + y.host + " after."});
    }
    if (!x.version.empty() && !y.version.empty() && x.version != y.version) {
        out.push_back({0, "version", "Different Welbrin versions: " + x.version + " before, " + y.version + " after."});
    }
    return out;
}

unsigned DifferingAspects(const std::vector<ScopeDifference>& differences)
{
    unsigned mask = 0;
    for (const auto& d : differences) {
        // Notes with aspect 0 add nothing to the mask.
        mask |= d.aspect;
    }
    return mask;
}

std::string AspectWords(unsigned mask)
{
    std::string out;
    for (const AspectName& a : kAspects) {
        if (mask & a.aspect) {
            // Joins names with ", ", so mask 3 gives "process, CPU list".
            out += (out.empty() ? "" : ", ") + std::string(a.words);
        }
    }
    return out;
}

std::string AspectKeys(unsigned mask)
{
    std::string out;
    for (const AspectName& a : kAspects) {
        if (mask & a.aspect) {
            // Joins keys with a space, so mask 5 gives "process time".
            out += (out.empty() ? "" : " ") + std::string(a.key);
        }
    }
    return out;
}
