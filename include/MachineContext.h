#ifndef QUENDAR_MACHINECONTEXT_H
#define QUENDAR_MACHINECONTEXT_H

// The machine's context: the settings a run's figures depend on besides the
// program measured (which processor and kernel, how the kernel schedules,
// reclaims and scales frequency, which BIOS and BIOS settings). Every run
// records it, so two runs can say what changed between them.
//
// Values are kept as the kernel and firmware publish them (raw text, one
// trailing newline removed, at most kMachineValueCap bytes): whoever shows
// them makes them printable or escapes them. A value the machine does not
// publish is "not available", never a failure.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FirmwareInterfaces.h"

// How a value the machine does not publish is shown.
extern const char* const kContextNotAvailable;

// The line a run shows when BIOS changes wait for a restart: the listing of
// attributes already shows the new values, the figures do not.
extern const char* const kBiosChangesPendingLine;

struct MachineContext {
    ContextValue hostName;
    // The family label (Q60, ...) when the processor is one of the family,
    // else the model the kernel names in /proc/cpuinfo.
    ContextValue processorModel;
    // CPUs configured in the system, offline ones included.
    std::optional<long> cpuCount;
    ContextValue kernelRelease;
    ContextValue kernelCommandLine;
    // The scaling governor of every online CPU: one name when they agree,
    // otherwise "mixed: " and each name with its CPUs.
    ContextValue cpuFrequencyGovernor;
    ContextValue smtControl;
    // The bracketed (chosen) word of each transparent huge page setting.
    ContextValue transparentHugePages;
    ContextValue transparentHugePagesDefrag;
    ContextValue numaBalancing;
    // The sysctls of kContextSysctls, in that order (name with dots).
    std::vector<std::pair<std::string, ContextValue>> sysctls;
    ContextValue biosVendor;
    ContextValue biosVersion;
    ContextValue biosDate;
    // Empty when the kernel publishes no BIOS interface.
    std::vector<FirmwareInterface> firmwareInterfaces;

    bool operator==(const MachineContext& other) const;
    bool operator!=(const MachineContext& other) const { return !(*this == other); }
};

// A scalar field of the context and its name in the data files: `group`
// (empty at the top level) and `key`, joined with a dot in comparisons. One
// of `text` and `count` is set. The tables of the JSON form and of the
// comparison walk this one list, so both name a field alike.
struct ContextField {
    const char* group;
    const char* key;
    ContextValue MachineContext::*text;
    std::optional<long> MachineContext::*count;
};
extern const ContextField kContextFields[];
extern const size_t kContextFieldCount;

// The sysctls recorded, each for a reason a performance figure can move.
struct ContextSysctl {
    const char* name;
    const char* why;
};
extern const ContextSysctl kContextSysctls[];
extern const size_t kContextSysctlCount;

// The field as text: a count in decimal; nothing when not available.
ContextValue ContextFieldText(const MachineContext& context, const ContextField& field);

// The value, or kContextNotAvailable.
std::string ContextValueShown(const ContextValue& value);

// Reads the context of the machine (through the machine-description root).
MachineContext ReadMachineContext();

// True when some BIOS interface says written changes wait for a restart:
// then the figures show the settings in force, not those listed.
bool PendingBiosChanges(const MachineContext& context);

#endif
