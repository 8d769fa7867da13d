/*
 * Checks CompareContexts, which lists each field that differs between two MachineContext values as
 * a ContextDifference holding a dotted field name and both values. Contexts are either read by
 * ReadMachineContext from fixture machine trees, found through QUENDAR_SYSROOT, or built field by
 * field. The expected lists pin down both which fields count as changed and the order they come
 * in. A JSON round trip shows that a recorded context compares like a fresh read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ContextComparison.h"
#include "Fixtures.h"
#include "MachineContextJson.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace {

MachineContext ReadAt(const std::string& root)
{
    // ReadMachineContext runs while env is alive, so it reads beneath the given root.
    ScopedEnv env("QUENDAR_SYSROOT", root);
    return ReadMachineContext();
}

MachineContext Machine(const char* name)
{
    return ReadAt(FixtureMachine(name));
}

// Renders one line per difference as "field: a -> b", through ContextValueShown, so a failed
// comparison prints readable text.
std::string Shown(const std::vector<ContextDifference>& differences)
{
    std::string text;
    for (const ContextDifference& d : differences) {
        text += d.field + ": " + ContextValueShown(d.a) + " -> " + ContextValueShown(d.b) + "\n";
    }
    return text;
}

TEST(ContextComparisonTest, NamesExactlyTheChangedAttribute)
{
    const MachineContext before = Machine("q60-bios-before");
    const MachineContext after = Machine("q60-bios-after");
    EXPECT_EQ(Shown(CompareContexts(before, after)),
              "firmware_attributes.quendar-bios.attributes.HwPrefetcher: Enabled -> Disabled\n");
    EXPECT_EQ(Shown(CompareContexts(after, before)),
              "firmware_attributes.quendar-bios.attributes.HwPrefetcher: Disabled -> Enabled\n");
    // A context compared with itself gives an empty list.
    EXPECT_TRUE(CompareContexts(before, before).empty());

    // The pending flag comes before the interface's attributes.
    EXPECT_EQ(Shown(CompareContexts(before, Machine("q60-bios-pending"))),
              "firmware_attributes.quendar-bios.pending_reboot: false -> true\n"
              "firmware_attributes.quendar-bios.attributes.HwPrefetcher: Enabled -> Disabled\n");
}

TEST(ContextComparisonTest, ARecordedContextComparesWithAFreshRead)
{
    // A report program compares contexts read back from run files.
    const MachineContext before = Machine("q60-bios-before");
    std::string error;
    // Writes the context as JSON text and parses it back. Anything CompareContexts looks at must
    // survive the trip for the next check to pass.
    const std::optional<MachineContext> recorded = ParseMachineContextJson(MachineContextJsonText(before), error);
    ASSERT_TRUE(recorded.has_value()) << error;
    EXPECT_TRUE(CompareContexts(*recorded, before).empty());
    // Exactly one difference: the changed prefetcher attribute.
    EXPECT_EQ(CompareContexts(*recorded, Machine("q60-bios-after")).size(), 1u);
}

TEST(ContextComparisonTest, EveryKindOfFieldInAStableOrder)
{
    MachineContext a;
    a.hostName = "a";
    a.processorModel = "Q60";
    a.cpuCount = 96;
    a.kernelRelease = "5.10";
    a.cpuFrequencyGovernor = "performance";
    a.transparentHugePages = "always";
    // A nullopt value is a sysctl that could not be read.
    a.sysctls = {{"vm.swappiness", "60"}, {"vm.dirty_ratio", "20"}, {"kernel.nmi_watchdog", std::nullopt}};
    a.biosVersion = "1.40";
    FirmwareInterface onlyInA;
    onlyInA.device = "old-bios";
    onlyInA.pendingReboot = false;
    onlyInA.attributes = {{"X", "1"}};
    FirmwareInterface shared;
    shared.device = "bios";
    shared.pendingReboot = false;
    shared.attributes = {{"Same", "1"}, {"Changed", "On"}, {"Gone", "v"}, {"Unreadable", std::nullopt}};
    a.firmwareInterfaces = {onlyInA, shared};

    // b starts as a copy, so only the fields changed below can differ. Fields left alone, such as
    // processorModel and transparentHugePages, must not appear.
    MachineContext b = a;
    b.hostName = "b";
    b.cpuCount = 48;
    // With kernelRelease reset, b's side of that difference is nullopt.
    b.kernelRelease.reset();
    b.cpuFrequencyGovernor = "mixed: performance (CPUs 0-3), powersave (CPUs 4-7)";
    b.sysctls = {{"vm.swappiness", "10"}, {"vm.dirty_ratio", "20"}, {"kernel.nmi_watchdog", std::nullopt},
                 {"vm.new_knob", "1"}};
    b.biosVersion = "1.42";
    FirmwareInterface sharedB = shared;
    sharedB.pendingReboot = true;
    sharedB.attributes = {{"New", "x"}, {"Same", "1"}, {"Changed", "Off"}, {"Unreadable", std::nullopt}};
    // b drops old-bios entirely. It keeps bios with pending set, Gone removed and New added.
    b.firmwareInterfaces = {sharedB};

    // The order is fixed: scalar fields, then sysctls, then firmware interfaces sorted by device,
    // so bios comes before old-bios. Within an interface, pending_reboot comes before the
    // attributes, which are sorted by name. Entries equal on both sides are absent, nmi_watchdog
    // and Unreadable included, though both are unreadable on each side.
    const std::vector<ContextDifference> expected = {
        {"host_name", "a", "b"},
        {"processor.cpus", "96", "48"},
        {"kernel.release", "5.10", std::nullopt},
        {"cpu_frequency_governor", "performance", "mixed: performance (CPUs 0-3), powersave (CPUs 4-7)"},
        {"bios.version", "1.40", "1.42"},
        // the sysctls in a's order, then those only b has
        {"sysctls.vm.swappiness", "60", "10"},
        {"sysctls.vm.new_knob", std::nullopt, "1"},
        // interfaces by device name, attributes by name
        {"firmware_attributes.bios.pending_reboot", "false", "true"},
        {"firmware_attributes.bios.attributes.Changed", "On", "Off"},
        {"firmware_attributes.bios.attributes.Gone", "v", std::nullopt},
        {"firmware_attributes.bios.attributes.New", std::nullopt, "x"},
        {"firmware_attributes.old-bios.pending_reboot", "false", std::nullopt},
        {"firmware_attributes.old-bios.attributes.X", "1", std::nullopt},
    };
    const std::vector<ContextDifference> found = CompareContexts(a, b);
    EXPECT_EQ(Shown(found), Shown(expected));
    // The vectors are also compared directly, because two different lists could render to the same
    // text.
    EXPECT_TRUE(found == expected);
}

TEST(ContextComparisonTest, PresentOnOneSideOnlyIsADifferenceEvenWithoutAValue)
{
    MachineContext a;
    FirmwareInterface bios;
    bios.device = "bios";
    bios.attributes = {{"Locked", std::nullopt}};
    MachineContext b;
    b.firmwareInterfaces = {bios};
    b.sysctls = {{"vm.swappiness", std::nullopt}};
    // Both lines read "not available" on each side: ContextValueShown gives that for nullopt, yet
    // presence on one side alone still counts.
    EXPECT_EQ(Shown(CompareContexts(a, b)),
              "sysctls.vm.swappiness: not available -> not available\n"
              "firmware_attributes.bios.attributes.Locked: not available -> not available\n");
}

TEST(ContextComparisonTest, DifferentMachinesDifferInWhatTheyPublish)
{
    TempDir empty;
    const std::vector<ContextDifference> differences = CompareContexts(Machine("other"), Machine("q60-bios-before"));
    std::vector<std::string> fields;
    for (const ContextDifference& d : differences) {
        fields.push_back(d.field);
    }
    EXPECT_EQ(fields.front(), "host_name");
    // processor.model follows host_name directly, with each side's own text.
    EXPECT_EQ(differences[1].field, "processor.model");
    EXPECT_EQ(differences[1].a, std::string("CPU implementer 0x41, CPU part 0xd0c"));
    EXPECT_EQ(differences[1].b, std::string("Q60"));
    // the CPU count is the same (8): not a difference
    EXPECT_EQ(std::count(fields.begin(), fields.end(), "processor.cpus"), 0);
    EXPECT_EQ(fields.back(), "firmware_attributes.quendar-bios.attributes.PowerLevelOfSocket0");
    EXPECT_EQ(std::count(fields.begin(), fields.end(), "sysctls.kernel.sched_migration_cost_ns"), 0)
        << "not available on either side";
}

}  // namespace
