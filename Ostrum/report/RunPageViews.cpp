/*
 * Turns a run's figures into HTML sections: a summary table per report, each top-down report as a
 * stacked bar and a tree, per-die heat maps, charts over the periods and a table of flagged lines.
 * Each public view walks figures.reports on its own and keeps or skips figures by their column
 * ("value", "die", "total", "count") and level. It builds its markup by joining strings, with
 * every text from the data passed through Escape. The tree view first nests the flat figure list
 * into TreeNodes and then renders them recursively. The chart view first groups figures into
 * ChartPlans by title and hands each plan to the bar or line renderer.
 */
#include "RunPageViews.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "HtmlText.h"
#include "SvgChart.h"

// The print block asks the browser to keep the stack segments' and heat cells' inline background
// colours when printing.
const char* const kRunPageStyle =
    "table.summary td,table.heatmap td{white-space:nowrap}"
    "table.heatmap td.heat{min-width:5.5em}"
    "ul.tree{list-style:none;padding-left:1.4em;margin:.2em 0}"
    "ul.tree.top{padding-left:0}"
    "li.node{margin:.15em 0}li.node>span.name{display:inline-block;min-width:16em}"
    "li.node .num{display:inline-block;min-width:6em;text-align:right;font-variant-numeric:tabular-nums}"
    "li.node .share{color:#555;font-size:.85em;margin-left:.8em}"
    "li.node.flagged>span.name{color:#a00;font-weight:bold}"
    ".mark{color:#a00;font-size:.85em;margin-left:.8em}"
    "div.stack{display:flex;max-width:900px;height:1.8em;border:1px solid #999;margin:.5em 0}"
    "div.stack span{overflow:hidden;white-space:nowrap;font-size:.8em;line-height:1.8em;padding:0 .3em;color:#fff}"
    "td.wrap{white-space:normal;word-break:break-all;max-width:60em}"
    "@media print{div.stack span{-webkit-print-color-adjust:exact;print-color-adjust:exact}"
    "td.heat{-webkit-print-color-adjust:exact;print-color-adjust:exact}}";

