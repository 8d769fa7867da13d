/*
 * Renders line and bar charts as HTML figure elements that hold an inline SVG, a caption and a
 * legend, all built up as strings. Each renderer first scans the finite values for their low and
 * high. When there are none, it returns a "no data" note. Otherwise it asks NiceRange for an axis
 * with round ticks and maps values to coordinates through local lambdas. Series colours come from
 * a fixed palette picked by series index, so a series' legend swatch, line, dots and bars share
 * one colour. Titles, units, series names and labels pass through HtmlEscape before they enter the
 * markup.
 */
#include "SvgChart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "HtmlText.h"

namespace {
// Canvas and margins of a line chart, in SVG user units (the page scales
// the chart to its width).
constexpr double kWidth = 760;
constexpr double kHeight = 260;
constexpr double kLeft = 64;
// Room right of the plot for half of the last x label (a clock time).
constexpr double kRight = 32;
constexpr double kTop = 12;
constexpr double kBottom = 36;
// At most this many x labels are drawn; the thinning step in RenderLineChart spaces them out.
constexpr int kMaxXLabels = 10;

// Bars: one row per bar, a gap between categories, room for the labels.
constexpr double kBarHeight = 12;
constexpr double kGroupGap = 8;
constexpr double kBarLabelWidth = 200;

// ChartColour cycles through these ten colours, so the eleventh series reuses the first colour.
const char* const kPalette[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};

// Coordinates keep one decimal, so 123.456 is written as "123.5", which keeps the SVG text short.
std::string Coord(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%.1f", v);
    return buf;
}

// Tooltip values keep six significant digits, so 1234567 prints as "1.23457e+06".
std::string FullNumber(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.6g", v);
    return buf;
}

// The defaults describe a 0 to 1 axis with a single step.
struct Range {
    double low = 0;
    double high = 1;
    double step = 1;
};

// A value axis with round ticks (1, 2 or 5 times a power of ten) that holds
// every finite value; an empty or flat set still gets a usable axis.
Range NiceRange(double low, double high, bool fromZero)
{
    if (fromZero) {
        low = std::min(low, 0.0);
        high = std::max(high, 0.0);
    }
    // A flat set gets padding of 10% of |low|, or 1 when low is zero, so all values at 5 give 4.5
    // to 5.5. With fromZero and a non-negative low, only the top moves, so all zeros give 0 to 1.
    if (!(high > low)) {
        const double pad = low == 0 ? 1 : std::fabs(low) * 0.1;
        low -= fromZero && low >= 0 ? 0 : pad;
        high += pad;
    }
    // The rough step aims at about five ticks, rounded up to 1, 2, 5 or 10 times a power of ten.
    // For values 3 to 47 from zero: low becomes 0, rough is 9.4 and power is 1. The steps 1, 2 and
    // 5 are too small, so the step is 10 and the axis runs from 0 to 50.
    const double rough = (high - low) / 5;
    const double power = std::pow(10, std::floor(std::log10(rough)));
    double step = power;
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * power;
        if (step >= rough) {
            break;
        }
    }
    Range r;
    r.step = step;
    r.low = std::floor(low / step) * step;
    r.high = std::ceil(high / step) * step;
    // This keeps high above low, so the value-to-coordinate lambdas in the renderers never divide
    // by zero.
    if (r.high <= r.low) {
        r.high = r.low + step;
    }
    return r;
}

// NaN and infinities count as missing: both renderers leave them out of the range and draw nothing
// for them.
bool Finite(double v)
{
    return std::isfinite(v);
}

// Opens the figure but does not close it; each caller ends with NoData() or its own "</figure>".
// The data attributes carry the escaped title, the point count and the series count.
std::string FigureStart(const std::string& kind, const std::string& title, const std::string& unit, size_t points,
                        size_t series)
{
    std::string caption = HtmlEscape(title);
    if (!unit.empty()) {
        caption += " <small>(" + HtmlEscape(unit) + ")</small>";
    }
    return "<figure class=\"chart " + kind + "\" data-title=\"" + HtmlEscape(title) + "\" data-points=\"" +
           std::to_string(points) + "\" data-series=\"" + std::to_string(series) + "\">\n<figcaption>" + caption +
           "</figcaption>\n";
}

// One swatch per series, in series order, coloured by the same index the drawing uses.
std::string Legend(const std::vector<ChartSeries>& series)
{
    std::string out = "<div class=\"legend\">";
    for (size_t i = 0; i < series.size(); ++i) {
        out += "<span><i style=\"background:" + ChartColour(i) + "\"></i>" + HtmlEscape(series[i].name) + "</span>";
    }
    return out + "</div>\n";
}

// Closes the figure opened by FigureStart, so callers can return FigureStart's text plus this
// directly.
std::string NoData()
{
    return "<p class=\"note\">no data</p>\n</figure>\n";
}
}  // namespace

std::string ChartColour(size_t index)
{
    return kPalette[index % (sizeof(kPalette) / sizeof(kPalette[0]))];
}

