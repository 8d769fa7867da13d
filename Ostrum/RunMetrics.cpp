/*
 * Turns one period's record into Prometheus text. RunMetrics first declares every gauge. It then
 * adds one sample per figure whose unit the table lists and whose value is known, converted to the
 * base unit by that entry's factors. After those come a die's own ratio, each event's running
 * ratio, the period's lowest running share, the own-cost gauges when the period has a cost, and
 * the period's number, length and end time. MetricOf picks a figure's conversion by its unit
 * string, and FigureLabels gives its labels, with die and socket only for die columns.
 */
#include "RunMetrics.h"

#include <string>

namespace {

// A figure's metric by its unit: the figure times `times` over `per` is in
// the base unit (a division by 100 keeps 23.4 % as 0.234, where a product by
// 0.01 would not).
struct UnitMetric {
    const char* unit;
    const char* name;
    double times;
    double per;
    const char* help;
};

// Looked up by exact unit string; a unit not listed here gives no sample. Example: 12.5 MB/s
// becomes 12.5 × 1048576 / 1 = 13107200 bytes per second, and 23.4 % becomes 23.4 × 1 / 100 =
// 0.234.
const UnitMetric kUnitMetrics[] = {
    {"MB/s", "quendar_ostrum_bandwidth_bytes_per_second", 1048576, 1,
     "Bandwidth of a bandwidth row (die, or the whole machine without die), bytes per second"},
    {"%", "quendar_ostrum_ratio", 1, 100,
     "A miss ratio, access or prefetch share or top-down share, 0 to 1; a die's value is its part of the total"},
    {"count", "quendar_ostrum_row_events", 1, 1, "Events counted in the period for a share report's row"},
    {"instructions", "quendar_ostrum_instructions", 1, 1, "Instructions executed in the period (top-down)"},
    {"cycles", "quendar_ostrum_cycles", 1, 1, "Cycles counted in the period (top-down)"},
    {"instructions/cycle", "quendar_ostrum_instructions_per_cycle", 1, 1, "Instructions per cycle (top-down)"},
};

// Kept outside the table because its value comes from a figure's dieRatioValue, not from the
// figure's unit.
const char* const kDieOwnRatio = "quendar_ostrum_die_own_ratio";

// Linear scan with exact string comparison; returns nullptr for an unlisted unit, which the caller
// skips.
const UnitMetric* MetricOf(const std::string& unit)
{
    for (const UnitMetric& metric : kUnitMetrics) {
        if (unit == metric.unit) {
            return &metric;
        }
    }
    return nullptr;
}

// Every sample carries report and row. Die columns add die, and socket as die / diesPerProcessor,
// so die 5 with 4 dies per processor is socket 1. With diesPerProcessor 0 or less the socket label
// is left off, which also keeps the division from being by zero.
MetricLabels FigureLabels(const RunFacts& facts, const ReportRecord& report, const ReportFigure& figure)
{
    MetricLabels labels = {{"report", report.part}, {"row", figure.row}};
    if (figure.column == FigureColumn::Die) {
        labels.emplace_back("die", std::to_string(figure.die));
        if (facts.diesPerProcessor > 0) {
            labels.emplace_back("socket", std::to_string(figure.die / facts.diesPerProcessor));
        }
    }
    return labels;
}

}  // namespace

PrometheusText RunMetrics(const RunFacts& facts, const PeriodRecord& period, double endUnixSeconds)
{
    PrometheusText metrics;
    // All gauges are declared before any Add, including those this period may give no sample for.
    for (const UnitMetric& metric : kUnitMetrics) {
        metrics.Declare(metric.name, MetricKind::Gauge, metric.help);
    }
    metrics.Declare(kDieOwnRatio, MetricKind::Gauge,
                    "A die's own ratio of a share report's row (its count over its own reference), 0 to 1");
    metrics.Declare("quendar_ostrum_event_running_ratio", MetricKind::Gauge,
                    "Share of its enabled time an event's counters ran in the period (below 1: multiplexed)");
    metrics.Declare("quendar_ostrum_lowest_running_share", MetricKind::Gauge,
                    "The lowest share of its enabled time any counter ran in the period, 0 to 1");
    metrics.Declare("quendar_ostrum_own_cpu_ratio", MetricKind::Gauge,
                    "Ostrum's own CPU time over the period, as a share of one CPU");
    metrics.Declare("quendar_ostrum_counters_read", MetricKind::Gauge, "Counters Ostrum read in the period");
    metrics.Declare("quendar_ostrum_read_seconds", MetricKind::Gauge, "Wall time of the period's counter reads");
    metrics.Declare("quendar_ostrum_period", MetricKind::Gauge, "Number of the period these figures are of, from 0");
    metrics.Declare("quendar_ostrum_period_length_seconds", MetricKind::Gauge, "Length of the period");
    metrics.Declare("quendar_ostrum_period_end_timestamp_seconds", MetricKind::Gauge,
                    "When the period ended, seconds since the epoch");

    for (const ReportRecord& report : period.reports) {
        for (const ReportFigure& figure : report.figures) {
            const UnitMetric* metric = MetricOf(figure.unit);
            // A figure with an unknown value or an unlisted unit gives no sample at all, rather
            // than a zero.
            if (metric == nullptr || !figure.value.known) {
                continue;
            }
            const MetricLabels labels = FigureLabels(facts, report, figure);
            metrics.Add(metric->name, labels, figure.value.number * metric->times / metric->per);
            // Only die columns with a known own ratio get this second sample, with the same
            // labels. Its percent is divided by 100 like the % row, so 40 becomes 0.4.
            if (figure.column == FigureColumn::Die && figure.dieRatioValue.known) {
                metrics.Add(kDieOwnRatio, labels, figure.dieRatioValue.number / 100);
            }
        }
        for (const EventRecord& event : report.events) {
            // An event with zero enabled time would divide by zero, so it is skipped. Otherwise
            // the ratio is running over enabled: 750 over 1000 gives 0.75.
            if (event.total.timeEnabled == 0) {
                continue;
            }
            metrics.Add("quendar_ostrum_event_running_ratio", {{"report", report.part}, {"event", event.name}},
                        static_cast<double>(event.total.timeRunning) / static_cast<double>(event.total.timeEnabled));
        }
    }
    metrics.Add("quendar_ostrum_lowest_running_share", period.lowestShare);
    // The three own-cost gauges get samples only when the period carries a cost; otherwise they
    // stay declared without a value.
    if (period.hasOwnCost) {
        metrics.Add("quendar_ostrum_own_cpu_ratio", period.ownCost.PercentOfOneCpu() / 100);
        metrics.Add("quendar_ostrum_counters_read", static_cast<double>(period.ownCost.counters));
        metrics.Add("quendar_ostrum_read_seconds", period.ownCost.readSec);
    }
    metrics.Add("quendar_ostrum_period", period.index);
    metrics.Add("quendar_ostrum_period_length_seconds", period.lengthSec);
    metrics.Add("quendar_ostrum_period_end_timestamp_seconds", endUnixSeconds);
    return metrics;
}
