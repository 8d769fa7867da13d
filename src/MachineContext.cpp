// The machine's context as a value: its fields as data, equality, and the
// questions asked of it.
#include "MachineContext.h"

// ContextValueShown prints this for a value that is absent; an empty string is shown as empty, not
// as this text.
const char* const kContextNotAvailable = "not available";

const char* const kBiosChangesPendingLine = "BIOS changes are pending a restart: these figures show the settings in force";

// group            key                 text field                                count field
const ContextField kContextFields[] = {
    {"",                "host_name",              &MachineContext::hostName,                   nullptr},
    {"processor",       "model",                  &MachineContext::processorModel,             nullptr},
    {"processor",       "cpus",                   nullptr,                                     &MachineContext::cpuCount},
    {"kernel",          "release",                &MachineContext::kernelRelease,              nullptr},
    {"kernel",          "command_line",           &MachineContext::kernelCommandLine,          nullptr},
    {"",                "cpu_frequency_governor", &MachineContext::cpuFrequencyGovernor,       nullptr},
    {"",                "smt_control",            &MachineContext::smtControl,                 nullptr},
    {"transparent_hugepage", "enabled",           &MachineContext::transparentHugePages,       nullptr},
    {"transparent_hugepage", "defrag",            &MachineContext::transparentHugePagesDefrag, nullptr},
    {"",                "numa_balancing",         &MachineContext::numaBalancing,              nullptr},
    {"bios",            "vendor",                 &MachineContext::biosVendor,                 nullptr},
    {"bios",            "version",                &MachineContext::biosVersion,                nullptr},
    {"bios",            "date",                   &MachineContext::biosDate,                   nullptr},
};
// The count is derived from the array, so a new row is picked up by every loop over
// kContextFields.
const size_t kContextFieldCount = sizeof(kContextFields) / sizeof(kContextFields[0]);

// Table fields are compared through their text form, so a count compares as its decimal string and
// two absent values are equal. After that, only sysctls and firmwareInterfaces are compared, each
// with its own ==.
bool MachineContext::operator==(const MachineContext& other) const
{
    for (size_t i = 0; i < kContextFieldCount; ++i) {
        if (ContextFieldText(*this, kContextFields[i]) != ContextFieldText(other, kContextFields[i])) {
            return false;
        }
    }
    return sysctls == other.sysctls && firmwareInterfaces == other.firmwareInterfaces;
}

ContextValue ContextFieldText(const MachineContext& context, const ContextField& field)
{
    // A row with a text member is read directly; otherwise its count member is used.
    if (field.text != nullptr) {
        return context.*field.text;
    }
    const std::optional<long>& count = context.*field.count;
    if (!count) {
        return std::nullopt;
    }
    // A count of 64 becomes "64", and an absent count stays nullopt.
    return std::to_string(*count);
}

std::string ContextValueShown(const ContextValue& value)
{
    return value ? *value : std::string(kContextNotAvailable);
}

bool PendingBiosChanges(const MachineContext& context)
{
    for (const FirmwareInterface& interface : context.firmwareInterfaces) {
        // An interface whose pending state is unknown counts as not pending; one interface set to
        // true is enough.
        if (interface.pendingReboot.value_or(false)) {
            return true;
        }
    }
    return false;
}
