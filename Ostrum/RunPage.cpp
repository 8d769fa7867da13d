/*
 * Gathers a run's periods into charts, line flags and event shares, then renders them with the set
 * summary as one HTML page. AddPeriod must be called once per period, in order: its call count is
 * each value's x position, and it pads series with NaN so a series first seen late still lines up.
 * Charts live in a vector in first-seen order, with a map from (report, title) to index, and
 * Render walks that vector. Flags and event shares are kept the same way, a vector plus a map from
 * a newline-joined key to the index.
 */
#include "RunPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "HtmlText.h"
#include "MachineContext.h"
#include "SvgChart.h"
#include "Version.h"

namespace {

std::string Percent(double share)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f %%", share * 100);
    return text;
}

// Both cells are escaped here, so callers pass raw text.
std::string Row(const std::string& name, const std::string& value)
{
    return "<tr><th>" + HtmlEscape(name) + "</th><td>" + HtmlEscape(value) + "</td></tr>\n";
}

// The separator goes only between items; an empty list gives an empty string.
std::string Join(const std::vector<std::string>& items, const std::string& separator)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        text += (i == 0 ? "" : separator) + items[i];
    }
    return text;
}

// Names a chart line: TOTAL for the total, CPU<processor> Die<local> for a die, and the row itself
// otherwise. Die 5 with 4 dies per processor is CPU1 Die1. With diesPerProcessor 0 or less, the
// processor is 0 and the local number is the global die.
std::string SeriesName(const RunFacts& facts, const ReportFigure& figure)
{
    if (figure.column == FigureColumn::Total) {
        return "TOTAL";
    }
    if (figure.column == FigureColumn::Die) {
        const int perProcessor = facts.diesPerProcessor;
        const int processor = perProcessor > 0 ? figure.die / perProcessor : 0;
        const int local = perProcessor > 0 ? figure.die % perProcessor : figure.die;
        return "CPU" + std::to_string(processor) + " Die" + std::to_string(local);
    }
    return figure.row;
}

// A figure's column as the summary table names it.
std::string ColumnLabel(const RunFacts& facts, const ReportFigure& figure)
{
    // A Value column gets an empty label; die and total columns reuse the chart line names.
    switch (figure.column) {
    case FigureColumn::Die:
    case FigureColumn::Total:
        return SeriesName(facts, figure);
    case FigureColumn::Count:
        return "count";
    case FigureColumn::Value:
        break;
    }
    return "";
}

// The title of the chart of a row's die cells as the text prints them, after
// the chart of each die's own ratio.
std::string ShareChartTitle(const std::string& row)
{
    return row + ": each die's part of the TOTAL (the text report's die cells)";
}

// A unit with what it counts: the reports' megabyte is 2^20 bytes.
std::string UnitText(const std::string& unit)
{
    // A unit for which UnitBytes returns 0 is shown as it stands; otherwise its byte size is
    // appended.
    const uint64_t bytes = UnitBytes(unit);
    return bytes == 0 ? unit : unit + " (1 MB = " + std::to_string(bytes) + " bytes)";
}

std::string Number(const FigureValue& value)
{
    // Prints the figure's own text rather than reformatting its number; an unknown value gives a
    // blank cell.
    if (!value.known) {
        return "";
    }
    return value.numberText;
}

std::string Mean(double mean)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%.2f", mean);
    return text;
}

}  // namespace

// Returns the chart for (report, title), creating it on first sight. A later call's unit is
// ignored, so the first figure's unit stays. The index is taken before the push, so it equals the
// new chart's position. The returned reference may be invalidated when a later call adds a chart.
RunPage::Chart& RunPage::ChartOf(const std::string& report, const std::string& title, const std::string& unit)
{
    const auto key = std::make_pair(report, title);
    auto found = m_chartOf.find(key);
    if (found == m_chartOf.end()) {
        Chart chart;
        chart.report = report;
        chart.row = title;
        chart.unit = unit;
        found = m_chartOf.emplace(key, m_charts.size()).first;
        m_charts.push_back(std::move(chart));
    }
    return m_charts[found->second];
}