namespace {

// Every text taken from the data goes through here, attribute values included.
std::string Escape(const std::string& text)
{
    return HtmlEscape(text);
}

// A figure's column as the tables name it.
std::string ColumnLabel(const PageFigure& figure)
{
    if (figure.column == "die") {
        return figure.label;
    }
    if (figure.column == "total") {
        return "TOTAL";
    }
    if (figure.column == "count") {
        return "count";
    }
    // The "value" column, and any column not named above, gets an empty Column cell.
    return "";
}

// A unit with what it counts: the reports' megabyte is 2^20 bytes.
std::string UnitText(const PageFigure& figure)
{
    // With unitBytes 0 the unit is shown as it is; for example, unit "MB" with unitBytes 1048576
    // gives "MB (1 MB = 1048576 bytes)".
    return figure.unitBytes == 0 ? figure.unit
                                 : figure.unit + " (1 MB = " + std::to_string(figure.unitBytes) + " bytes)";
}

std::string Num(const std::string& text, const std::string& extra = "")
{
    // `extra` is appended inside the class attribute, so it must start with a space; for example,
    // " heat" gives class="num heat".
    return "<td class=\"num" + extra + "\">" + Escape(text) + "</td>";
}

std::string Cell(const std::string& text)
{
    return "<td>" + Escape(text) + "</td>";
}

std::string PercentText(double value)
{
    return PageNumber(value) + " %";
}

std::string Seconds(double seconds)
{
    char text[32];
    // One decimal; for example, 12.34 gives "12.3 s".
    std::snprintf(text, sizeof(text), "%.1f s", seconds);
    return text;
}

std::string ReportHeading(const PageReport& report, const char* tag)
{
    return std::string("<") + tag + ">" + Escape(report.report) + " <small>(" + Escape(report.part) + ")</small></" +
           tag + ">\n";
}

// Why a report has no figures, where its table would be: the reason it
// gave and the devices it looked for.
std::string NotCountedNote(const PageReport& report)
{
    // The data-report and data-part attributes identify which report and part the note stands in
    // for.
    std::string out = "<div class=\"note not-counted\" data-report=\"" + Escape(report.report) +
                      "\" data-part=\"" + Escape(report.part) + "\">\n<p class=\"reason\">Not counted: " +
                      Escape(report.notCounted) + "</p>\n";
    if (!report.devicesLookedFor.empty()) {
        out += "<p>Devices looked for:</p>\n<ul class=\"devices\">\n";
        for (const std::string& device : report.devicesLookedFor) {
            out += "<li><code>" + Escape(device) + "</code></li>\n";
        }
        out += "</ul>\n";
    }
    return out + "</div>\n";
}

// ---- the top-down tree ----------------------------------------------------

struct TreeNode {
    // Points into report.figures, so a tree must not outlive the report it was built from.
    const PageFigure* figure = nullptr;
    // The mean over the periods; empty when MeanOf yields none.
    std::optional<double> value;
    std::vector<TreeNode> children;
};

// The lines of a top-down report as a tree: the data files' level 0 lines
// in percent are its first level, each deeper line under the last line
// one level above it. Lines in other units (instructions, cycles, IPC) are
// the report's head, not nodes.
std::vector<TreeNode> BuildTree(const PageReport& report)
{
    std::vector<TreeNode> roots;
    // These are pointers into the vectors of the tree being built, one for each depth from 0 up.
    std::vector<TreeNode*> open;  // the last node at each level
    for (const PageFigure& figure : report.figures) {
        // Keeps only "value" lines at level 0 or deeper, and at level 0 only those in "%"; level-0
        // lines in any other unit go to the head table in TreeView instead.
        if (figure.column != "value" || figure.level < 0 || (figure.level == 0 && figure.unit != "%")) {
            continue;
        }
        TreeNode node;
        node.figure = &figure;
        node.value = MeanOf(figure.values);
        // A line deeper than the one before it by more than one level
        // hangs under the deepest line open.
        const size_t depth = std::min(static_cast<size_t>(figure.level), open.size());
        std::vector<TreeNode>* siblings = depth == 0 ? &roots : &open[depth - 1]->children;
        // This push_back may reallocate `siblings` and leave open[depth] dangling; the resize
        // below drops that entry before anything reads it.
        siblings->push_back(std::move(node));
        // Forgets every open node at this depth or deeper, then records this node as the last one
        // at its depth.
        open.resize(depth);
        open.push_back(&siblings->back());
    }
    return roots;
}

// Matches flags by report name and row. Each match appends its kind to `kinds`, separated by
// spaces (two flags give "a b"), and adds one marker span, so a line can carry several marks.
std::string FlagMark(const PageFigures& figures, const PageReport& report, const PageFigure& figure,
                     std::string& kinds)
{
    std::string mark;
    for (const PageFlag& flag : figures.flags) {
        if (flag.report == report.report && flag.row == figure.row) {
            kinds += (kinds.empty() ? "" : " ") + flag.kind;
            mark += "<span class=\"mark\" title=\"" + Escape(flag.lastReason) + "\">&#9873; " + Escape(flag.kind) +
                    " in " + std::to_string(flag.periods.size()) + " period(s): " + Escape(flag.lastReason) +
                    "</span>";
        }
    }
    return mark;
}

// `parent` is null only for the first level, and `levelSum` is used only there; deeper calls pass
// 0 because their shares are taken of the parent instead.
std::string TreeNodes(const PageFigures& figures, const PageReport& report, const std::vector<TreeNode>& nodes,
                      const TreeNode* parent, double levelSum)
{
    std::string out = parent == nullptr ? "<ul class=\"tree top\">\n" : "<ul class=\"tree\">\n";
    for (const TreeNode& node : nodes) {
        std::string kinds;
        const std::string mark = FlagMark(figures, report, *node.figure, kinds);
        std::string share;
        if (node.value) {
            // The share of the parent line; for example, 10 under a parent of 40 is 10 / 40 * 100
            // = 25. A parent with no value, or with 0, gives no share.
            if (parent != nullptr && parent->value && *parent->value != 0) {
                share = PercentText(*node.value / *parent->value * 100) + " of " + parent->figure->row;
            } else if (parent == nullptr && levelSum > 0) {
                // At the top the share is of the clamped sum of the first level; for example, 30
                // of a sum of 120 gives 25.
                share = PercentText(*node.value / levelSum * 100) + " of the first level";
            }
        }
        // The node gets the class "flagged" and a data-flag attribute only when some flag matched;
        // data-level is the data file's level plus one.
        out += "<li class=\"node" + std::string(kinds.empty() ? "" : " flagged") + "\" data-level=\"" +
               std::to_string(node.figure->level + 1) + "\" data-row=\"" + Escape(node.figure->row) + "\"" +
               (kinds.empty() ? "" : " data-flag=\"" + Escape(kinds) + "\"") + "><span class=\"name\">" +
               Escape(node.figure->row) + "</span><span class=\"num\">" +
               (node.value ? Escape(PageNumber(*node.value) + " " + node.figure->unit) : "no value") +
               "</span>" + (share.empty() ? "" : "<span class=\"share\">" + Escape(share) + "</span>") + mark;
        if (!node.children.empty()) {
            // `&node` refers into the const `nodes` vector, which does not change during the
            // recursion, so the pointer stays valid.
            out += "\n" + TreeNodes(figures, report, node.children, &node, 0);
        }
        out += "</li>\n";
    }
    return out + "</ul>\n";
}

std::string StackedBar(const std::vector<TreeNode>& roots, double sum)
{
    // A zero or negative sum, for example when every first-level line lacks a value, draws no bar
    // at all.
    if (sum <= 0) {
        return "";
    }
    std::string out = "<div class=\"stack\" role=\"img\" aria-label=\"the first level's split\">";
    for (size_t i = 0; i < roots.size(); ++i) {
        const double value = roots[i].value.value_or(0);
        // Missing and non-positive values get no segment, but the colour still comes from the
        // index i, so each line keeps the colour of its position.
        if (value <= 0) {
            continue;
        }
        char width[32];
        // The width is the line's fraction of the sum; for example, 30 of 120 gives "25.000%". The
        // label, by contrast, shows the line's own value.
        std::snprintf(width, sizeof(width), "%.3f%%", value / sum * 100);
        const std::string text = roots[i].figure->row + " " + PercentText(value);
        out += "<span style=\"width:" + std::string(width) + ";background:" + ChartColour(i) + "\" title=\"" +
               Escape(text) + "\">" + Escape(text) + "</span>";
    }
    return out + "</div>\n";
}

// ---- the charts -------------------------------------------------------------

struct ChartPlan {
    std::string title;
    std::string unit;
    // One series per figure that falls on this chart.
    std::vector<ChartSeries> series;
};

std::vector<double> Plotted(const std::vector<std::optional<double>>& values)
{
    std::vector<double> out;
    for (const std::optional<double>& value : values) {
        // A missing value becomes NaN instead of being dropped, so every series keeps one entry
        // per period in step with the x labels.
        out.push_back(value ? *value : NAN);
    }
    return out;
}

// The charts of a report: a top-down report has its first level on one
// chart and each line of its head (instructions, cycles, IPC) on its own;
// any other report a chart per row, one line per die (its own ratio, where
// the printed cell is its part of the TOTAL) and one for the TOTAL. The
// raw counts beside the shares are not charted.
std::vector<ChartPlan> PlanCharts(const PageReport& report)
{
    std::vector<ChartPlan> plans;
    // Maps a title to its index in `plans`, so figures with the same title share one chart, and
    // charts come in the order their titles first appear.
    std::map<std::string, size_t> planOf;
    const bool tree = report.IsTree();
    for (const PageFigure& figure : report.figures) {
        // Raw counts and the tree's deeper levels are never charted.
        if (figure.column == "count" || (tree && figure.level > 0)) {
            continue;
        }
        std::string title = figure.row;
        std::string name = figure.column == "die" ? figure.label : figure.column == "total" ? "TOTAL" : figure.row;
        // All first-level tree lines in "%" share one title and so one chart. Within a row,
        // figures with and without hasOwnRatio get different titles and so land on different
        // charts.
        if (tree && figure.unit == "%") {
            title = "First level of the top-down tree";
        } else if (figure.hasOwnRatio) {
            title = figure.row + " (each die's own ratio)";
        }
        auto found = planOf.find(title);
        if (found == planOf.end()) {
            found = planOf.emplace(title, plans.size()).first;
            // The chart takes its unit from the first figure that opened it.
            plans.push_back(ChartPlan{title, figure.unit, {}});
        }
        ChartSeries series;
        series.name = name;
        series.values = Plotted(figure.hasOwnRatio ? figure.ownRatios : figure.values);
        plans[found->second].series.push_back(std::move(series));
    }
    return plans;
}

}  // namespace

