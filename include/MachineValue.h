#ifndef QUENDAR_MACHINEVALUE_H
#define QUENDAR_MACHINEVALUE_H

// The small text values the kernel publishes about the machine (a sysfs
// attribute, a /proc/sys setting, the kernel command line), read through the
// machine-description root. A value is at most one page; reads are capped so
// a file that is not what it should be cannot make a run read without end.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A sysfs attribute holds at most one page; the kernel command line fits too.
constexpr size_t kMachineValueCap = 4096;

struct MachineValueRead {
    // The content, without one trailing newline, cut after `cap` bytes;
    // nothing when the file could not be read.
    std::optional<std::string> text;
    // Why not (an errno value), 0 when read. ENOENT and ENOTDIR say the file
    // is not there at all, which tells "no such attribute" from "not
    // readable".
    int error = 0;
};

// Reads the machine path `machinePath` (an absolute /proc or /sys path).
// Only regular files are read: a FIFO or device put in a described machine
// gives ENODEV rather than a read that waits.
MachineValueRead ReadMachineValue(const std::string& machinePath, size_t cap = kMachineValueCap);

// The names in the machine directory `machinePath` ("." and ".." left out),
// sorted; empty when it cannot be listed.
std::vector<std::string> ListMachineDirectory(const std::string& machinePath);

#endif