void RunPage::AddPeriod(const RunFacts& facts, const PeriodRecord& period)
{
    // The period's x position is this call's count, not period.index.
    const size_t index = static_cast<size_t>(m_periods);
    ++m_periods;
    // Multiplexed periods are kept for the note above the charts, which gives their count and
    // lowest share.
    if (period.multiplexed) {
        m_multiplexed.emplace_back(period.index, period.lowestShare);
    }
    for (const ReportRecord& report : period.reports) {
        for (const ReportFigure& figure : report.figures) {
            // The raw count beside a share is a different scale; the share
            // is what is charted.
            if (figure.column == FigureColumn::Count) {
                continue;
            }
            const std::string series = SeriesName(facts, figure);
            // The first value of a series records its place in the legend order. The resize pads
            // with NaN up to this period, so a series first seen at index 3 holds NaN, NaN, NaN,
            // value. An unknown value is also stored as NaN.
            auto plot = [&](Chart& chart, const FigureValue& value) {
                std::vector<double>& values = chart.values[series];
                if (values.empty()) {
                    chart.seriesOrder.push_back(series);
                }
                values.resize(index, NAN);
                values.push_back(value.known ? value.number : NAN);
            };
            // A die's part of the TOTAL ratio: the row's chart shows the
            // die's own ratio, the chart after it the part.
            const bool share = figure.column == FigureColumn::Die && !figure.dieRatio.empty();
            Chart& chart = ChartOf(report.report, figure.row, figure.unit);
            plot(chart, ValueOf(share ? OwnRatioOf(figure) : figure));
            // Looked up before this figure can create the share chart. A TOTAL figure therefore
            // joins a row's share chart only once some die share has already created it.
            const auto shares = m_chartOf.find(std::make_pair(report.report, ShareChartTitle(figure.row)));
            if (share) {
                plot(ChartOf(report.report, ShareChartTitle(figure.row), figure.unit), ValueOf(figure));
            } else if (figure.column == FigureColumn::Total && shares != m_chartOf.end()) {
                plot(m_charts[shares->second], ValueOf(figure));
            }
            // Flags are merged per report, row and kind. Each raise appends the period's index and
            // replaces the reason with the latest one.
            for (const FigureFlag& flag : figure.flags) {
                const std::string key = report.report + "\n" + figure.row + "\n" + flag.kind;
                auto at = m_flagOf.find(key);
                if (at == m_flagOf.end()) {
                    at = m_flagOf.emplace(key, m_flags.size()).first;
                    m_flags.push_back(LineFlag{report.report, figure.row, flag.kind, {}, ""});
                }
                m_flags[at->second].periods.push_back(period.index);
                m_flags[at->second].lastReason = flag.reason;
            }
        }
        for (const EventRecord& event : report.events) {
            // Events are merged by part, name, type and config, though the stored report is
            // report.report. Enabled and running times are summed over the run.
            const std::string key = report.part + "\n" + event.name + "\n" + std::to_string(event.type) + "\n" +
                                    std::to_string(event.config);
            auto found = m_eventOf.find(key);
            if (found == m_eventOf.end()) {
                EventShare share;
                share.report = report.report;
                share.name = event.name;
                share.type = event.type;
                share.config = event.config;
                share.device = event.device;
                found = m_eventOf.emplace(key, m_events.size()).first;
                m_events.push_back(share);
            }
            EventShare& share = m_events[found->second];
            share.enabled += event.total.timeEnabled;
            share.running += event.total.timeRunning;
            for (const CounterTriple& times : event.cpuTimes) {
                // A CPU whose counter was never enabled is skipped. lowest is the least
                // running/enabled over all CPUs and periods, and measured stays false if no CPU
                // was ever enabled.
                if (times.timeEnabled == 0) {
                    continue;
                }
                const double ratio = static_cast<double>(times.timeRunning) / static_cast<double>(times.timeEnabled);
                if (!share.measured || ratio < share.lowest) {
                    share.lowest = ratio;
                }
                share.measured = true;
            }
        }
    }
}

