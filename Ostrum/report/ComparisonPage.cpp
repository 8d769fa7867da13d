#include "ComparisonPage.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "HtmlText.h"
#include "MachineContext.h"

namespace {

using Json = nlohmann::ordered_json;

// The colours of a change: blue up, orange down, stronger when large; grey
// when inside the spread over the periods (the noise).
const std::string kCompareStyle =
    std::string("<style>.wide{overflow-x:auto}") + kChangeStyle + ".spread{color:#666;font-size:.85em}</style>\n";

std::string Number(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f", value);
    return text;
}

std::string Signed(double value)
{
    return (value > 0 ? "+" : "") + Number(value);
}

std::string RunHeader(size_t index)
{
    return "run " + std::to_string(index + 1);
}

std::string ChangeTable(const char* id, const std::vector<FieldChange>& changes, size_t runs)
{
    std::vector<std::string> headers;
    for (size_t i = 0; i < runs; ++i) {
        headers.push_back(RunHeader(i));
    }
    return FieldChangeTableHtml(id, changes, headers);
}

std::string RunsTable(const RunComparison& comparison)
{
    std::string html = "<table id=\"runs\"><tr><th>run</th><th>directory</th><th>started</th><th>options</th>"
                       "<th>periods</th><th>complete</th></tr>\n";
    for (size_t i = 0; i < comparison.runs.size(); ++i) {
        const RunDocument& run = comparison.runs[i];
        const Json& doc = run.document;
        const std::string started = doc.contains("started") && doc["started"].is_string()
                                        ? doc["started"].get<std::string>() : std::string();
        const bool complete = doc.contains("complete") && doc["complete"].is_boolean() && doc["complete"].get<bool>();
        const std::string periods = doc.contains("periods_done") && doc["periods_done"].is_number()
                                        ? doc["periods_done"].dump() : std::string("?");
        html += "<tr><th>" + RunHeader(i) + (i == 0 ? " (base)" : "") + "</th><td>" + HtmlEscape(run.directory) +
                "</td><td>" + HtmlEscape(started) + "</td><td>" + HtmlEscape(RunOptionsLine(run)) + "</td><td class=\"num\">" +
                periods + "</td><td>" + (complete ? "yes" : "no: stopped before its average") + "</td></tr>\n";
    }
    html += "</table>\n";
    for (size_t i = 0; i < comparison.runs.size(); ++i) {
        const RunDocument& run = comparison.runs[i];
        if (run.context && PendingBiosChanges(*run.context)) {
            html += "<p class=\"note\">" + RunHeader(i) + ": " + HtmlEscape(kBiosChangesPendingLine) + "</p>\n";
        }
    }
    return html;
}

std::string WhatChanged(const RunComparison& comparison)
{
    const size_t runs = comparison.runs.size();
    std::string html = "<h2>What changed</h2>\n";
    if (comparison.contextChanges.empty() && comparison.optionChanges.empty()) {
        html += "<p id=\"nothing-changed\">Nothing recorded of the machine's context or of the options differs "
                "between the runs.</p>\n";
    }
    if (!comparison.contextChanges.empty()) {
        html += "<h3>The machine's context</h3>\n" + ChangeTable("context-changes", comparison.contextChanges, runs);
    }
    if (!comparison.optionChanges.empty()) {
        html += "<h3>The options and the machine</h3>\n" + ChangeTable("option-changes", comparison.optionChanges, runs);
    }
    return html;
}

std::string NotCompared(const RunComparison& comparison)
{
    if (comparison.contextMissing.empty() && comparison.notShared.empty()) {
        return std::string();
    }
    std::string html = "<h2>Not compared</h2>\n<ul id=\"not-compared\">\n";
    for (const auto& [index, reason] : comparison.contextMissing) {
        html += "<li>" + RunHeader(index) + " " + HtmlEscape(reason) + ": its context is not compared</li>\n";
    }
    // Figures only some runs hold, by report: a report of a mode one run did
    // not measure is named once.
    std::vector<std::pair<std::string, std::vector<const FigureComparison*>>> byReport;
    for (const FigureComparison& figure : comparison.notShared) {
        const std::string name = figure.key.report + " (" + figure.key.part + ")";
        if (byReport.empty() || byReport.back().first != name) {
            byReport.emplace_back(name, std::vector<const FigureComparison*>());
        }
        byReport.back().second.push_back(&figure);
    }
    for (const auto& [name, figures] : byReport) {
        std::map<std::string, size_t> byRuns;
        for (const FigureComparison* figure : figures) {
            std::string in;
            for (size_t i = 0; i < figure->runs.size(); ++i) {
                if (figure->runs[i].present) {
                    in += (in.empty() ? "" : ", ") + std::to_string(i + 1);
                }
            }
            ++byRuns[in];
        }
        for (const auto& [in, count] : byRuns) {
            html += "<li>" + HtmlEscape(name) + ": " + std::to_string(count) + " figure" + (count == 1 ? "" : "s") +
                    " only in run" + (in.find(',') == std::string::npos ? " " : "s ") + in + "</li>\n";
        }
    }
    return html + "</ul>\n";
}

std::string Spread(const FigureInRun& run)
{
    if (!run.min || !run.max) {
        return std::string();
    }
    return "<br><span class=\"spread\">" + Number(*run.min) + " – " + Number(*run.max) + " over " +
           std::to_string(run.periodsWithValue) + " period" + (run.periodsWithValue == 1 ? "" : "s") + "</span>";
}

std::string FigureCells(const FigureComparison& figure)
{
    std::string html;
    for (size_t i = 0; i < figure.runs.size(); ++i) {
        const FigureInRun& run = figure.runs[i];
        const std::string shown = run.value ? Number(*run.value) : HtmlEscape(run.text.empty() ? "-" : run.text);
        if (i == 0) {
            html += "<td class=\"num\">" + shown + Spread(run) + "</td>";
            continue;
        }
        const std::string kind = ChangeClass(run);
        std::string change;
        if (run.change) {
            change = Signed(*run.change);
            if (run.changePercent) {
                change += " (" + Signed(*run.changePercent) + " %)";
            }
            if (kind == "noise") {
                change += ", within the spread";
            }
        }
        html += "<td class=\"num " + kind + "\">" + shown + (change.empty() ? "" : "<br>" + change) + Spread(run) +
                "</td>";
    }
    return html;
}

std::string Figures(const RunComparison& comparison)
{
    std::string html = "<h2>Figures</h2>\n<p class=\"legend\">Each run's value is its average (the mean of its "
                       "periods when it stopped before the average), with its change from run 1 and its range "
                       "over the periods. <b class=\"up-large\">blue</b> rose, <b class=\"down-large\">orange</b> fell, stronger at " +
                       Number(kLargeChangePercent) + " % or more; grey: the ranges over the periods overlap, "
                       "so the change is inside the noise.</p>\n";
    std::string current;
    bool open = false;
    for (const FigureComparison& figure : comparison.figures) {
        std::string title = figure.key.report + " (" + figure.key.part + ")";
        if (figure.key.instance > 0) {
            title += " #" + std::to_string(figure.key.instance + 1);
        }
        if (title != current) {
            if (open) {
                html += "</table></div>\n";
            }
            current = title;
            open = true;
            html += "<h3>" + HtmlEscape(title) + "</h3>\n<div class=\"wide\"><table class=\"figures\"><tr><th>row</th>"
                    "<th>column</th><th>unit</th>";
            for (size_t i = 0; i < comparison.runs.size(); ++i) {
                html += "<th>" + RunHeader(i) + "</th>";
            }
            html += "</tr>\n";
        }
        const std::string column = figure.key.die >= 0 ? figure.key.label : figure.key.column;
        html += "<tr><th>" + HtmlEscape(figure.key.row) + "</th><td>" + HtmlEscape(column) + "</td><td>" +
                HtmlEscape(figure.unit) + "</td>" + FigureCells(figure) + "</tr>\n";
    }
    if (open) {
        html += "</table></div>\n";
    }
    if (comparison.figures.empty()) {
        html += "<p>The runs share no figure.</p>\n";
    }
    return html;
}

}  // namespace

std::string ComparisonPageText(const RunComparison& comparison)
{
    std::string body = kCompareStyle;
    body += "<h1>Ostrum: " + std::to_string(comparison.runs.size()) + " runs compared</h1>\n";
    body += RunsTable(comparison);
    body += WhatChanged(comparison);
    body += NotCompared(comparison);
    body += Figures(comparison);
    return HtmlPage("Ostrum runs compared", body);
}
