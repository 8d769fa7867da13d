// Reading the machine's context from the files the kernel and the firmware
// publish, through the machine-description root.
#include <map>

#include "CpuList.h"
#include "LinuxOperate.h"
#include "MachineContext.h"
#include "MachineValue.h"

// name                                  why a figure can move with it
const ContextSysctl kContextSysctls[] = {
    {"kernel.perf_event_paranoid",        "which counters and events a measurement without privileges may open"},
    {"kernel.perf_event_max_sample_rate", "the kernel lowers it when sampling costs too much: profiles and flame graphs thin out"},
    {"kernel.nmi_watchdog",               "the watchdog holds a core counter on many kernels, leaving fewer to share (more multiplexing)"},
    {"kernel.sched_autogroup_enabled",    "groups tasks by session, which changes how CPU time is shared between jobs"},
    {"kernel.sched_migration_cost_ns",    "how soon the scheduler moves a task that just ran away from its warm caches (kernels before 5.13)"},
    {"vm.swappiness",                     "how readily program memory is swapped out rather than file cache dropped"},
    {"vm.zone_reclaim_mode",              "reclaims on the local node before allocating on another: moves the local/remote memory split"},
    {"vm.dirty_ratio",                    "dirty memory at which writing programs must write back themselves and stall"},
    {"vm.dirty_background_ratio",         "dirty memory at which background write-back starts competing for CPU and memory bandwidth"},
    {"vm.nr_hugepages",                   "huge pages reserved: memory taken from everything else, fewer TLB misses for programs using them"},
};
// The count is derived from the array, so adding a row to the table needs no other change.
const size_t kContextSysctlCount = sizeof(kContextSysctls) / sizeof(kContextSysctls[0]);