std::string RunPage::Render(const RunFacts& facts, bool complete) const
{
    std::string body =
        "<h1>Ostrum run of " + HtmlEscape(facts.started) + " on " + HtmlEscape(facts.processorModel) + "</h1>\n";
    // Set through SetBiosChangesPending; the line appears under the title only when it is set.
    if (m_biosChangesPending) {
        body += "<p class=\"note bios-pending\">" + HtmlEscape(kBiosChangesPendingLine) + "</p>\n";
    }

    body += "<table class=\"facts\">\n";
    body += Row("Tool", std::string("ostrum ") + kOstrumVersion);
    body += Row("Processor model", facts.processorModel);
    body += Row("Processors, dies, CPUs", std::to_string(facts.processors) + " processors, " +
                                              std::to_string(facts.dies) + " dies, " + std::to_string(facts.cpus) +
                                              " CPUs (" + std::to_string(facts.cpusPerDie) + " per die)");
    body += Row("CPUs measured", facts.cpusMeasured);
    // With pid -1 the process or thread row is left out.
    if (facts.pid != -1) {
        body += Row(facts.measuresThread ? "Thread" : "Process",
                    std::to_string(facts.pid) + ": " + facts.processCommand);
    }
    body += Row("Reports", Join(facts.modes, ", "));
    // m_periods is how many periods were added, and facts.periods how many were asked for. When
    // complete is false, the not-finished remark is added.
    body += Row("Periods", std::to_string(m_periods) + " of " + std::to_string(facts.periods) + ", " +
                               std::to_string(facts.interval) + " s each" +
                               (complete ? "" : " (the run has not finished, or was stopped)"));
    if (!facts.uncoreDevices.empty()) {
        body += Row("Uncore devices", Join(facts.uncoreDevices, ", "));
    }
    body += Row("Results directory", facts.resultsDir);
    body += "</table>\n";

    if (!m_multiplexed.empty()) {
        // Starts at 1, the highest share, so the result is the minimum over the multiplexed
        // periods.
        double lowest = 1;
        for (const auto& period : m_multiplexed) {
            lowest = std::min(lowest, period.second);
        }
        body += "<p class=\"note\">Counters were multiplexed in " + std::to_string(m_multiplexed.size()) + " of " +
                std::to_string(m_periods) + " periods (lowest running share " + HtmlEscape(Percent(lowest)) +
                "): the figures of those periods are scaled estimates.</p>\n";
    }

    std::vector<std::string> labels;
    // X labels run from 0 to m_periods - 1 in the order periods were added, independent of
    // period.index.
    for (int i = 0; i < m_periods; ++i) {
        labels.push_back(std::to_string(i));
    }
    std::string open;
    for (const Chart& chart : m_charts) {
        // A section opens at each change of report between consecutive charts. It closes before
        // the next section opens and after the last chart.
        if (chart.report != open) {
            if (!open.empty()) {
                body += "</section>\n";
            }
            open = chart.report;
            body += "<section class=\"report\" data-report=\"" + HtmlEscape(open) + "\">\n<h2>" + HtmlEscape(open) +
                    "</h2>\n";
        }
        LineChartSpec lineChart;
        lineChart.title = chart.row;
        lineChart.unit = UnitText(chart.unit);
        lineChart.xLabels = labels;
        for (const std::string& name : chart.seriesOrder) {
            ChartSeries series;
            series.name = name;
            series.values = chart.values.at(name);
            // Pads each series with NaN to the full period count, so a series that stopped early
            // ends in gaps.
            series.values.resize(labels.size(), NAN);
            lineChart.series.push_back(std::move(series));
        }
        body += RenderLineChart(lineChart);
    }
    if (!open.empty()) {
        body += "</section>\n";
    }

    if (!m_flags.empty()) {
        body += "<h2>Top-down lines flagged</h2>\n<p class=\"note\">The text report prints these lines as computed; "
                "each is flagged here for the reason given.</p>\n<table class=\"flags\">\n"
                "<tr><th>Report</th><th>Line</th><th>Flag</th><th>Periods</th><th>Reason (last period flagged)</th></tr>\n";
        for (const LineFlag& flag : m_flags) {
            std::vector<std::string> periods;
            // Lists the period.index values in the order the flag was raised, not the x positions
            // of the charts.
            for (const int number : flag.periods) {
                periods.push_back(std::to_string(number));
            }
            body += "<tr class=\"flag\" data-row=\"" + HtmlEscape(flag.row) + "\" data-flag=\"" +
                    HtmlEscape(flag.kind) + "\"><td>" + HtmlEscape(flag.report) + "</td><td>" + HtmlEscape(flag.row) +
                    "</td><td>" + HtmlEscape(flag.kind) + "</td><td>" + HtmlEscape(Join(periods, ", ")) + "</td><td>" +
                    HtmlEscape(flag.lastReason) + "</td></tr>\n";
        }
        body += "</table>\n";
    }

    if (m_summary.Periods() > 0) {
        body += "<h2>Over the periods: mean, minimum, maximum</h2>\n<p>Of the values printed in the " +
                std::to_string(m_summary.Periods()) +
                " periods (a period that printed no value for a figure is left out of it). The text's "
                "&ldquo;Total Average&rdquo; is not this mean: it is the reports computed over running counts, "
                "each (previous + this period) / 2, so the last period weighs one half.</p>\n"
                "<table class=\"summary\">\n<tr><th>Report</th><th>Row</th><th>Column</th><th>Mean</th><th>Min</th>"
                "<th>Max</th><th>Unit</th></tr>\n";
        for (const ReportSummary& report : m_summary.Reports()) {
            for (const FigureSummary& entry : report.figures) {
                // A figure with no valued period gets a blank mean cell, and Mean is not called
                // for it.
                const bool valued = entry.valued > 0;
                body += "<tr class=\"summary\"><td>" + HtmlEscape(report.report) + "</td><td>" +
                        HtmlEscape(entry.figure.row) + "</td><td>" + HtmlEscape(ColumnLabel(facts, entry.figure)) +
                        "</td><td class=\"num\">" + (valued ? HtmlEscape(Mean(entry.Mean())) : "") +
                        "</td><td class=\"num\">" + HtmlEscape(Number(entry.min)) + "</td><td class=\"num\">" +
                        HtmlEscape(Number(entry.max)) + "</td><td>" + HtmlEscape(UnitText(entry.figure.unit)) +
                        "</td></tr>\n";
            }
        }
        body += "</table>\n";
    }

    body += "<h2>Events and their running shares</h2>\n<table class=\"events\">\n"
            "<tr><th>Report</th><th>Event</th><th>PMU type</th><th>Code</th><th>Device</th>"
            "<th>Lowest running share</th><th>Running share over the run</th></tr>\n";
    for (const EventShare& share : m_events) {
        char code[16];
        // Prints config as hex with at least four digits, so 0x3c becomes 0x003c.
        std::snprintf(code, sizeof(code), "0x%04x", static_cast<unsigned>(share.config));
        const std::string lowest = share.measured ? Percent(share.lowest) : "not counted";
        // The run's share is summed running over summed enabled: 600 of 1000 plus 1000 of 1000
        // gives 1600 / 2000 = 80.00 %. Zero enabled reads as not counted.
        const std::string overall =
            share.enabled == 0 ? "not counted"
                               : Percent(static_cast<double>(share.running) / static_cast<double>(share.enabled));
        body += "<tr><td>" + HtmlEscape(share.report) + "</td><td>" + HtmlEscape(share.name) +
                "</td><td class=\"num\">" + std::to_string(share.type) + "</td><td>" + code + "</td><td>" +
                HtmlEscape(share.device) + "</td><td class=\"num\">" + HtmlEscape(lowest) +
                "</td><td class=\"num\">" + HtmlEscape(overall) + "</td></tr>\n";
    }
    body += "</table>\n";

    return HtmlPage("Ostrum run of " + facts.started, body);
}