std::string SummaryView(const PageFigures& figures)
{
    // A run with no completed period gets only a heading and a note.
    if (figures.periodNumbers.empty()) {
        return "<h2 id=\"figures\">Figures</h2>\n<p class=\"note\">No period was completed.</p>\n";
    }
    std::string out = "<h2 id=\"figures\">Figures over the periods</h2>\n<p>Each figure as the data files name it: "
                      "the mean, minimum and maximum of the values printed in the " +
                      std::to_string(figures.periodNumbers.size()) +
                      " periods (a period that printed no value for a figure is left out of it), and the last "
                      "period's value. The text's &ldquo;Total Average&rdquo; is not this mean: it is the reports "
                      "computed over running counts, each (previous + this period) / 2, so the last period weighs "
                      "one half.</p>\n";
    for (const PageReport& report : figures.reports) {
        out += ReportHeading(report, "h3");
        if (!report.notCounted.empty()) {
            out += NotCountedNote(report);
            // A report that gave a reason yet still has figures shows both the note and its table.
            if (report.figures.empty()) {
                continue;
            }
        }
        out += "<table class=\"summary\" data-report=\"" + Escape(report.report) +
               "\">\n<tr><th>Row</th><th>Column</th><th>Mean</th><th>Min</th><th>Max</th><th>Last</th><th>Unit</th>"
               "</tr>\n";
        for (const PageFigure& figure : report.figures) {
            // A last value that is not a number is shown by its printed text.
            const std::string last = figure.last.is_number() ? PageNumber(figure.last) : figure.lastText;
            out += "<tr class=\"summary\">" + Cell(figure.row) + Cell(ColumnLabel(figure)) +
                   Num(PageNumber(figure.mean)) + Num(PageNumber(figure.min)) + Num(PageNumber(figure.max)) +
                   Num(last) + Cell(UnitText(figure)) + "</tr>\n";
        }
        out += "</table>\n";
    }
    return out;
}

