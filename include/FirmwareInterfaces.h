#ifndef QUENDAR_FIRMWAREINTERFACES_H
#define QUENDAR_FIRMWAREINTERFACES_H

// The BIOS interfaces the kernel publishes in its firmware-attributes class
// (/sys/class/firmware-attributes/<device>): one directory per attribute
// under the interface's "attributes" directory, holding current_value, and
// beside them the interface's own files (pending_reboot, reset_bios, ...).
// Writing a current_value stages the new value: the file shows it at once,
// the firmware applies it at the next boot, and pending_reboot reads 1
// meanwhile.

#include <optional>
#include <string>
#include <utility>
#include <vector>

// A value as read; nothing when the machine does not publish it (or it
// cannot be read).
using ContextValue = std::optional<std::string>;

// One BIOS interface of the kernel's firmware-attributes class
// (/sys/class/firmware-attributes/<device>).
struct FirmwareInterface {
    std::string device;
    // The interface's attributes/pending_reboot: true while written values
    // wait for a restart; nothing when it publishes no such flag.
    std::optional<bool> pendingReboot;
    // Every attribute (a directory with a current_value) and that value, by
    // name.
    std::vector<std::pair<std::string, ContextValue>> attributes;

    bool operator==(const FirmwareInterface& other) const;
};

// Every interface that publishes at least one attribute, by device name,
// read through the machine-description root. An entry without current_value
// is not an attribute; one whose current_value cannot be read is kept
// without a value.
std::vector<FirmwareInterface> ReadFirmwareInterfaces();

#endif
