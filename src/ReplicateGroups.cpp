/*
 * Checks that the runs of a replicate group were taken on machines set up alike, and words the
 * refusal when they were not. SettingsMismatch compares two recorded contexts through
 * CompareContexts and returns the first differing field that counts as a setting.
 * NotReplicatesLine turns such a mismatch into one message.
 */
#include "ReplicateGroups.h"

#include "ContextComparison.h"
#include "PrintableText.h"

namespace {

// Fields of the context that are no setting of the machine: two machines
// set up alike still differ in them.
const char* const kNotSettings[] = {
    "host_name",
};

bool IsSetting(const std::string& field)
{
    for (const char* name : kNotSettings) {
        if (field == name) {
            return false;
        }
    }
    return true;
}

std::string Shown(const ContextValue& value)
{
    return PrintableExcerpt(ContextValueShown(value), 60);
}

}  // namespace

std::optional<ReplicateMismatch> SettingsMismatch(const MachineContext* first, const MachineContext* other)
{
    // Two runs without a context count as alike; one with and one without is a mismatch in the
    // field "context".
    if (first == nullptr && other == nullptr) {
        return std::nullopt;
    }
    if (first == nullptr || other == nullptr) {
        const ContextValue recorded = std::string("recorded");
        const ContextValue missing = std::string("not recorded");
        return ReplicateMismatch{"context", first ? recorded : missing, other ? recorded : missing};
    }
    // Only the first differing setting is reported, in the order CompareContexts gives.
    for (ContextDifference& difference : CompareContexts(*first, *other)) {
        if (IsSetting(difference.field)) {
            return ReplicateMismatch{std::move(difference.field), std::move(difference.a), std::move(difference.b)};
        }
    }
    return std::nullopt;
}

std::string NotReplicatesLine(size_t group, const std::string& firstRun, const std::string& otherRun,
                              const ReplicateMismatch& mismatch)
{
    // group is zero-based and shown counting from 1; each name and value is cut to an excerpt so
    // the line stays short.
    return "group " + std::to_string(group + 1) + " holds runs not taken alike: " + PrintableExcerpt(otherRun, 120) +
           " differs from " + PrintableExcerpt(firstRun, 120) + " in " + PrintableExcerpt(mismatch.field, 120) +
           " (" + Shown(mismatch.other) + " against " + Shown(mismatch.first) +
           "); the runs of a group are replicates, with the same options and scope on machines set alike: "
           "give such runs as groups of their own";
}