std::string TreeView(const PageFigures& figures)
{
    std::string out;
    for (const PageReport& report : figures.reports) {
        if (!report.IsTree()) {
            continue;
        }
        const std::vector<TreeNode> roots = BuildTree(report);
        double sum = 0;
        for (const TreeNode& root : roots) {
            // Missing and negative first-level values count as 0, so the sum matches what
            // StackedBar and the top-level shares can divide by.
            sum += std::max(root.value.value_or(0), 0.0);
        }
        out += "<section class=\"tree\" data-report=\"" + Escape(report.report) + "\">\n<h2 id=\"tree\">" +
               Escape(report.report) + ": the top-down tree</h2>\n<p>Each line's mean over the periods, and its "
               "share of the line above it; lines marked &#9873; are flagged (see below).</p>\n";
        std::string head;
        for (const PageFigure& figure : report.figures) {
            // This is the same filter that BuildTree rejects at level 0: the instructions, cycles
            // and IPC lines shown above the tree.
            if (figure.column == "value" && figure.level == 0 && figure.unit != "%") {
                const std::optional<double> mean = MeanOf(figure.values);
                head += "<tr>" + Cell(figure.row) + Num(mean ? PageNumber(*mean) : "") + Cell(figure.unit) + "</tr>\n";
            }
        }
        if (!head.empty()) {
            out += "<table class=\"head\">\n" + head + "</table>\n";
        }
        out += StackedBar(roots, sum) + TreeNodes(figures, report, roots, nullptr, sum) + "</section>\n";
    }
    return out;
}