// Three significant digits, with a suffix from a thousand up. For example, 2500000 gives "2.5M",
// -1500 gives "-1.5k" and 0.000123 stays "0.000123".
std::string ChartNumber(double value)
{
    if (!Finite(value)) {
        return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    }
    struct Suffix {
        double scale;
        const char* text;
    };
    static const Suffix suffixes[] = {{1e12, "T"}, {1e9, "G"}, {1e6, "M"}, {1e3, "k"}};
    const double magnitude = std::fabs(value);
    // The scales are tried from the largest down, so the first match is the largest scale not
    // above the magnitude.
    for (const Suffix& s : suffixes) {
        if (magnitude >= s.scale) {
            char buf[32];
            std::snprintf(buf, sizeof(buf), "%.3g%s", value / s.scale, s.text);
            return buf;
        }
    }
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%.3g", value);
    return buf;
}

// The point count is the longest of the labels and every series. Points past the end of xLabels
// are labelled with their index.
std::string RenderLineChart(const LineChartData& chart)
{
    size_t points = chart.xLabels.size();
    for (const ChartSeries& s : chart.series) {
        points = std::max(points, s.values.size());
    }
    std::string out = FigureStart("line", chart.title, chart.unit, points, chart.series.size());
    double low = INFINITY;
    double high = -INFINITY;
    for (const ChartSeries& s : chart.series) {
        for (const double v : s.values) {
            if (Finite(v)) {
                low = std::min(low, v);
                high = std::max(high, v);
            }
        }
    }
    // Without points or without any finite value, only the note is emitted and no SVG is drawn.
    if (points == 0 || !Finite(low)) {
        return out + NoData();
    }
    const Range range = NiceRange(low, high, chart.fromZero);
    const double plotW = kWidth - kLeft - kRight;
    const double plotH = kHeight - kTop - kBottom;
    // Points are spaced evenly across the plot width of 664, so with 5 points index 2 lands at 64
    // + 332 = 396. A single point is centred.
    auto xAt = [&](size_t i) {
        return points == 1 ? kLeft + plotW / 2 : kLeft + plotW * static_cast<double>(i) / static_cast<double>(points - 1);
    };
    // SVG y grows downward, so range.high maps to kTop and range.low maps to the bottom of the
    // plot, 212 units lower.
    auto yAt = [&](double v) { return kTop + plotH * (range.high - v) / (range.high - range.low); };

    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + Coord(kWidth) + " " + Coord(kHeight) +
           "\" role=\"img\" font-size=\"11\" font-family=\"sans-serif\">\n";
    // Grid and value ticks.
    for (double t = range.low; t <= range.high + range.step / 2; t += range.step) {
        // The loop bound reaches half a step past range.high, so the top tick survives the
        // rounding of repeated additions. A tick within a billionth of a step of zero is printed
        // as 0 rather than as a tiny residue.
        const double y = yAt(t);
        out += "<line x1=\"" + Coord(kLeft) + "\" y1=\"" + Coord(y) + "\" x2=\"" + Coord(kWidth - kRight) +
               "\" y2=\"" + Coord(y) + "\" stroke=\"#e4e4e4\"/>";
        out += "<text x=\"" + Coord(kLeft - 6) + "\" y=\"" + Coord(y + 4) + "\" text-anchor=\"end\">" +
               HtmlEscape(ChartNumber(std::fabs(t) < range.step * 1e-9 ? 0 : t)) + "</text>\n";
    }
    // x labels, thinned to a readable number.
    const size_t every = std::max<size_t>(1, (points + kMaxXLabels - 1) / kMaxXLabels);
    // The stride is the point count divided by ten, rounded up. With 25 points it is 3, which
    // labels indices 0, 3, ..., 24 (nine labels).
    for (size_t i = 0; i < points; i += every) {
        const std::string label = i < chart.xLabels.size() ? chart.xLabels[i] : std::to_string(i);
        out += "<text x=\"" + Coord(xAt(i)) + "\" y=\"" + Coord(kHeight - kBottom + 16) +
               "\" text-anchor=\"middle\">" + HtmlEscape(label) + "</text>";
    }
    // Draws the baseline along the bottom of the plot area.
    out += "\n<line x1=\"" + Coord(kLeft) + "\" y1=\"" + Coord(kTop + plotH) + "\" x2=\"" + Coord(kWidth - kRight) +
           "\" y2=\"" + Coord(kTop + plotH) + "\" stroke=\"#888\"/>\n";

    // Dots with hover titles are added only when the point count does not exceed
    // kChartMarkerLimit.
    const bool markers = points <= kChartMarkerLimit;
    for (size_t si = 0; si < chart.series.size(); ++si) {
        const ChartSeries& s = chart.series[si];
        const std::string colour = ChartColour(si);
        std::string path;
        std::string dots;
        // A non-finite value clears this flag, so the next finite value starts a new subpath with
        // M. A gap then shows instead of a line bridging it.
        bool drawing = false;
        for (size_t i = 0; i < s.values.size(); ++i) {
            const double v = s.values[i];
            if (!Finite(v)) {
                drawing = false;
                continue;
            }
            // Only the very first command has no leading space.
            path += (drawing ? " L" : (path.empty() ? "M" : " M")) + Coord(xAt(i)) + " " + Coord(yAt(v));
            drawing = true;
            if (markers) {
                const std::string label = i < chart.xLabels.size() ? chart.xLabels[i] : std::to_string(i);
                dots += "<circle class=\"point\" cx=\"" + Coord(xAt(i)) + "\" cy=\"" + Coord(yAt(v)) +
                        "\" r=\"2.5\" fill=\"" + colour + "\"><title>" + HtmlEscape(s.name) + ", " +
                        HtmlEscape(label) + ": " + FullNumber(v) + (chart.unit.empty() ? "" : " ") +
                        HtmlEscape(chart.unit) + "</title></circle>";
            }
        }
        // The group is written even when no value was finite, which keeps one group per series.
        out += "<g class=\"series\" data-name=\"" + HtmlEscape(s.name) + "\">";
        if (!path.empty()) {
            out += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"1.5\"/>";
        }
        out += dots + "</g>\n";
    }
    out += "</svg>\n";
    return out + Legend(chart.series) + "</figure>\n";
}

