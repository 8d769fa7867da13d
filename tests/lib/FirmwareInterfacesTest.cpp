/*
 * Builds fake sysfs trees under a temporary root and checks how ReadFirmwareInterfaces turns them
 * into interfaces, each with a device name, a pending-reboot flag and named attribute values. It
 * also checks how PendingBiosChanges reads those flags from a MachineContext. Every read goes
 * through ReadAt, which points the reader at the temporary tree with QUENDAR_SYSROOT, so no test
 * reads the machine's own /sys.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FirmwareInterfaces.h"
#include "MachineContext.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace {

using NamedValues = std::vector<std::pair<std::string, ContextValue>>;

// The env object lives until the return value has been built, so the reader runs while
// QUENDAR_SYSROOT names the temporary root.
std::vector<FirmwareInterface> ReadAt(const std::string& root)
{
    ScopedEnv env("QUENDAR_SYSROOT", root);
    return ReadFirmwareInterfaces();
}

// The expected results show the reading rules. Only a subdirectory of attributes/ that holds
// current_value is an attribute, and its value loses the final newline and nothing else. An
// interface with no attribute is dropped. Interfaces and attributes both come out sorted by name,
// so a-first comes before dell-wmi-sysman and AcPwrRcvry before AssetTag.
TEST(FirmwareInterfacesTest, AttributesAsTheKernelPublishesThem)
{
    TempDir root;
    const std::string dell = "sys/class/firmware-attributes/dell-wmi-sysman/attributes/";
    root.Write(dell + "pending_reboot", "1\n");
    root.Write(dell + "reset_bios", "\n");  // a file of the interface, not an attribute
    root.Write(dell + "SriovGlobalEnable/current_value", "Disabled\n");
    root.Write(dell + "AcPwrRcvry/current_value", "Off\n");
    root.Write(dell + "AcPwrRcvry/type", "enumeration\n");
    root.Write(dell + "NoValue/type", "string\n");  // no current_value: not an attribute
    // a current_value that cannot be read: an attribute whose value is not available
    root.Write(dell + "Hidden/current_value/.keep", "");
    // Piped's current_value is a FIFO with no writer, and opening it for reading would wait for
    // one; the expected nullopt means the reader must give up on it rather than hang the test.
    ASSERT_EQ(::mkdir(root.Sub(dell + "Piped").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(root.Sub(dell + "Piped/current_value").c_str(), 0600), 0);
    root.Write(dell + "AssetTag/current_value", "rack 4\x1b[31m: slot 12\n");
    // an interface with no attributes is no interface
    root.Write("sys/class/firmware-attributes/empty-interface/attributes/pending_reboot", "1\n");
    root.Write("sys/class/firmware-attributes/a-first/attributes/Turbo/current_value", "On\n");

    const std::vector<FirmwareInterface> interfaces = ReadAt(root.Path());
    // Two and not three, because empty-interface holds only pending_reboot.
    ASSERT_EQ(interfaces.size(), 2u);
    const FirmwareInterface& first = interfaces[0];
    EXPECT_EQ(first.device, "a-first");
    EXPECT_EQ(first.pendingReboot, std::nullopt);
    EXPECT_EQ(first.attributes, (NamedValues{{"Turbo", "On"}}));
    const FirmwareInterface& dellBios = interfaces[1];
    EXPECT_EQ(dellBios.device, "dell-wmi-sysman");
    EXPECT_EQ(dellBios.pendingReboot, true);
    EXPECT_EQ(dellBios.attributes, (NamedValues{{"AcPwrRcvry", "Off"},
                                                {"AssetTag", "rack 4\x1b[31m: slot 12"},
                                                {"Hidden", std::nullopt},
                                                {"Piped", std::nullopt},
                                                {"SriovGlobalEnable", "Disabled"}}));
}

// pending_reboot reads "1" as true and "0" as false; an absent file or any other text, such as
// "yes", gives nullopt. PendingBiosChanges is true as soon as one interface's flag is true.
TEST(FirmwareInterfacesTest, PendingOnlyWhenAnInterfaceSaysSo)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> pendingFiles;  // device, content ("" = no file)
        std::vector<std::optional<bool>> flags;
        bool pending;
    };
    const std::vector<Case> cases = {
        {{{"bios", "1\n"}}, {true}, true},
        {{{"bios", "0\n"}}, {false}, false},
        {{{"bios", ""}}, {std::nullopt}, false},
        {{{"bios", "yes\n"}}, {std::nullopt}, false},
        {{{"a", "0\n"}, {"b", "1\n"}}, {false, true}, true},
    };
    for (const Case& c : cases) {
        TempDir root;
        for (const auto& file : c.pendingFiles) {
            const std::string base = "sys/class/firmware-attributes/" + file.first + "/attributes/";
            // Each device gets one attribute so that it is not dropped as an interface without
            // attributes.
            root.Write(base + "Setting/current_value", "x\n");
            if (!file.second.empty()) {
                root.Write(base + "pending_reboot", file.second);
            }
        }
        MachineContext context;
        context.firmwareInterfaces = ReadAt(root.Path());
        std::vector<std::optional<bool>> flags;
        for (const FirmwareInterface& interface : context.firmwareInterfaces) {
            flags.push_back(interface.pendingReboot);
        }
        EXPECT_EQ(flags, c.flags) << c.pendingFiles.front().second;
        EXPECT_EQ(PendingBiosChanges(context), c.pending) << c.pendingFiles.front().second;
    }
}

}  // namespace
