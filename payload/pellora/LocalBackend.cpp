/*
 * Implements the backend for the machine the program runs on, over one FirmwareAttributes member
 * that reads the kernel's firmware-attributes directories. Every operation on settings first asks
 * for the interfaces and, when none publishes an attribute, answers with MissingInterfaceText
 * rather than a per-name error. Settings are located by name with Find and then read with Read.
 * Apply checks every setting before writing any, writes them in order, and puts back the earlier
 * ones if the firmware refuses a later one. Reports come from LocalReports, and getbios has the
 * attribute list added to it.
 */
#include "LocalBackend.h"

#include <unistd.h>

#include "ChildProcess.h"
#include "LocalReports.h"
#include "MachineFiles.h"
#include "PelloraRun.h"
#include "SysRoot.h"

std::string LocalBackend::MissingInterfaceText()
{
    return "this machine has no in-band BIOS interface (no attributes under "
           "/sys/class/firmware-attributes); reach its BIOS through the BMC with "
           "-H <address> -U <user> -P <password>";
}

// On success `description` is the interfaces joined by ", ", for example "a, b"; on failure
// `description` is left as it was.
bool LocalBackend::Check(std::string& description, std::string& why)
{
    std::vector<std::string> devices = m_attrs.Interfaces();
    if (devices.empty()) {
        why = MissingInterfaceText();
        return false;
    }
    description.clear();
    for (const auto& d : devices) {
        description += (description.empty() ? "" : ", ") + d;
    }
    return true;
}

// An attribute whose Read fails is left out without an error, so `out` can be shorter than the
// enumeration. Failure means only that nothing is enumerated at all.
bool LocalBackend::List(std::vector<Setting>& out, std::string& error)
{
    std::vector<FirmwareAttributes::Entry> entries = m_attrs.Enumerate();
    if (entries.empty()) {
        error = MissingInterfaceText();
        return false;
    }
    out.clear();
    for (const auto& entry : entries) {
        Attribute attr;
        if (m_attrs.Read(entry, attr)) {
            out.emplace_back(attr.name, attr.current);
        }
    }
    return true;
}

bool LocalBackend::Details(const std::string& name, Attribute& out, std::string& error)
{
    FirmwareAttributes::Entry entry;
    // Checked before the lookup so that a machine with no interface gets the missing-interface
    // text rather than a misleading "no attribute named".
    if (m_attrs.Interfaces().empty()) {
        error = MissingInterfaceText();
        return false;
    }
    if (!m_attrs.Find(name, entry) || !m_attrs.Read(entry, out)) {
        error = "the BIOS has no attribute named '" + name + "'";
        return false;
    }
    return true;
}

// A name that is not found or cannot be read is left out of `out` rather than failing the call; a
// name given twice fills one key.
bool LocalBackend::Describe(const std::vector<std::string>& names, std::map<std::string, Attribute>& out,
                            std::string& error)
{
    if (m_attrs.Interfaces().empty()) {
        error = MissingInterfaceText();
        return false;
    }
    out.clear();
    for (const auto& name : names) {
        FirmwareAttributes::Entry entry;
        Attribute attr;
        if (m_attrs.Find(name, entry) && m_attrs.Read(entry, attr)) {
            out[name] = attr;
        }
    }
    return true;
}

ApplyResult LocalBackend::Apply(const std::vector<Setting>& settings)
{
    ApplyResult result;
    if (m_attrs.Interfaces().empty()) {
        result.error = MissingInterfaceText();
        return result;
    }
    // Each accepted setting keeps its value from before the write, so it can be restored, and the
    // canonical spelling that Validate returned.
    struct Planned {
        FirmwareAttributes::Entry entry;
        std::string previous;
        std::string value;
    };
    std::vector<Planned> plan;
    for (const auto& s : settings) {
        FirmwareAttributes::Entry entry;
        Attribute attr;
        if (!m_attrs.Find(s.first, entry) || !m_attrs.Read(entry, attr)) {
            result.failed.emplace_back(s.first, "the BIOS has no such attribute");
            continue;
        }
        std::string canonical;
        std::string why = FirmwareAttributes::Validate(attr, s.second, canonical);
        if (!why.empty()) {
            result.failed.emplace_back(s.first, why);
            continue;
        }
        plan.push_back({entry, attr.current, canonical});
    }
    // If any setting failed lookup or validation, nothing is written. Each valid one is reported
    // as not written, naming the first refusal. Example: A unknown and B valid gives (A, "no such
    // attribute") and then (B, "not written: A was refused").
    if (!result.failed.empty()) {
        const std::string refused = result.failed.front().first;
        for (const auto& p : plan) {
            result.failed.emplace_back(p.entry.name, "not written: " + refused + " was refused");
        }
        return result;
    }
    // The firmware may still refuse a value it published as allowed (a
    // dependency between attributes, a BIOS password): then the values
    // written so far are put back, so the next boot sees no half-applied set.
    for (size_t i = 0; i < plan.size(); ++i) {
        std::string error;
        if (m_attrs.Write(plan[i].entry, plan[i].value, error)) {
            continue;
        }
        result.failed.emplace_back(plan[i].entry.name, "the firmware refused it: " + error);
        // The others are not in force either: those after it were never
        // written, those before it are put back.
        for (size_t j = i + 1; j < plan.size(); ++j) {
            // The settings after the refused one were never attempted.
            result.failed.emplace_back(plan[j].entry.name, "not written: " + plan[i].entry.name + " was refused");
        }
        // Counts j from i-1 down to 0, restoring in the reverse of the write order. When the first
        // write is refused (i = 0) nothing is restored.
        for (size_t j = i; j-- > 0;) {
            std::string ignored;
            if (!m_attrs.Write(plan[j].entry, plan[j].previous, ignored)) {
                result.failed.emplace_back(plan[j].entry.name, "written, and could not be put back: " + ignored);
                // Set whenever a restore fails, so the caller sees that the firmware may now hold
                // a mix of old and new values.
                result.error = "some settings were written and could not be put back; check them with getattr";
            } else {
                result.failed.emplace_back(plan[j].entry.name, "put back: " + plan[i].entry.name + " was refused");
            }
        }
        return result;
    }
    // Reached only when every planned write succeeded.
    for (const auto& p : plan) {
        result.applied.push_back(p.entry.name);
    }
    return result;
}

