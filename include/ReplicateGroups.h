#ifndef QUENDAR_REPLICATEGROUPS_H
#define QUENDAR_REPLICATEGROUPS_H

// The runs of a group are replicates: taken with the same options and
// scope, on machines whose settings are the same, so that what differs
// between them is the machine's noise alone. Both tools' comparisons refuse
// a group whose runs differ in such a field, with one line naming it: a
// BIOS setting that changed inside a group would be read as noise.

#include <optional>
#include <string>

#include "MachineContext.h"

// A field in which a run of a group differs from the group's first run.
struct ReplicateMismatch {
    std::string field;   // as the comparisons name it ("kernel.command_line", "options.cpu")
    ContextValue first;  // in the group's first run; nothing when not recorded
    ContextValue other;
};

// The first setting of the machine's context in which `other` differs from
// `first`, in the order CompareContexts gives: every field but those that
// name the machine rather than set it (its host name: replicates may run on
// several machines set up alike). The context holds nothing that changes
// with every run or boot. A run that records no context (null) differs from
// one that does in "context"; two that record none are not compared.
std::optional<ReplicateMismatch> SettingsMismatch(const MachineContext* first, const MachineContext* other);

// The line that refuses group `group` (counted from 0, shown from 1): which
// run differs from which in what, and what to do instead. Printable and of
// bounded length, whatever the runs' names and values hold.
std::string NotReplicatesLine(size_t group, const std::string& firstRun, const std::string& otherRun,
                              const ReplicateMismatch& mismatch);

#endif
