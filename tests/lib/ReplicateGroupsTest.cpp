// Runs of a group are replicates: the machine settings they must share, and
// the line that refuses a group whose runs do not.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ReplicateGroups.h"

namespace {

// Every case starts from this same fixed context and changes one copy, so the cases that expect a
// mismatch differ only in the field they touch.
MachineContext Lab()
{
    MachineContext context;
    context.hostName = "lab-01";
    context.kernelRelease = "6.1.0";
    context.kernelCommandLine = "ro quiet";
    context.sysctls = {{"vm.swappiness", std::string("60")}};
    context.firmwareInterfaces = {FirmwareInterface{"quendar-bios", false, {{"HwPrefetcher", std::string("Enabled")}}}};
    return context;
}

// Each case pairs an edit of the second context with the dotted path SettingsMismatch should name.
// Firmware paths are built from the interface name and then the attribute name. Sysctl paths use
// the sysctl's own name. A different host name alone is not a mismatch.
TEST(ReplicateGroupsTest, RunsAreReplicatesOnlyOnMachinesSetAlike)
{
    struct Case {
        const char* what;
        void (*change)(MachineContext&);
        std::optional<std::string> field;  // the mismatch named; nothing for replicates
    };
    const std::vector<Case> cases = {
        {"the same machine", [](MachineContext&) {}, std::nullopt},
        {"another machine set alike", [](MachineContext& c) { c.hostName = "lab-02"; }, std::nullopt},
        {"a BIOS attribute", [](MachineContext& c) { c.firmwareInterfaces[0].attributes[0].second = "Disabled"; },
         "firmware_attributes.quendar-bios.attributes.HwPrefetcher"},
        {"a BIOS change waiting for a restart", [](MachineContext& c) { c.firmwareInterfaces[0].pendingReboot = true; },
         "firmware_attributes.quendar-bios.pending_reboot"},
        {"the kernel", [](MachineContext& c) { c.kernelRelease = "6.6.0"; }, "kernel.release"},
        {"the kernel's parameters", [](MachineContext& c) { c.kernelCommandLine = "ro quiet mitigations=off"; },
         "kernel.command_line"},
        {"a sysctl", [](MachineContext& c) { c.sysctls[0].second = "10"; }, "sysctls.vm.swappiness"},
        // The first setting that differs is named, not the host before it.
        {"the host and the kernel", [](MachineContext& c) { c.hostName = "x"; c.kernelRelease = "5.0"; },
         "kernel.release"},
    };
    // This context is never edited and is the first side of every comparison.
    const MachineContext first = Lab();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy is made for each case, so one case's edits never carry into the next.
        MachineContext other = Lab();
        c.change(other);
        const std::optional<ReplicateMismatch> mismatch = SettingsMismatch(&first, &other);
        // Only the field path is checked here. An empty optional on both sides means the two runs
        // count as replicates.
        EXPECT_EQ(mismatch ? std::optional<std::string>(mismatch->field) : std::nullopt, c.field);
    }
}

// A null pointer stands for a run that recorded no context. Exactly one null gives a "context"
// mismatch, in either order. Two nulls give none.
TEST(ReplicateGroupsTest, AContextRecordedByOneRunOnlyIsAMismatch)
{
    const MachineContext lab = Lab();
    const std::optional<ReplicateMismatch> missing = SettingsMismatch(&lab, nullptr);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->field, "context");
    EXPECT_EQ(missing->first, "recorded");
    EXPECT_EQ(missing->other, "not recorded");
    EXPECT_TRUE(SettingsMismatch(nullptr, &lab));
    // Runs of a Quendar that recorded no context cannot be told apart here.
    EXPECT_FALSE(SettingsMismatch(nullptr, nullptr));
}

// The group index passed in is zero-based and printed one-based: 1 reads "group 2". The second run
// is named as the one that differs, and its value comes first: "Disabled against Enabled".
TEST(ReplicateGroupsTest, TheRefusalNamesTheGroupTheRunsAndTheFieldOnOnePrintableLine)
{
    const ReplicateMismatch mismatch{"firmware_attributes.quendar-bios.attributes.HwPrefetcher", std::string("Enabled"),
                                     std::string("Disabled")};
    EXPECT_EQ(NotReplicatesLine(1, "runs/a", "runs/b", mismatch),
              "group 2 holds runs not taken alike: runs/b differs from runs/a in "
              "firmware_attributes.quendar-bios.attributes.HwPrefetcher (Disabled against Enabled); the runs of a group "
              "are replicates, with the same options and scope on machines set alike: give such runs as groups of "
              "their own");

    // Names and values from the files: printable, one line, bounded.
    const ReplicateMismatch hostile{"kernel.command_line", std::string(5000, 'x'), std::string("a\nb\x1b[2J")};
    // Names and values of 5000 characters, plus newline and escape bytes, must still give one line
    // under 800 characters. Control bytes are written as hex escapes, so "\n" shows as \x0a. The
    // first value is shortened, but it still begins with its x's.
    const std::string line = NotReplicatesLine(0, std::string(5000, 'r'), "run\n\x1b]0;x\x07", hostile);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find('\x1b'), std::string::npos);
    EXPECT_LT(line.size(), 800u);
    EXPECT_NE(line.find("(a\\x0ab\\x1b[2J against xxx"), std::string::npos) << line;

    // An empty first value prints as "not available", after the other run's value.
    const ReplicateMismatch notRecorded{"sysctls.vm.swappiness", std::nullopt, std::string("10")};
    EXPECT_NE(NotReplicatesLine(0, "a", "b", notRecorded).find("(10 against not available)"), std::string::npos);
}

}  // namespace
