/*
 * Reads and writes BIOS attributes through the kernel's firmware-attributes class in sysfs.
 * Enumerate lists each device's attribute directories, and Find and Interfaces build on that list;
 * every call lists the directories again, with no cache. Read fills an Attribute from the current
 * value, the type and the bound files of one attribute. Validate judges a proposed value against
 * those bounds and returns the published spelling to send. Write stores the value in the same
 * current_value file.
 */
#include "FirmwareAttributes.h"

#include <cerrno>
#include <cstdlib>
#include <set>
#include <strings.h>

#include "MachineFiles.h"

namespace {

const std::string kClassDir = "/sys/class/firmware-attributes";

// Type words of the kernel ABI and how reports name them.
struct TypeName {
    const char* kernel;
    const char* shown;
};
// Validate compares against the shown names; a kernel word missing from this table passes through
// unchanged, and an empty one becomes "Unknown".
const TypeName kTypeNames[] = {
    {"enumeration", "Enumeration"},
    {"integer", "Integer"},
    {"string", "String"},
    {"ordered-list", "OrderedList"},
};

std::string ShownType(const std::string& kernel)
{
    for (const auto& t : kTypeNames) {
        if (kernel == t.kernel) {
            return t.shown;
        }
    }
    return kernel.empty() ? "Unknown" : kernel;
}

// Splits on ';' or line breaks and drops empty pieces; the appended ';' flushes the last piece.
// "Enabled;Disabled;\n" gives {Enabled, Disabled}.
std::vector<std::string> SplitValues(const std::string& text)
{
    std::vector<std::string> values;
    std::string piece;
    for (char c : text + ";") {
        if (c == ';' || c == '\n') {
            if (!piece.empty()) {
                values.push_back(piece);
            }
            piece.clear();
        } else {
            piece += c;
        }
    }
    return values;
}

// The whole text must be a base-10 number: trailing characters or an out-of-range value (ERANGE)
// fail. An empty text fails, so a missing bound reads as no bound.
bool ParseInteger(const std::string& text, long long& out)
{
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end != nullptr && *end == '\0';
}

}  // namespace

std::string FirmwareAttributes::AttributeDir(const Entry& entry)
{
    return kClassDir + "/" + entry.device + "/attributes/" + entry.name;
}

// The first device to publish a name wins, and later attributes of the same name are skipped; the
// order is the order in which MachineFiles::List returns them.
std::vector<FirmwareAttributes::Entry> FirmwareAttributes::Enumerate() const
{
    std::vector<Entry> entries;
    std::set<std::string> seen;
    for (const auto& device : MachineFiles::List(kClassDir)) {
        const std::string attrs = kClassDir + "/" + device + "/attributes";
        for (const auto& name : MachineFiles::List(attrs)) {
            // Plain files beside the attribute directories (pending_reboot,
            // reset_bios, ...) belong to the interface, not to an attribute.
            if (!MachineFiles::Exists(attrs + "/" + name + "/current_value")) {
                continue;
            }
            if (seen.insert(name).second) {
                entries.push_back({device, name});
            }
        }
    }
    return entries;
}

std::vector<std::string> FirmwareAttributes::Interfaces() const
{
    std::vector<std::string> devices;
    for (const auto& entry : Enumerate()) {
        // Only compares with the last device kept, which relies on Enumerate yielding each
        // device's entries together; a device whose every name was seen earlier does not appear.
        if (devices.empty() || devices.back() != entry.device) {
            devices.push_back(entry.device);
        }
    }
    return devices;
}

bool FirmwareAttributes::Find(const std::string& name, Entry& out) const
{
    for (const auto& entry : Enumerate()) {
        if (entry.name == name) {
            out = entry;
            return true;
        }
    }
    return false;
}

bool FirmwareAttributes::IsPendingReboot(const std::string& device) const
{
    // A missing file reads as "0", which means nothing is pending.
    return MachineFiles::ReadOr(kClassDir + "/" + device + "/attributes/pending_reboot", "0") == "1";
}

