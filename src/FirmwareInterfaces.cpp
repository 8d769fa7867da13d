// Reading the BIOS interfaces of the kernel's firmware-attributes class.
#include "FirmwareInterfaces.h"

#include <cerrno>

#include "MachineValue.h"

namespace {

// Each entry of this directory is one firmware device, with its settings under attributes/.
const char* const kFirmwareClassDir = "/sys/class/firmware-attributes";

// "1" and "0" as the kernel writes them; anything else says nothing.
std::optional<bool> PendingReboot(const std::string& attributesDir)
{
    // A file that cannot be read gives no text, so it yields nullopt here, as does any value other
    // than "1" or "0".
    const ContextValue flag = ReadMachineValue(attributesDir + "/pending_reboot").text;
    if (flag && *flag == "1") {
        return true;
    }
    if (flag && *flag == "0") {
        return false;
    }
    return std::nullopt;
}

}  // namespace

bool FirmwareInterface::operator==(const FirmwareInterface& other) const
{
    // Equality covers the device name, the pending flag and every attribute, in order.
    return device == other.device && pendingReboot == other.pendingReboot && attributes == other.attributes;
}

std::vector<FirmwareInterface> ReadFirmwareInterfaces()
{
    std::vector<FirmwareInterface> interfaces;
    for (const std::string& device : ListMachineDirectory(kFirmwareClassDir)) {
        const std::string attributesDir = std::string(kFirmwareClassDir) + "/" + device + "/attributes";
        FirmwareInterface interface;
        interface.device = device;
        for (const std::string& name : ListMachineDirectory(attributesDir)) {
            const MachineValueRead value = ReadMachineValue(attributesDir + "/" + name + "/current_value");
            // An entry without a current_value file is skipped (ENOENT, or ENOTDIR when the entry
            // is not a directory). On any other read error the attribute is kept, with whatever
            // text the read gave, which may be missing.
            if (value.error == ENOENT || value.error == ENOTDIR) {
                continue;
            }
            interface.attributes.emplace_back(name, value.text);
        }
        // A device with no attribute left is not listed, so it never appears in a comparison.
        if (interface.attributes.empty()) {
            continue;
        }
        interface.pendingReboot = PendingReboot(attributesDir);
        interfaces.push_back(interface);
    }
    return interfaces;
}