std::string HeatMapView(const PageFigures& figures)
{
    std::string out;
    for (const PageReport& report : figures.reports) {
        if (!report.HasDies()) {
            continue;
        }
        // Keyed by die number, so the columns run in number order; emplace keeps the first label
        // seen for each die. `rows` holds each die row once, in order of first appearance.
        std::map<int, std::string> dies;  // by die number
        std::vector<std::string> rows;
        for (const PageFigure& figure : report.figures) {
            if (figure.column == "die") {
                dies.emplace(figure.die, figure.label);
                if (std::find(rows.begin(), rows.end(), figure.row) == rows.end()) {
                    rows.push_back(figure.row);
                }
            }
        }
        // The section heading is written only before the first report that has dies.
        if (out.empty()) {
            out = "<h2 id=\"dies\">Dies side by side</h2>\n<p>Each die's mean over the periods (a die's own ratio "
                  "where the text's die cells are its part of the TOTAL), coloured within its row: the darker, "
                  "the higher. The highest die of each row is named.</p>\n";
        }
        out += ReportHeading(report, "h3");
        out += "<table class=\"heatmap\" data-report=\"" + Escape(report.report) + "\">\n<tr><th>Row</th>";
        for (const auto& die : dies) {
            out += "<th>" + Escape(die.second) + "</th>";
        }
        out += "<th>TOTAL</th><th>Highest</th><th>Unit</th></tr>\n";
        for (const std::string& row : rows) {
            std::map<int, std::optional<double>> cells;
            std::optional<double> total;
            std::string unit;
            for (const PageFigure& figure : report.figures) {
                if (figure.row != row) {
                    continue;
                }
                if (figure.column == "die") {
                    // A die cell uses its own ratio where one exists. The row's unit is taken from
                    // the last die figure seen in that row.
                    cells[figure.die] = MeanOf(figure.hasOwnRatio ? figure.ownRatios : figure.values);
                    unit = figure.unit;
                } else if (figure.column == "total") {
                    total = MeanOf(figure.values);
                }
            }
            double low = INFINITY;
            double high = -INFINITY;
            int hottest = -1;
            // Iterates in die-number order and uses a strict `>`, so a tie for the highest goes to
            // the lowest die number; for example, values 2, 5, 5 name the first 5.
            for (const auto& [die, value] : cells) {
                if (value) {
                    low = std::min(low, *value);
                    if (*value > high) {
                        high = *value;
                        hottest = die;
                    }
                }
            }
            out += "<tr class=\"heat\" data-row=\"" + Escape(row) + "\">" + Cell(row);
            for (const auto& die : dies) {
                const auto cell = cells.find(die.first);
                if (cell == cells.end() || !cell->second) {
                    out += "<td class=\"num heat\"></td>";
                    continue;
                }
                // Darker as the value nears the row's highest; a row of
                // equal values is evenly pale.
                const double scale = high > low ? (*cell->second - low) / (high - low) : 0;
                char colour[64];
                std::snprintf(colour, sizeof(colour), "background:rgba(214,60,32,%.2f)", 0.08 + 0.62 * scale);
                out += "<td class=\"num heat\" style=\"" + std::string(colour) + "\">" +
                       Escape(PageNumber(*cell->second)) + "</td>";
            }
            out += Num(total ? PageNumber(*total) : "") +
                   "<td class=\"hottest\">" + (hottest >= 0 && high > low ? Escape(dies[hottest]) : "") + "</td>" +
                   Cell(unit) + "</tr>\n";
        }
        out += "</table>\n";
    }
    return out;
}