bool FirmwareAttributes::Read(const Entry& entry, Attribute& out) const
{
    const std::string dir = AttributeDir(entry);
    Attribute attr;
    attr.name = entry.name;
    // Only current_value is required; missing type or bound files leave fields empty or set
    // `unpublished`.
    if (!MachineFiles::Read(dir + "/current_value", attr.current)) {
        return false;
    }
    const std::string kernelType = MachineFiles::ReadOr(dir + "/type", "");
    attr.type = ShownType(kernelType);
    if (kernelType == "enumeration" || kernelType == "ordered-list") {
        attr.allowed = SplitValues(MachineFiles::ReadOr(dir + "/possible_values", ""));
        if (attr.allowed.empty()) {
            attr.unpublished = "the firmware publishes no possible values for it";
        } else if (kernelType == "ordered-list") {
            // Its value is an order of the possible values, which is not
            // judged here.
            attr.unpublished = "pellora does not check the order of an ordered list";
        }
    } else if (kernelType == "integer") {
        attr.lower = MachineFiles::ReadOr(dir + "/min_value", "");
        attr.upper = MachineFiles::ReadOr(dir + "/max_value", "");
        attr.step = MachineFiles::ReadOr(dir + "/scalar_increment", "");
    } else if (kernelType == "string") {
        attr.lower = MachineFiles::ReadOr(dir + "/min_length", "");
        attr.upper = MachineFiles::ReadOr(dir + "/max_length", "");
    } else {
        attr.unpublished = kernelType.empty() ? "the firmware publishes no type for it"
                                              : "the firmware's type '" + kernelType + "' is not one pellora can check";
    }
    // The class keeps no separate staged value: current_value already shows
    // what was written, and pending_reboot says whether it is yet in force.
    if (IsPendingReboot(entry.device)) {
        attr.pending = attr.current;
    }
    out = attr;
    return true;
}

// An exact match returns that value alone at once; otherwise every match that ignores case is
// returned. With allowed {"Auto", "AUTO"}, "AUTO" gives {"AUTO"} and "auto" gives both.
std::vector<std::string> FirmwareAttributes::CaseMatches(const Attribute& attr, const std::string& value)
{
    std::vector<std::string> matches;
    for (const auto& allowed : attr.allowed) {
        if (allowed == value) {
            return {allowed};
        }
        if (strcasecmp(allowed.c_str(), value.c_str()) == 0) {
            matches.push_back(allowed);
        }
    }
    return matches;
}

std::string FirmwareAttributes::Validate(const Attribute& attr, const std::string& value, std::string& canonical)
{
    canonical = value;
    if (value.find('\n') != std::string::npos) {
        return "a value cannot hold a line break";
    }
    if (attr.type == "Enumeration") {
        const std::vector<std::string> folded = CaseMatches(attr, value);
        if (folded.size() == 1) {
            // Sent in the spelling published: a BMC may compare exactly.
            canonical = folded.front();
            return std::string();
        }
        if (folded.size() > 1) {
            std::string both;
            for (size_t i = 0; i < folded.size(); ++i) {
                // Joins the matches as "A and B" or "A, B and C".
                both += (i == 0 ? "" : i + 1 == folded.size() ? " and " : ", ") + folded[i];
            }
            return "'" + value + "' matches " + both + " only without regard to case; give one of them exactly";
        }
        std::string list;
        for (const auto& allowed : attr.allowed) {
            list += (list.empty() ? "" : ", ") + allowed;
        }
        return "'" + value + "' is not one of: " + list;
    }
    // Accepts "true" or "false" in any case and leaves `canonical` as given.
    if (attr.type == "Boolean") {
        if (strcasecmp(value.c_str(), "true") == 0 || strcasecmp(value.c_str(), "false") == 0) {
            return std::string();
        }
        return "'" + value + "' is not true or false";
    }
    // Parsed once for both Integer and String; a bound that does not parse is treated as absent,
    // and the matching check is skipped.
    long long lower = 0;
    long long upper = 0;
    bool hasLower = ParseInteger(attr.lower, lower);
    bool hasUpper = ParseInteger(attr.upper, upper);
    if (attr.type == "Integer") {
        long long v = 0;
        if (!ParseInteger(value, v)) {
            return "'" + value + "' is not a whole number";
        }
        if ((hasLower && v < lower) || (hasUpper && v > upper)) {
            return value + " is outside " + attr.lower + " - " + attr.upper;
        }
        long long step = 0;
        // A step applies only with a lower bound and a step above 1. With lower 0 and step 4, 12
        // passes and 10 fails, since (10 - 0) % 4 = 2.
        if (hasLower && ParseInteger(attr.step, step) && step > 1 && (v - lower) % step != 0) {
            return value + " is not " + attr.lower + " plus a multiple of " + attr.step;
        }
        return std::string();
    }
    if (attr.type == "String") {
        // The length counted is in bytes.
        long long length = static_cast<long long>(value.size());
        if ((hasLower && length < lower) || (hasUpper && length > upper)) {
            return "the text must have " + attr.lower + " to " + attr.upper + " characters";
        }
    }
    // Types with no rule here, such as OrderedList or an unknown type, pass with the value
    // unchanged; Read's `unpublished` gives the reason they cannot be judged.
    return std::string();
}

bool FirmwareAttributes::Write(const Entry& entry, const std::string& value, std::string& error) const
{
    // Writes to the same current_value file that Read takes the current value from.
    return MachineFiles::Write(AttributeDir(entry) + "/current_value", value, error);
}
