/*
 * Checks ReadMachineContext against directory trees placed under QUENDAR_SYSROOT. It uses three
 * fixture machines that differ only in one firmware attribute and the pending-reboot flag, an
 * empty root, and small hand-written trees for the processor model, frequency governor,
 * transparent huge page and length-cap rules. Expected contexts are built with SysctlsWith and
 * DescribedBiosMachine and compared both through Shown, which lists every field so a failure names
 * the difference, and through operator==. A last test checks the sysctl table itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Fixtures.h"
#include "MachineContext.h"
#include "MachineValue.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace {

using NamedValues = std::vector<std::pair<std::string, ContextValue>>;

MachineContext ReadAt(const std::string& root)
{
    // The variable stays set until the return, so every path the reader opens resolves under root.
    ScopedEnv env("QUENDAR_SYSROOT", root);
    return ReadMachineContext();
}

// The sysctls of the table with the values given, the others not available.
NamedValues SysctlsWith(const NamedValues& given)
{
    // Walks the table in its own order, so the result lines up with the reader's list whatever
    // order given is in. Names not in the table are dropped, and a name given twice takes its
    // later value. SysctlsWith({}) is every table name with no value.
    NamedValues all;
    for (size_t i = 0; i < kContextSysctlCount; ++i) {
        // A default ContextValue stands for not available.
        ContextValue value;
        for (const auto& named : given) {
            if (named.first == kContextSysctls[i].name) {
                value = named.second;
            }
        }
        all.emplace_back(kContextSysctls[i].name, value);
    }
    return all;
}

// What tests/fixtures/definitions/q60-bios-*.json describe.
MachineContext DescribedBiosMachine(const std::string& prefetcher, bool pending)
{
    MachineContext context;
    context.hostName = "lab-q60-07";
    context.processorModel = "Q60";
    context.cpuCount = 8;
    context.kernelRelease = "6.6.0-28.0.0.34.oe2403.aarch64";
    context.kernelCommandLine =
        "BOOT_IMAGE=/vmlinuz-6.6.0 root=/dev/mapper/root ro iommu.passthrough=1 default_hugepagesz=2M";
    context.cpuFrequencyGovernor = "performance";
    context.smtControl = "notsupported";
    context.transparentHugePages = "madvise";
    context.transparentHugePagesDefrag = "madvise";
    context.numaBalancing = "1";
    context.sysctls = SysctlsWith({{"kernel.perf_event_paranoid", "2"},
                                   {"kernel.perf_event_max_sample_rate", "100000"},
                                   {"kernel.nmi_watchdog", "0"},
                                   {"kernel.sched_autogroup_enabled", "1"},
                                   {"vm.swappiness", "10"},
                                   {"vm.zone_reclaim_mode", "0"},
                                   {"vm.dirty_ratio", "20"},
                                   {"vm.dirty_background_ratio", "10"},
                                   {"vm.nr_hugepages", "0"}});
    context.biosVendor = "Quendar";
    context.biosVersion = "1.42";
    context.biosDate = "11/02/2026";
    FirmwareInterface bios;
    bios.device = "quendar-bios";
    // The three fixtures differ only in HwPrefetcher and in this flag.
    bios.pendingReboot = pending;
    bios.attributes = {{"CustomPowerPolicy", "Performance"},
                       {"HwPrefetcher", prefetcher},
                       {"NumaEnable", "Enabled"},
                       {"PowerLevelOfSocket0", "LEVEL-2"}};
    context.firmwareInterfaces = {bios};
    return context;
}

// Shows a context field by field, so a failure names what differs.
std::string Shown(const MachineContext& context)
{
    std::string text;
    // Fields come from kContextFields through ContextFieldText, so a new table entry is shown
    // without changing this function.
    for (size_t i = 0; i < kContextFieldCount; ++i) {
        text += std::string(kContextFields[i].key) + "=" +
                ContextValueShown(ContextFieldText(context, kContextFields[i])) + "\n";
    }
    for (const auto& named : context.sysctls) {
        text += named.first + "=" + ContextValueShown(named.second) + "\n";
    }
    for (const FirmwareInterface& interface : context.firmwareInterfaces) {
        // Prints 1 or 0 for a known flag and ? when pendingReboot is unset.
        text += interface.device + " pending=" +
                (interface.pendingReboot ? (*interface.pendingReboot ? "1" : "0") : "?") + "\n";
        for (const auto& named : interface.attributes) {
            text += "  " + named.first + "=" + ContextValueShown(named.second) + "\n";
        }
    }
    return text;
}

TEST(MachineContextTest, ReadsTheDescribedMachine)
{
    struct Case {
        const char* machine;
        std::string prefetcher;
        bool pending;
    };
    for (const Case& c : std::vector<Case>{{"q60-bios-before", "Enabled", false},
                                           {"q60-bios-after", "Disabled", false},
                                           {"q60-bios-pending", "Disabled", true}}) {
        const MachineContext read = ReadAt(FixtureMachine(c.machine));
        const MachineContext expected = DescribedBiosMachine(c.prefetcher, c.pending);
        // Compared as text first so that a mismatch prints the differing field; the == check then
        // covers the whole value.
        EXPECT_EQ(Shown(read), Shown(expected)) << c.machine;
        EXPECT_TRUE(read == expected) << c.machine;
        // Only q60-bios-pending reports pending changes; before and after differ in the
        // prefetcher, but both are settled.
        EXPECT_EQ(PendingBiosChanges(read), c.pending) << c.machine;
    }
}

TEST(MachineContextTest, WhatTheMachineDoesNotPublishIsNotAvailable)
{
    TempDir empty;
    const MachineContext nothing = ReadAt(empty.Path());
    for (size_t i = 0; i < kContextFieldCount; ++i) {
        EXPECT_FALSE(ContextFieldText(nothing, kContextFields[i]).has_value()) << kContextFields[i].key;
    }
    // Every table sysctl is still listed by name, each with no value.
    EXPECT_EQ(nothing.sysctls, SysctlsWith({}));
    EXPECT_TRUE(nothing.firmwareInterfaces.empty());
    EXPECT_FALSE(PendingBiosChanges(nothing));
    // An unavailable value is shown as the words not available.
    EXPECT_EQ(ContextValueShown(nothing.hostName), "not available");

    // A machine described for its topology only: the processor is known,
    // the settings are not.
    const MachineContext other = ReadAt(FixtureMachine("other"));
    // With no model name line, the processor is named by its implementer and part codes exactly as
    // read.
    EXPECT_EQ(other.processorModel, std::string("CPU implementer 0x41, CPU part 0xd0c"));
    EXPECT_EQ(other.cpuCount, 8);
    EXPECT_FALSE(other.hostName.has_value());
    EXPECT_FALSE(other.cpuFrequencyGovernor.has_value());
    EXPECT_FALSE(other.biosVersion.has_value());
    EXPECT_TRUE(other.firmwareInterfaces.empty());
}

TEST(MachineContextTest, ProcessorModelOutsideTheFamily)
{
    struct Case {
        std::string cpuinfo;
        ContextValue model;
    };
    // A model name line is taken as it stands. An implementer and part pair the reader recognises
    // gives its model name, while an unrecognised pair is shown as the two codes. An implementer
    // without a part, or no codes at all, leaves the model unavailable.
    const std::vector<Case> cases = {
        {"processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) Gold 6338 CPU @ 2.00GHz\n\n",
         "Intel(R) Xeon(R) Gold 6338 CPU @ 2.00GHz"},
        {"processor\t: 0\nCPU implementer\t: 0x6b\nCPU part\t: 0xa21\n\n", "Q60"},
        {"processor\t: 0\nCPU implementer\t: 0x48\nCPU part\t: 0xd01\n\n", "CPU implementer 0x48, CPU part 0xd01"},
        {"processor\t: 0\nCPU implementer\t: 0x48\n\n", std::nullopt},
        {"processor\t: 0\n", std::nullopt},
    };
    for (const Case& c : cases) {
        TempDir root;
        root.Write("proc/cpuinfo", c.cpuinfo);
        EXPECT_EQ(ReadAt(root.Path()).processorModel, c.model) << c.cpuinfo;
    }
}

TEST(MachineContextTest, GovernorIsOneValueOrMixed)
{
    struct Case {
        const char* what;
        std::string online;
        std::vector<std::pair<int, std::string>> governors;
        ContextValue summary;
    };
    // The online list holds numbers and ranges, and only the CPUs it names are read. CPUs that
    // share a governor are grouped, and runs of three or more are written as a range: 0,1,2,5
    // gives 0-2,5, while 3,4,6,7 stays separate. CPUs with no governor form a not available group,
    // but if no CPU has one the summary is unavailable.
    const std::vector<Case> cases = {
        {"all agree", "0-3", {{0, "performance"}, {1, "performance"}, {2, "performance"}, {3, "performance"}},
         "performance"},
        {"two kinds", "0-7",
         {{0, "performance"}, {1, "performance"}, {2, "performance"}, {3, "powersave"}, {4, "powersave"},
          {5, "performance"}, {6, "powersave"}, {7, "powersave"}},
         "mixed: performance (CPUs 0-2,5), powersave (CPUs 3,4,6,7)"},
        {"some publish none", "0-3", {{0, "schedutil"}, {1, "schedutil"}},
         "mixed: schedutil (CPUs 0,1), not available (CPUs 2,3)"},
        {"offline CPUs are not asked", "0,2", {{0, "ondemand"}, {1, "powersave"}, {2, "ondemand"}}, "ondemand"},
        {"no CPU publishes one", "0-3", {}, std::nullopt},
        {"no online list", "", {{0, "performance"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        TempDir root;
        // An empty online string stands for a machine with no online file, which leaves the
        // governor unavailable even though cpu0 publishes one.
        if (!c.online.empty()) {
            root.Write("sys/devices/system/cpu/online", c.online + "\n");
        }
        for (const auto& governor : c.governors) {
            root.Write("sys/devices/system/cpu/cpu" + std::to_string(governor.first) + "/cpufreq/scaling_governor",
                       governor.second + "\n");
        }
        EXPECT_EQ(ReadAt(root.Path()).cpuFrequencyGovernor, c.summary) << c.what;
    }
}

TEST(MachineContextTest, HugePagesKeepTheChosenWord)
{
    struct Case {
        std::string file;
        ContextValue chosen;
    };
    // The bracketed word is the kernel's current choice and is kept alone. A file with no brackets
    // is kept whole, and so is one whose bracket never closes.
    const std::vector<Case> cases = {
        {"[always] madvise never\n", "always"},
        {"always madvise [never]\n", "never"},
        {"always defer [defer+madvise] madvise never\n", "defer+madvise"},
        // a kernel that writes the value alone
        {"madvise\n", "madvise"},
        {"always [madvise never\n", "always [madvise never"},
    };
    for (const Case& c : cases) {
        TempDir root;
        root.Write("sys/kernel/mm/transparent_hugepage/enabled", c.file);
        // Both files share one format, so the same content checks both fields.
        root.Write("sys/kernel/mm/transparent_hugepage/defrag", c.file);
        const MachineContext context = ReadAt(root.Path());
        EXPECT_EQ(context.transparentHugePages, c.chosen) << c.file;
        EXPECT_EQ(context.transparentHugePagesDefrag, c.chosen) << c.file;
    }
}

TEST(MachineContextTest, ValuesAreKeptRawAndBounded)
{
    TempDir root;
    // At twice the cap, the cut is certain to fall inside the run of q.
    const std::string longLine = "BOOT_IMAGE=/vmlinuz " + std::string(2 * kMachineValueCap, 'q');
    root.Write("proc/cmdline", longLine + "\n");
    root.Write("proc/sys/kernel/hostname", "host\x07name\xff\n");
    root.Write("proc/sys/vm/swappiness", "60\n");
    const MachineContext context = ReadAt(root.Path());
    // The command line keeps exactly kMachineValueCap bytes from the start of the file.
    EXPECT_EQ(context.kernelCommandLine, longLine.substr(0, kMachineValueCap));
    // Control and non-UTF-8 bytes are kept as read and only the trailing newline is removed;
    // reading neither escapes nor replaces them.
    EXPECT_EQ(context.hostName, std::string("host\x07name\xff"));
    // The other sysctls are absent from the tree and so stay unavailable.
    EXPECT_EQ(context.sysctls, SysctlsWith({{"vm.swappiness", "60"}}));
}

TEST(MachineContextTest, TheSysctlTableSaysWhyForEach)
{
    ASSERT_GT(kContextSysctlCount, 0u);
    for (size_t i = 0; i < kContextSysctlCount; ++i) {
        const std::string name = kContextSysctls[i].name;
        // rfind from position 0 tests for a prefix.
        EXPECT_TRUE(name.rfind("kernel.", 0) == 0 || name.rfind("vm.", 0) == 0) << name;
        // Each entry needs a reason longer than 20 characters.
        EXPECT_GT(std::string(kContextSysctls[i].why).size(), 20u) << name;
        // A repeated name would make two members with the same key in the JSON sysctls object.
        for (size_t j = 0; j < i; ++j) {
            EXPECT_NE(name, kContextSysctls[j].name) << "listed twice";
        }
    }
}

}  // namespace
