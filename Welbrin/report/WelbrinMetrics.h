#ifndef WELBRIN_METRICS_H
#define WELBRIN_METRICS_H

// A run's figures as Prometheus metrics, for node_exporter's textfile
// collector (welbrin --textfile-dir): the headline figures the run's page
// leads with, in base units (ratios 0-1, bytes, seconds), what became of
// each task, what the run cost the machine, and when it ran. Every name
// starts with quendar_welbrin_.

#include <string>
#include <vector>

#include "PrometheusText.h"
#include "RunData.h"

// When the run ran, as the program measured it: from the start of the
// tools' unpacking to the writing of the metrics.
struct RunClock {
    double startEpochSeconds = 0;
    double endEpochSeconds = 0;
    double durationSeconds = 0;
};

// The metric of each headline figure, in the page's order.
struct HeadlineMetric {
    const char* figure;  // as the page names it (PageParts::HeadlineFigures)
    const char* metric;
    const char* help;
};
const std::vector<HeadlineMetric>& HeadlineMetrics();

// A headline figure's value in the base unit of its metric (13.37 "%" is
// the ratio 0.1337, 2 "MiB" are 2097152 bytes); false for a unit it does
// not know.
bool InBaseUnit(double value, const std::string& unit, double& inBase);

// The metrics of `run` (its record holds the tasks and the cost). A figure
// the run could not tell is NaN. Throws std::logic_error for a headline
// figure without a metric or of a unit without a base unit: the page and
// this table must change together.
PrometheusText WelbrinMetrics(const RunData& run, const RunClock& clock);

#endif
