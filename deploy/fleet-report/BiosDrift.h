#ifndef FLEET_BIOS_DRIFT_H
#define FLEET_BIOS_DRIFT_H

// A host's BIOS settings against the settings the group should have. Both
// are settings files in Brevane's scenario format ("Name : Value" lines,
// # comments), as its export writes them.

#include <map>
#include <optional>
#include <string>
#include <vector>

using BiosSettings = std::map<std::string, std::string>;

// The settings of `text`; false with the reason (the first line that is
// neither a comment, blank nor "Name : Value").
bool ParseBiosSettings(const std::string& text, BiosSettings& settings, std::string& reason);

struct BiosDifference {
    std::string attribute;
    std::optional<std::string> baseline;  // nothing: the baseline does not name it
    std::optional<std::string> value;     // nothing: the host does not have it
};

// Every attribute of the baseline the host does not have at its value. A
// baseline that is a whole export (`wholeExport`, from a reference host)
// names every attribute, so an attribute only the host has differs too; a
// settings file names only what matters, and the host's other attributes
// are not its concern.
std::vector<BiosDifference> CompareBios(const BiosSettings& baseline, const BiosSettings& host, bool wholeExport);

// "Name: baseline -> value" with "(absent)" for a side that lacks it.
std::string DifferenceText(const BiosDifference& difference);

#endif