// Draws horizontal bars: one group of rows per category, one row per series. Values at indices
// past the category count are left out of the range and the drawing.
std::string RenderBarChart(const BarChartData& chart)
{
    std::string out = FigureStart("bars", chart.title, chart.unit, chart.categories.size(), chart.series.size());
    double low = INFINITY;
    double high = -INFINITY;
    for (const ChartSeries& s : chart.series) {
        for (size_t i = 0; i < s.values.size() && i < chart.categories.size(); ++i) {
            if (Finite(s.values[i])) {
                low = std::min(low, s.values[i]);
                high = std::max(high, s.values[i]);
            }
        }
    }
    if (chart.categories.empty() || chart.series.empty() || !Finite(low)) {
        return out + NoData();
    }
    // The range always includes zero, so every bar has a baseline to grow from.
    const Range range = NiceRange(low, high, true);
    // Each category takes one 12-unit row per series plus the gap. Three series give 44 units per
    // category, and the canvas height grows with the category count.
    const double groupH = kBarHeight * static_cast<double>(chart.series.size()) + kGroupGap;
    const double height = kTop + groupH * static_cast<double>(chart.categories.size()) + kBottom;
    const double plotW = kWidth - kBarLabelWidth - kRight;
    auto xAt = [&](double v) { return kBarLabelWidth + plotW * (v - range.low) / (range.high - range.low); };

    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + Coord(kWidth) + " " + Coord(height) +
           "\" role=\"img\" font-size=\"11\" font-family=\"sans-serif\">\n";
    for (double t = range.low; t <= range.high + range.step / 2; t += range.step) {
        const double x = xAt(t);
        out += "<line x1=\"" + Coord(x) + "\" y1=\"" + Coord(kTop) + "\" x2=\"" + Coord(x) + "\" y2=\"" +
               Coord(height - kBottom) + "\" stroke=\"#e4e4e4\"/><text x=\"" + Coord(x) + "\" y=\"" +
               Coord(height - kBottom + 16) + "\" text-anchor=\"middle\">" +
               HtmlEscape(ChartNumber(std::fabs(t) < range.step * 1e-9 ? 0 : t)) + "</text>\n";
    }
    // Because the range was taken from zero, range.low is at most 0 here, so this is the x of
    // zero.
    const double zero = xAt(std::max(range.low, 0.0));
    for (size_t c = 0; c < chart.categories.size(); ++c) {
        const double groupTop = kTop + groupH * static_cast<double>(c);
        out += "<text x=\"" + Coord(kBarLabelWidth - 6) + "\" y=\"" + Coord(groupTop + groupH / 2) +
               "\" text-anchor=\"end\">" + HtmlEscape(chart.categories[c]) + "</text>";
        for (size_t si = 0; si < chart.series.size(); ++si) {
            const ChartSeries& s = chart.series[si];
            if (c >= s.values.size() || !Finite(s.values[c])) {
                continue;
            }
            const double x = xAt(s.values[c]);
            // A bar starts at the smaller of its end and zero, so negative bars reach left. Its
            // width is at least 0.5, so a zero value still shows a sliver. Its height of 10 leaves
            // 2 units between rows.
            out += "<rect class=\"bar\" x=\"" + Coord(std::min(x, zero)) + "\" y=\"" +
                   Coord(groupTop + kBarHeight * static_cast<double>(si)) + "\" width=\"" +
                   Coord(std::max(std::fabs(x - zero), 0.5)) + "\" height=\"" + Coord(kBarHeight - 2) +
                   "\" fill=\"" + ChartColour(si) + "\"><title>" + HtmlEscape(chart.categories[c]) + ", " +
                   HtmlEscape(s.name) + ": " + FullNumber(s.values[c]) + (chart.unit.empty() ? "" : " ") +
                   HtmlEscape(chart.unit) + "</title></rect>";
        }
        out += "\n";
    }
    out += "</svg>\n";
    return out + Legend(chart.series) + "</figure>\n";
}