bool LocalBackend::Report(const std::string& which, std::string& text, std::string& error)
{
    // Unknown report names are rejected by LocalReports before anything is added.
    if (!LocalReports::Build(which, text)) {
        error = "no report named '" + which + "'";
        return false;
    }
    if (which == "getbios") {
        std::vector<Setting> attrs;
        std::string why;
        text += "\n[BIOS Attributes]\n";
        // A failure to list is written into the report as a line, and the report still succeeds.
        if (List(attrs, why)) {
            for (const auto& a : attrs) {
                text += a.first + " : " + a.second + "\n";
            }
        } else {
            text += "Attributes : not available: " + why + "\n";
        }
    }
    return true;
}

bool LocalBackend::Pending(PendingState& out, std::string& error)
{
    const std::vector<std::string> devices = m_attrs.Interfaces();
    if (devices.empty()) {
        error = MissingInterfaceText();
        return false;
    }
    // The kernel's interface stages a write in current_value itself and
    // keeps no copy of the value in force, so it can only say whether
    // anything waits.
    out = PendingState();
    // Which settings wait cannot be known here; `waiting` becomes true if any single interface
    // reports a pending reboot.
    out.knowsWhich = false;
    for (const auto& device : devices) {
        out.waiting = out.waiting || m_attrs.IsPendingReboot(device);
    }
    return true;
}

// `keep` is not consulted. When nothing waits the call succeeds with an empty `setBack`; when
// something does, it always fails.
bool LocalBackend::DiscardStaged(const std::vector<Setting>&, std::vector<PendingState::Change>& setBack,
                                 std::string& error)
{
    setBack.clear();
    PendingState state;
    if (!Pending(state, error)) {
        return false;
    }
    if (!state.waiting) {
        return true;
    }
    // What was in force before the write is gone from current_value.
    error = "the in-band firmware-attributes interface says only that settings are pending, not which or what was in "
            "force before them, so none can be set back";
    return false;
}

bool LocalBackend::Identity(BiosIdentity& out, std::string& error)
{
    (void)error;
    out.host = MachineFiles::ReadOr("/proc/sys/kernel/hostname", "");
    if (out.host.empty()) {
        // Zero-filled, and the size passed is one short, so the name stays NUL-terminated even
        // when gethostname truncates it.
        char name[256] = {};
        if (gethostname(name, sizeof(name) - 1) == 0) {
            out.host = name;
        }
    }
    // This call never fails; a missing file gives "unknown" as the version and an empty host when
    // both sources fail.
    out.biosVersion = MachineFiles::ReadOr("/sys/class/dmi/id/bios_version", "unknown");
    return true;
}

bool LocalBackend::Restart(std::string& done, std::string& error)
{
    // A described machine (a directory standing in for /sys and /proc) is
    // not the one this program runs on: restarting the real one would
    // restart the wrong machine.
    if (SysRoot::IsDescribed()) {
        error = "the BIOS read is that of the machine described under " + SysRoot::Root() +
                ", not of this machine; not restarting this machine";
        return false;
    }
    // The first of the two paths that is executable is used; the second is tried only when the
    // first is not.
    for (const char* program : {"/usr/bin/systemctl", "/bin/systemctl"}) {
        if (access(program, X_OK) != 0) {
            continue;
        }
        const ChildResult result = RunChild(program, {"systemctl", "reboot"}, {}, "");
        if (result.status != 0) {
            // A negative status takes its reason from `failure`; otherwise the child's stderr and
            // stdout are joined into one line.
            error = "systemctl reboot failed: " +
                    (result.status < 0 ? result.failure : PelloraRun::OneLine(result.err + result.out));
            return false;
        }
        done = "this machine is restarting (systemctl reboot)";
        return true;
    }
    error = "no systemctl to restart this machine with (looked in /usr/bin and /bin)";
    return false;
}
