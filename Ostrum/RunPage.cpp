#include "RunPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "HtmlText.h"
#include "SvgChart.h"
#include "Version.h"

namespace {

std::string Percent(double share)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f %%", share * 100);
    return text;
}

std::string Row(const std::string& name, const std::string& value)
{
    return "<tr><th>" + HtmlEscape(name) + "</th><td>" + HtmlEscape(value) + "</td></tr>\n";
}

std::string Join(const std::vector<std::string>& items, const std::string& separator)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        text += (i == 0 ? "" : separator) + items[i];
    }
    return text;
}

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

}  // namespace

void RunPage::AddPeriod(const RunFacts& facts, const PeriodRecord& period)
{
    const size_t index = static_cast<size_t>(m_periods);
    ++m_periods;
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
            const auto key = std::make_pair(report.report, figure.row);
            auto found = m_chartOf.find(key);
            if (found == m_chartOf.end()) {
                Chart chart;
                chart.report = report.report;
                chart.row = figure.row;
                chart.unit = figure.unit;
                found = m_chartOf.emplace(key, m_charts.size()).first;
                m_charts.push_back(std::move(chart));
            }
            Chart& chart = m_charts[found->second];
            const std::string series = SeriesName(facts, figure);
            std::vector<double>& values = chart.values[series];
            if (values.empty()) {
                chart.seriesOrder.push_back(series);
            }
            const FigureValue value = ValueOf(figure);
            values.resize(index, NAN);
            values.push_back(value.known ? value.number : NAN);
        }
        for (const EventRecord& event : report.events) {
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

    body += "<table class=\"facts\">\n";
    body += Row("Tool", std::string("ostrum ") + kOstrumVersion);
    body += Row("Processor model", facts.processorModel);
    body += Row("Processors, dies, CPUs", std::to_string(facts.processors) + " processors, " +
                                              std::to_string(facts.dies) + " dies, " + std::to_string(facts.cpus) +
                                              " CPUs (" + std::to_string(facts.cpusPerDie) + " per die)");
    body += Row("CPUs measured", facts.cpusMeasured);
    if (facts.pid != -1) {
        body += Row(facts.measuresThread ? "Thread" : "Process",
                    std::to_string(facts.pid) + ": " + facts.processCommand);
    }
    body += Row("Reports", Join(facts.modes, ", "));
    body += Row("Periods", std::to_string(m_periods) + " of " + std::to_string(facts.periods) + ", " +
                               std::to_string(facts.interval) + " s each" +
                               (complete ? "" : " (the run has not finished, or was stopped)"));
    if (!facts.uncoreDevices.empty()) {
        body += Row("Uncore devices", Join(facts.uncoreDevices, ", "));
    }
    body += Row("Results directory", facts.resultsDir);
    body += "</table>\n";

    if (!m_multiplexed.empty()) {
        double lowest = 1;
        for (const auto& period : m_multiplexed) {
            lowest = std::min(lowest, period.second);
        }
        body += "<p class=\"note\">Counters were multiplexed in " + std::to_string(m_multiplexed.size()) + " of " +
                std::to_string(m_periods) + " periods (lowest running share " + HtmlEscape(Percent(lowest)) +
                "): the figures of those periods are scaled estimates.</p>\n";
    }

    std::vector<std::string> labels;
    for (int i = 0; i < m_periods; ++i) {
        labels.push_back(std::to_string(i));
    }
    std::string open;
    for (const Chart& chart : m_charts) {
        if (chart.report != open) {
            if (!open.empty()) {
                body += "</section>\n";
            }
            open = chart.report;
            body += "<section class=\"report\" data-report=\"" + HtmlEscape(open) + "\">\n<h2>" + HtmlEscape(open) +
                    "</h2>\n";
        }
        LineChartSpec spec;
        spec.title = chart.row;
        spec.unit = chart.unit;
        spec.xLabels = labels;
        for (const std::string& name : chart.seriesOrder) {
            ChartSeries series;
            series.name = name;
            series.values = chart.values.at(name);
            series.values.resize(labels.size(), NAN);
            spec.series.push_back(std::move(series));
        }
        body += RenderLineChart(spec);
    }
    if (!open.empty()) {
        body += "</section>\n";
    }

    body += "<h2>Events and their running shares</h2>\n<table class=\"events\">\n"
            "<tr><th>Report</th><th>Event</th><th>PMU type</th><th>Code</th><th>Device</th>"
            "<th>Lowest running share</th><th>Running share over the run</th></tr>\n";
    for (const EventShare& share : m_events) {
        char code[16];
        std::snprintf(code, sizeof(code), "0x%04x", static_cast<unsigned>(share.config));
        const std::string lowest = share.measured ? Percent(share.lowest) : "not counted";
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