std::string ChartView(const PageFigures& figures)
{
    const size_t periods = figures.periodNumbers.size();
    if (periods == 0) {
        return "";
    }
    std::string out = "<h2 id=\"charts\">Over time</h2>\n";
    std::vector<std::string> labels;
    // A single period cannot draw a line, so it gets bars; only runs of two or more periods get x
    // labels.
    if (periods == 1) {
        out += "<p>One period (" + Escape(Seconds(figures.periodEnds[0])) +
               "): each figure's value, as bars.</p>\n";
    } else {
        out += "<p>Each period's value at its end, in seconds from the run's start.</p>\n";
        for (const double end : figures.periodEnds) {
            labels.push_back(Seconds(end));
        }
    }
    for (const PageReport& report : figures.reports) {
        const std::vector<ChartPlan> plans = PlanCharts(report);
        if (plans.empty()) {
            continue;
        }
        out += "<section class=\"report\" data-report=\"" + Escape(report.report) + "\">\n" +
               ReportHeading(report, "h3");
        for (const ChartPlan& plan : plans) {
            if (periods == 1) {
                BarChartData bars;
                bars.title = plan.title;
                bars.unit = plan.unit;
                ChartSeries only;
                // Turns the plan around: each series becomes a bar category, and its first value
                // becomes that bar, all in one series named after the period.
                only.name = "period " + std::to_string(figures.periodNumbers[0]);
                for (const ChartSeries& series : plan.series) {
                    bars.categories.push_back(series.name);
                    only.values.push_back(series.values.empty() ? NAN : series.values[0]);
                }
                bars.series.push_back(std::move(only));
                out += RenderBarChart(bars);
            } else {
                LineChartData chart;
                chart.title = plan.title;
                chart.unit = plan.unit;
                // The x labels are each period's end in seconds, one per period, lining up with
                // the values from Plotted.
                chart.xLabels = labels;
                chart.series = plan.series;
                out += RenderLineChart(chart);
            }
        }
        out += "</section>\n";
    }
    return out;
}

std::string FlagView(const PageFigures& figures)
{
    // With no flags the whole section, heading included, is left out.
    if (figures.flags.empty()) {
        return "";
    }
    std::string out = "<h2 id=\"flags\">Top-down lines flagged</h2>\n<p class=\"note\">The text report prints these "
                      "lines as computed; each is flagged here for the reason given.</p>\n<table class=\"flags\">\n"
                      "<tr><th>Report</th><th>Line</th><th>Flag</th><th>Periods</th><th>Reason (last period "
                      "flagged)</th></tr>\n";
    for (const PageFlag& flag : figures.flags) {
        std::string periods;
        for (const int number : flag.periods) {
            // Period numbers are joined with ", ", in the order the flag lists them.
            periods += (periods.empty() ? "" : ", ") + std::to_string(number);
        }
        out += "<tr class=\"flag\" data-row=\"" + Escape(flag.row) + "\" data-flag=\"" + Escape(flag.kind) + "\">" +
               Cell(flag.report) + Cell(flag.row) + Cell(flag.kind) + Cell(periods) + Cell(flag.lastReason) +
               "</tr>\n";
    }
    return out + "</table>\n";
}
