#ifndef BREVANE_BIOSMETRICS_H
#define BREVANE_BIOSMETRICS_H

// The BIOS state as Prometheus metrics, for node_exporter's textfile
// collector (brevane --textfile-dir): every attribute in force, what waits
// for the next restart, the firmware version and when it was read. Every
// name starts with quendar_bios_. Names and values come from the BIOS or
// the BMC and go out as hostile text (PrometheusText makes them printable
// and bounds them).

#include <string>
#include <utility>
#include <vector>

#include "Brevane.h"
#include "PrometheusText.h"

struct BiosReading {
    // (name, value) in force.
    std::vector<std::pair<std::string, std::string>> attributes;
    // What waits for the next restart; not written when the tool did not
    // say (staged.answered false).
    Brevane::StagedReading staged;
    // Empty when the report named none: no firmware series then.
    std::string firmwareVersion;
    // The BMC's address, empty for this machine read in-band.
    std::string bmc;
    double readingEpochSeconds = 0;
};

// Through a BMC every staged setting is named and counted; in-band the
// kernel gives only its pending_reboot flag, so only that is written (no
// count is made up). quendar_bios_pending_reboot is written either way
// (through a BMC: 1 when any setting is staged).
PrometheusText BiosMetrics(const BiosReading& reading);

// The metrics file's name in the textfile directory (without .prom).
extern const char kBiosMetricsFile[];

#endif