namespace {

const char* const kCpuDir = "/sys/devices/system/cpu";
// No machine has more CPUs than this; a broken online list is not walked further.
constexpr long kMostCpus = 65536;
// Only the first processor's entry of /proc/cpuinfo is read.
constexpr size_t kCpuinfoHead = 4095;

ContextValue Value(const std::string& machinePath)
{
    // Only the text is kept; the errno is dropped, so a missing or unreadable file becomes an
    // unknown value.
    return ReadMachineValue(machinePath).text;
}

// "always [madvise] never" gives "madvise"; a value without brackets stays whole.
ContextValue BracketedChoice(const ContextValue& value)
{
    if (!value) {
        return value;
    }
    // Only the first bracket pair is used. "[always] madvise never" gives open 0 and close 7, so
    // substr(1, 6) is "always". A '[' with no ']' after it keeps the whole value.
    const size_t open = value->find('[');
    const size_t close = open == std::string::npos ? std::string::npos : value->find(']', open);
    if (close == std::string::npos) {
        return value;
    }
    return value->substr(open + 1, close - open - 1);
}

// The text after "field<blanks>:<blanks>" on the first line naming the field.
ContextValue CpuinfoField(const std::string& cpuinfo, const std::string& field)
{
    size_t lineStart = 0;
    while (lineStart < cpuinfo.size()) {
        size_t lineEnd = cpuinfo.find('\n', lineStart);
        if (lineEnd == std::string::npos) {
            lineEnd = cpuinfo.size();
        }
        const std::string line = cpuinfo.substr(lineStart, lineEnd - lineStart);
        const size_t colon = line.find(':');
        // The line must start with the field name, with only blanks between the name and the
        // colon. "model name\t: X" matches "model name", but the field "model" does not match it,
        // because the first non-blank after "model" is 'n', not the colon.
        if (colon != std::string::npos && line.compare(0, field.size(), field) == 0 &&
            line.find_first_not_of(" \t", field.size()) == colon) {
            const size_t value = line.find_first_not_of(" \t", colon + 1);
            // A colon followed only by blanks gives an empty text, which is distinct from a field
            // that is absent.
            return value == std::string::npos ? std::string() : line.substr(value);
        }
        lineStart = lineEnd + 1;
    }
    return std::nullopt;
}

// The family label first; otherwise what the kernel says the processor is:
// its model name (x86), or its implementer and part (AArch64).
ContextValue ProcessorModel(LinuxOperate& machine)
{
    const std::string label = machine.GetQuendarProcessor();
    if (!label.empty()) {
        return label;
    }
    // Reading stops at kCpuinfoHead bytes, so only fields inside that head can be found.
    const ContextValue cpuinfo = ReadMachineValue("/proc/cpuinfo", kCpuinfoHead).text;
    if (!cpuinfo) {
        return std::nullopt;
    }
    if (ContextValue name = CpuinfoField(*cpuinfo, "model name")) {
        return name;
    }
    const ContextValue implementer = CpuinfoField(*cpuinfo, "CPU implementer");
    const ContextValue part = CpuinfoField(*cpuinfo, "CPU part");
    // Both fields must be present; either one alone gives no model.
    if (implementer && part) {
        return "CPU implementer " + *implementer + ", CPU part " + *part;
    }
    return std::nullopt;
}

// One governor name for every online CPU, or "mixed: " and each name with
// its CPUs (in the order of their first CPU); nothing when no CPU publishes one.
ContextValue FrequencyGovernor()
{
    const ContextValue online = Value(std::string(kCpuDir) + "/online");
    if (!online) {
        return std::nullopt;
    }
    const CpuListText list = ParseCpuList(*online);
    std::vector<std::string> order;
    std::map<std::string, std::vector<int>> cpusOf;
    bool anyPublished = false;
    long walked = 0;
    for (const auto& range : list.ranges) {
        // walked counts CPUs across all ranges, so the whole walk stops at kMostCpus even when the
        // online list names more.
        for (long cpu = range.first; cpu <= range.second && walked < kMostCpus; ++cpu, ++walked) {
            const ContextValue governor =
                Value(std::string(kCpuDir) + "/cpu" + std::to_string(cpu) + "/cpufreq/scaling_governor");
            anyPublished = anyPublished || governor.has_value();
            // A CPU without a governor is grouped under the text ContextValueShown gives for an
            // unknown value.
            const std::string shown = ContextValueShown(governor);
            std::vector<int>& cpus = cpusOf[shown];
            // order records each name the first time it appears, so the output follows the online
            // list.
            if (cpus.empty()) {
                order.push_back(shown);
            }
            cpus.push_back(static_cast<int>(cpu));
        }
    }
    // If not one CPU published a governor, the result is unknown rather than a single group of
    // unknowns.
    if (!anyPublished) {
        return std::nullopt;
    }
    // One name shared by all CPUs is returned alone, for example "performance".
    if (order.size() == 1) {
        return order.front();
    }
    std::string mixed = "mixed: ";
    for (size_t i = 0; i < order.size(); ++i) {
        // Each group is shown as its name, then its CPUs formatted by AffinityListText in
        // parentheses, separated by ", ".
        mixed += (i == 0 ? "" : ", ") + order[i] + " (CPUs " + AffinityListText(cpusOf[order[i]]) + ")";
    }
    return mixed;
}

std::vector<std::pair<std::string, ContextValue>> Sysctls()
{
    std::vector<std::pair<std::string, ContextValue>> values;
    for (size_t i = 0; i < kContextSysctlCount; ++i) {
        std::string path = std::string("/proc/sys/") + kContextSysctls[i].name;
        // Every dot after the prefix becomes a slash, so "vm.swappiness" is read from
        // /proc/sys/vm/swappiness.
        for (size_t at = std::string("/proc/sys/").size(); at < path.size(); ++at) {
            if (path[at] == '.') {
                path[at] = '/';
            }
        }
        values.emplace_back(kContextSysctls[i].name, Value(path));
    }
    return values;
}

}  // namespace

MachineContext ReadMachineContext()
{
    // The LinuxOperate instance supplies both the processor label and the core count.
    LinuxOperate machine;
    MachineContext context;
    context.hostName = Value("/proc/sys/kernel/hostname");
    context.processorModel = ProcessorModel(machine);
    // A core count of zero or less leaves cpuCount unknown.
    if (machine.GetCoreCount() > 0) {
        context.cpuCount = machine.GetCoreCount();
    }
    context.kernelRelease = Value("/proc/sys/kernel/osrelease");
    context.kernelCommandLine = Value("/proc/cmdline");
    context.cpuFrequencyGovernor = FrequencyGovernor();
    context.smtControl = Value(std::string(kCpuDir) + "/smt/control");
    // These files list every choice with the active one in brackets, so only that choice is
    // stored.
    context.transparentHugePages = BracketedChoice(Value("/sys/kernel/mm/transparent_hugepage/enabled"));
    context.transparentHugePagesDefrag = BracketedChoice(Value("/sys/kernel/mm/transparent_hugepage/defrag"));
    context.numaBalancing = Value("/proc/sys/kernel/numa_balancing");
    context.sysctls = Sysctls();
    context.biosVendor = Value("/sys/class/dmi/id/bios_vendor");
    context.biosVersion = Value("/sys/class/dmi/id/bios_version");
    context.biosDate = Value("/sys/class/dmi/id/bios_date");
    context.firmwareInterfaces = ReadFirmwareInterfaces();
    return context;
}
