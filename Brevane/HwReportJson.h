#ifndef BREVANE_HWREPORTJSON_H
#define BREVANE_HWREPORTJSON_H

#include <string>
#include <utility>
#include <vector>

// The hardware reports as one JSON document, so a fleet run can compare
// servers without scraping text. Each report's "[section]" blocks of
// "label : value" lines become an array of objects under the report's key
// (processors, memory_modules, disks, nics, raid, psus); the getbios report
// gives "system" (its other sections) and "bios_attributes" (name to
// value). Values stay text, exactly as the report shows them.
//
// reports: (report sub-command, its text), in any order.
std::string HwReportJson(const std::vector<std::pair<std::string, std::string>>& reports);

// The report key for a report sub-command; empty for one it does not know.
std::string HwReportKey(const std::string& subCommand);

#endif
