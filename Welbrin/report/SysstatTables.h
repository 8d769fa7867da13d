#ifndef WELBRIN_SYSSTAT_TABLES_H
#define WELBRIN_SYSSTAT_TABLES_H

// The per-interval tables that mpstat, iostat and sar print: a header line
// naming the columns, then one row per entity (a CPU, a device, an
// interface). Columns are found by name, so a version that adds, drops or
// moves a column still parses.

#include <map>
#include <string>

#include "ReportLimits.h"
#include "ReportText.h"

struct IntervalTables {
    // Column name -> one series per entity, one point per interval.
    std::map<std::string, SampleTable> byColumn;
    size_t samples = 0;
    // The series of `column` (an empty table when the tool had no such
    // column).
    const SampleTable& Column(const std::string& column) const;
};

// Every header line that holds both `entityColumn` and `marker` starts an
// interval (a tool repeats its header every interval); rows follow until an
// empty line. With an empty `entityColumn` every row is the entity "total".
// "Average:" summaries are left out: the charts draw the intervals.
// Within `check`'s limits: past one, the tables are empty and `check` says
// which.
IntervalTables ParseIntervalTables(const std::string& text, const std::string& entityColumn,
                                   const std::string& marker, LimitCheck& check);
IntervalTables ParseIntervalTables(const std::string& text, const std::string& entityColumn,
                                   const std::string& marker);

// The first line of every sysstat report:
// "Linux 6.1.0-18-amd64 (host) 	03/14/24 	_x86_64_	(64 CPU)".
struct SysstatBanner {
    std::string kernel;
    std::string host;
    std::string date;
    std::string arch;
    int cpus = 0;
};
bool ParseSysstatBanner(const std::string& text, SysstatBanner& banner);

#endif
