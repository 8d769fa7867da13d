/*
 * Lists the fields where two machine contexts differ, each as a ContextDifference holding the
 * field name and both values. CompareContexts first walks the fixed kContextFields table, then the
 * sysctls in their listed order, then the firmware attributes per device, with devices and
 * attribute names in sorted order. Note records a plain field only when its two values differ.
 * CompareNamed also records a name that one side lacks, even when the other side's value is
 * missing.
 */
#include "ContextComparison.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

using NamedValues = std::vector<std::pair<std::string, ContextValue>>;

void Note(std::vector<ContextDifference>& out, const std::string& field, const ContextValue& a,
          const ContextValue& b)
{
    // Two missing values compare equal, so a field that neither side has is no difference.
    if (a != b) {
        out.push_back({field, a, b});
    }
}

// The value of `name`, or nothing when the list does not hold it; `found`
// tells the two apart.
ContextValue Find(const NamedValues& values, const std::string& name, bool& found)
{
    for (const auto& named : values) {
        if (named.first == name) {
            found = true;
            return named.second;
        }
    }
    found = false;
    return std::nullopt;
}

// Names of a in a's order, then those only b has, in b's order.
std::vector<std::string> UnionInOrder(const NamedValues& a, const NamedValues& b)
{
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const NamedValues* values : {&a, &b}) {
        for (const auto& named : *values) {
            // The insert's second member is true only the first time a name is seen, so a name in
            // both lists keeps a's position.
            if (seen.insert(named.first).second) {
                names.push_back(named.first);
            }
        }
    }
    return names;
}

void CompareNamed(std::vector<ContextDifference>& out, const std::string& prefix, const NamedValues& a,
                  const NamedValues& b, bool byName)
{
    std::vector<std::string> names = UnionInOrder(a, b);
    // Sorting is used for firmware attributes. sysctls keep a's order followed by the names only b
    // has.
    if (byName) {
        std::sort(names.begin(), names.end());
    }
    for (const std::string& name : names) {
        bool inA = false;
        bool inB = false;
        const ContextValue valueA = Find(a, name, inA);
        const ContextValue valueB = Find(b, name, inB);
        // Present on one side only: a difference even when that side's value
        // is not available.
        if (valueA != valueB || inA != inB) {
            out.push_back({prefix + name, valueA, valueB});
        }
    }
}

ContextValue PendingText(const std::optional<bool>& pending)
{
    if (!pending) {
        return std::nullopt;
    }
    // A known flag becomes the text 'true' or 'false', so it compares and prints like other
    // context values. An unknown flag stays missing.
    return std::string(*pending ? "true" : "false");
}

}  // namespace

std::vector<ContextDifference> CompareContexts(const MachineContext& a, const MachineContext& b)
{
    std::vector<ContextDifference> out;
    for (size_t i = 0; i < kContextFieldCount; ++i) {
        const ContextField& field = kContextFields[i];
        // A field with an empty group is named by its key alone; otherwise it is named
        // 'group.key'.
        const std::string name = *field.group == '\0' ? field.key : std::string(field.group) + "." + field.key;
        Note(out, name, ContextFieldText(a, field), ContextFieldText(b, field));
    }
    CompareNamed(out, "sysctls.", a.sysctls, b.sysctls, false);

    // Devices are matched by name, and std::map visits them in sorted order. A device on one side
    // only is left with a null pointer for the other side.
    std::map<std::string, std::pair<const FirmwareInterface*, const FirmwareInterface*>> devices;
    for (const FirmwareInterface& interface : a.firmwareInterfaces) {
        devices[interface.device].first = &interface;
    }
    for (const FirmwareInterface& interface : b.firmwareInterfaces) {
        devices[interface.device].second = &interface;
    }
    // Every device missing on one side is compared against this one default-constructed
    // FirmwareInterface.
    static const FirmwareInterface kNone;
    for (const auto& device : devices) {
        const FirmwareInterface& inA = device.second.first != nullptr ? *device.second.first : kNone;
        const FirmwareInterface& inB = device.second.second != nullptr ? *device.second.second : kNone;
        const std::string prefix = "firmware_attributes." + device.first + ".";
        Note(out, prefix + "pending_reboot", PendingText(inA.pendingReboot), PendingText(inB.pendingReboot));
        CompareNamed(out, prefix + "attributes.", inA.attributes, inB.attributes, true);
    }
    return out;
}
