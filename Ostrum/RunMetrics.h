#ifndef OSTRUM_RUN_METRICS_H
#define OSTRUM_RUN_METRICS_H

// A period's figures as Prometheus metrics, for node_exporter's textfile
// collector (--textfile-dir): every figure of the period as the data files
// hold it, in base units (bytes per second, ratios from 0 to 1), labelled by
// report, row, die and socket (never by CPU: a 128-CPU server stays in the
// hundreds of series), each event's running share, Ostrum's own cost, and
// the period's number and end time (the collector takes no timestamps, so a
// reader knows which period a scrape shows).
//
// The names (quendar_ostrum_...) are the ones the man page and the rules
// and dashboard under deploy/ use; a figure whose unit has no metric (none
// so far) is left out.

#include "PrometheusText.h"
#include "RunRecords.h"

// The metrics of `period`; `endUnixSeconds`: when it ended.
PrometheusText RunMetrics(const RunFacts& facts, const PeriodRecord& period, double endUnixSeconds);

#endif
