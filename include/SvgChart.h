#ifndef QUENDAR_SVGCHART_H
#define QUENDAR_SVGCHART_H

#include <string>
#include <vector>

// Charts drawn as inline SVG for the tools' self-contained report pages: no
// script, no font or file from elsewhere, so a page opens from the disk on
// any machine. Each chart is one <figure class="chart"> carrying its title,
// number of points and of series as data attributes, so a test (or a
// program) can find it again in the page.

// One line (or one set of bars) of a chart. A value that is NaN or infinite
// is a gap: the line breaks there and no point is drawn.
struct ChartSeries {
    std::string name;
    std::vector<double> values;
};

// Values over time or over periods: one line per series, one point per x
// label (a series shorter than the labels simply ends early).
struct LineChartData {
    std::string title;
    std::string unit;                  // beside the title and in every tooltip
    std::vector<std::string> xLabels;  // one per point, e.g. period numbers
    std::vector<ChartSeries> series;
    bool fromZero = true;  // the value axis starts at 0 unless values go below it
};

// Grouped horizontal bars: one group per category, one bar per series
// (before/after, run A/run B).
struct BarChartData {
    std::string title;
    std::string unit;
    std::vector<std::string> categories;
    std::vector<ChartSeries> series;  // values[i] belongs to categories[i]
};

// Above this many points a line is drawn without a marker per point (the
// page stays light for long runs); the figure still states the count.
constexpr size_t kChartMarkerLimit = 120;

std::string RenderLineChart(const LineChartData& chart);
std::string RenderBarChart(const BarChartData& chart);

// A short text for an axis tick: 1500 -> "1.5k", 0.25 -> "0.25".
std::string ChartNumber(double value);
// The colour of the series at this index (a fixed palette, repeated).
std::string ChartColour(size_t index);

#endif
