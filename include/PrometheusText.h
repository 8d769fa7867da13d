#ifndef QUENDAR_PROMETHEUS_TEXT_H
#define QUENDAR_PROMETHEUS_TEXT_H

// Metrics in the Prometheus text exposition format, version 0.0.4: the
// format node_exporter's textfile collector reads from its directory's
// *.prom files and publishes beside the machine's own metrics.
//
// A tool declares each family once (name, kind, help) and adds its samples,
// each a set of labels and a number; Text() renders the whole file. Names
// and label names are the program's own: one that Prometheus would not take
// is a programming error and throws std::invalid_argument. Label values
// often come from a host, a BMC or a file, so they are taken as hostile:
// made printable (PrintableText.h: a line end shows as \x0a, so a value
// stays on one line wherever it is shown), cut to kMaxLabelValue bytes and
// escaped.
// The file is bounded too: past kMaxSeries samples, more are left out and
// counted (Dropped()); so is a sample whose labels, once made printable and
// cut, equal another's of its family (node_exporter refuses a file that
// holds one series twice).
//
// Rendering: families sorted by name, each with its HELP and TYPE lines
// once, then its samples in the order they were added; no timestamps (the
// textfile collector refuses them). NaN and infinities are written as
// Prometheus spells them (NaN, +Inf, -Inf), other numbers exactly (the
// shortest text that reads back as the same double). A family without
// samples is not written at all.

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

enum class MetricKind {
    Gauge,    // a value that may go up and down, or one figure of a run
    Counter,  // only ever grows; its name ends in _total
    Info,     // facts as labels with the value 1; its name ends in _info
              // (written as a gauge, as Prometheus' own info metrics are)
};

// (label name, value) pairs, written in this order.
using MetricLabels = std::vector<std::pair<std::string, std::string>>;

class PrometheusText {
public:
    // The most samples one file holds.
    static constexpr size_t kMaxSeries = 10000;
    // The longest label value, in bytes once made printable; a longer one
    // is cut between characters and ends in "...".
    static constexpr size_t kMaxLabelValue = 256;

    // Declares a family. Throws std::invalid_argument for a name that is not
    // [a-zA-Z_:][a-zA-Z0-9_:]*, a counter whose name does not end in _total
    // (or another kind's that does), an info family not ending in _info, or
    // a name declared before as another kind or with another help.
    void Declare(const std::string& name, MetricKind kind, const std::string& help);

    // Adds a sample to a declared family (std::invalid_argument otherwise,
    // and for a label name that is not [a-zA-Z_][a-zA-Z0-9_]*, starts with
    // "__" or is given twice, or an info sample whose value is not 1).
    // False when the sample is left out: past kMaxSeries, or the same
    // series again.
    bool Add(const std::string& name, const MetricLabels& labels, double value);
    bool Add(const std::string& name, double value) { return Add(name, {}, value); }

    // The whole file.
    std::string Text() const;

    // Samples held, and samples left out.
    size_t Series() const { return m_series; }
    size_t Dropped() const { return m_dropped; }

private:
    struct Sample {
        MetricLabels labels;  // values made printable and cut
        double value;
    };
    struct Family {
        MetricKind kind;
        std::string help;
        std::vector<Sample> samples;
        std::set<std::string> seen;  // each series' labels, sorted, as one key
    };
    std::map<std::string, Family> m_families;
    size_t m_series = 0;
    size_t m_dropped = 0;
};

// Whether Prometheus takes `name` as a metric name, or as a label name.
bool IsMetricName(const std::string& name);
bool IsLabelName(const std::string& name);

// A sample's value as the format writes it.
std::string PrometheusNumber(double value);

// A label value as written between the quotes: made printable, cut to
// PrometheusText::kMaxLabelValue bytes, backslash, double quote and line
// end escaped.
std::string PrometheusLabelValue(const std::string& text);

#endif
