/*
 * Builds the HTML page comparing runs: a heading with the count of runs and groups, then the runs
 * table, what changed between runs, what could not be compared, and a table of figures per report.
 * Each section is a function returning its HTML, and ComparisonPageText joins them in that order
 * inside HtmlPage. Text that comes from the runs (directories, options, reasons, rows, units)
 * passes through HtmlEscape, and numbers print with two decimals. Group 0 is the base: its cells
 * show values only, while each later group's cell also shows its change and reading, coloured by
 * CSS classes.
 */
#include "ComparisonPage.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "GroupReadings.h"
#include "HtmlText.h"
#include "MachineContext.h"

namespace {

using Json = nlohmann::ordered_json;

// The colours of a reading: blue up, orange down, stronger when large; grey
// inside the noise, muted when not judged.
const std::string kCompareStyle = std::string("<style>.wide{overflow-x:auto}") + kChangeStyle +
                                  ".spread{color:#666;font-size:.85em}.reading{font-weight:bold}</style>\n";

// Two decimals, e.g. 0.5 shows as 0.50; snprintf never writes past the 64-byte buffer.
std::string Number(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f", value);
    return text;
}

// Runs are numbered from 1 on the page while indices start at 0: index 3 heads as run 4.
std::string RunHeader(size_t index)
{
    return "run " + std::to_string(index + 1);
}

// A group as its column is headed: its run alone, or "group 2: runs 4, 5, 6".
std::string GroupHeader(const RunComparison& comparison, size_t group)
{
    // A group of one run takes that run's header, e.g. a base group holding index 0 heads as "run
    // 1 (base)".
    const std::vector<size_t>& runs = comparison.groups[group];
    std::string header;
    if (runs.size() == 1) {
        header = RunHeader(runs[0]);
    } else {
        header = "group " + std::to_string(group + 1) + ": runs ";
        for (size_t i = 0; i < runs.size(); ++i) {
            header += (i == 0 ? "" : ", ") + std::to_string(runs[i] + 1);
        }
    }
    return header + (group == 0 ? " (base)" : "");
}

// The headers name every run, so a change table has one column per run whatever the grouping.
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
    std::string html = "<table id=\"runs\"><tr><th>run</th><th>group</th><th>directory</th><th>started</th>"
                       "<th>options</th><th>periods</th><th>complete</th></tr>\n";
    for (size_t i = 0; i < comparison.runs.size(); ++i) {
        const RunDocument& run = comparison.runs[i];
        const Json& doc = run.document;
        // A field missing or of the wrong type shows as an empty start, "no" for complete, or "?"
        // for periods, so a damaged run document still gets its row.
        const std::string started = doc.contains("started") && doc["started"].is_string()
                                        ? doc["started"].get<std::string>() : std::string();
        const bool complete = doc.contains("complete") && doc["complete"].is_boolean() && doc["complete"].get<bool>();
        // periods_done goes through dump(), so the number prints as the JSON holds it.
        const std::string periods = doc.contains("periods_done") && doc["periods_done"].is_number()
                                        ? doc["periods_done"].dump() : std::string("?");
        const size_t group = comparison.groupOf[i];
        // Group numbers are shown from 1, as run numbers are.
        html += "<tr><th>" + RunHeader(i) + "</th><td class=\"num\">" + std::to_string(group + 1) +
                (group == 0 ? " (base)" : "") + "</td><td>" + HtmlEscape(run.directory) +
                "</td><td>" + HtmlEscape(started) + "</td><td>" + HtmlEscape(RunOptionsLine(run)) + "</td><td class=\"num\">" +
                periods + "</td><td>" + (complete ? "yes" : "no: stopped before its average") + "</td></tr>\n";
    }
    html += "</table>\n";
    // The pending BIOS note follows the table, once for each run whose recorded context has such
    // changes; a run with no context gets none.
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
    // With both lists empty only this sentence is written; otherwise each non-empty list gets its
    // own heading and table.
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
    // An empty string drops the whole section, heading included, when nothing was left out.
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
    // Figures join the last entry only while report and part stay the same, so a report's figures
    // are grouped only when they sit next to each other in notShared; a report seen again later
    // starts a second entry.
    for (const FigureComparison& figure : comparison.notShared) {
        const std::string name = figure.key.report + " (" + figure.key.part + ")";
        if (byReport.empty() || byReport.back().first != name) {
            byReport.emplace_back(name, std::vector<const FigureComparison*>());
        }
        byReport.back().second.push_back(&figure);
    }
    for (const auto& [name, figures] : byReport) {
        // Within a report, figures are counted by the list of runs holding them, written as "1,
        // 3"; std::map orders these lists as strings.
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
            // A comma in the list means several runs and picks "runs", e.g. 4 figures held by runs
            // 1 and 3 read "4 figures only in runs 1, 3".
            html += "<li>" + HtmlEscape(name) + ": " + std::to_string(count) + " figure" + (count == 1 ? "" : "s") +
                    " only in run" + (in.find(',') == std::string::npos ? " " : "s ") + in + "</li>\n";
        }
    }
    return html + "</ul>\n";
}

// What a group's runs hold besides their values, shown as context: each
// run's value, and their range over the periods.
std::string GroupContext(const RunComparison& comparison, const FigureComparison& figure, size_t group)
{
    const std::vector<size_t>& runs = comparison.groups[group];
    std::string html;
    // Each run's value is listed only for a group of several runs; a single run's value is already
    // the cell.
    if (runs.size() > 1) {
        std::string values;
        for (const size_t i : runs) {
            const FigureInRun& run = figure.runs[i];
            values += (values.empty() ? "" : ", ") +
                      (run.value ? Number(*run.value) : HtmlEscape(run.text.empty() ? "-" : run.text));
        }
        html += "<br><span class=\"spread\">runs: " + values + "</span>";
    }
    std::optional<double> low;
    std::optional<double> high;
    int periods = 0;
    for (const size_t i : runs) {
        const FigureInRun& run = figure.runs[i];
        // A run counts toward the range only with both min and max, and its periods are added,
        // e.g. runs spanning 1.0 to 2.0 over 5 periods and 1.5 to 3.0 over 4 give "1.00 – 3.00
        // over 9 periods".
        if (run.min && run.max) {
            low = low ? std::min(*low, *run.min) : *run.min;
            high = high ? std::max(*high, *run.max) : *run.max;
            periods += run.periodsWithValue;
        }
    }
    if (low && high) {
        html += "<br><span class=\"spread\">" + Number(*low) + " – " + Number(*high) + " over " +
                std::to_string(periods) + " period" + (periods == 1 ? "" : "s") + "</span>";
    }
    return html;
}

std::string FigureCells(const RunComparison& comparison, const FigureComparison& figure)
{
    std::string html;
    for (size_t g = 0; g < comparison.groups.size(); ++g) {
        const ReplicateChange& group = figure.groups[g];
        std::string shown;
        if (group.other.mean) {
            shown = Number(*group.other.mean);
        } else {
            // No run of the group printed a number: what the first printed.
            const FigureInRun& first = figure.runs[comparison.groups[g][0]];
            shown = HtmlEscape(first.text.empty() ? "-" : first.text);
        }
        // The base cell carries no change or reading, since the other groups' changes are measured
        // from it.
        if (g == 0) {
            html += "<td class=\"num\">" + shown + GroupContext(comparison, figure, g) + "</td>";
            continue;
        }
        const std::string reading = ReadsAsText(group.reading);
        // The reading's CSS class sets the colour, and data-reads-as repeats the reading's text so
        // a script can pick cells by it.
        html += "<td class=\"num " + std::string(ReadsAsClass(group.reading)) + "\" data-reads-as=\"" + reading +
                "\">" + shown + "<br>" + ChangeEvidenceText(group, 2) + "<br><span class=\"reading\">" + reading +
                "</span>" + GroupContext(comparison, figure, g) + "</td>";
    }
    return html;
}

std::string Figures(const RunComparison& comparison)
{
    std::string html = "<h2>Figures</h2>\n<p class=\"legend\">Each run's value is the mean of its periods (its "
                       "periods_summary), not the running Total Average the text report prints. Each group shows "
                       "the mean of its runs and, after the base, the change of that mean, its interval and the "
                       "runs on each side; each run's value and the range over the periods are shown beside it, "
                       "never used to judge. " +
                       HtmlEscape(ReadingRuleText(comparison.minChangePercent)) +
                       " <b class=\"up-large\">blue</b> rose, <b class=\"down-large\">orange</b> fell, stronger "
                       "when large; grey: inside the noise.</p>\n";
    // The note on figures not judged appears once, above all tables, if any group of any figure
    // reads as NotJudged.
    bool notJudged = false;
    for (const FigureComparison& figure : comparison.figures) {
        for (const ReplicateChange& group : figure.groups) {
            notJudged = notJudged || group.reading == ReadsAs::NotJudged;
        }
    }
    if (notJudged) {
        html += "<p class=\"note\" id=\"not-judged\">" + HtmlEscape(NotJudgedText()) + "</p>\n";
    }
    std::string current;
    bool open = false;
    // A new table starts each time the title changes; a later instance of a report gets its own
    // table, e.g. instance 1 is titled with "#2".
    for (const FigureComparison& figure : comparison.figures) {
        std::string title = figure.key.report + " (" + figure.key.part + ")";
        if (figure.key.instance > 0) {
            title += " #" + std::to_string(figure.key.instance + 1);
        }
        if (title != current) {
            // The previous table is closed before the next heading; open stays false until the
            // first table, so no stray close is written.
            if (open) {
                html += "</table></div>\n";
            }
            current = title;
            open = true;
            html += "<h3>" + HtmlEscape(title) + "</h3>\n<div class=\"wide\"><table class=\"figures\"><tr><th>row</th>"
                    "<th>column</th><th>unit</th>";
            for (size_t g = 0; g < comparison.groups.size(); ++g) {
                html += "<th>" + GroupHeader(comparison, g) + "</th>";
            }
            html += "</tr>\n";
        }
        // A per-die figure shows its die label in the column cell instead of the column name.
        const std::string column = figure.key.die >= 0 ? figure.key.label : figure.key.column;
        html += "<tr><th>" + HtmlEscape(figure.key.row) + "</th><td>" + HtmlEscape(column) + "</td><td>" +
                HtmlEscape(figure.unit) + "</td>" + FigureCells(comparison, figure) + "</tr>\n";
    }
    if (open) {
        html += "</table></div>\n";
    }
    // With no shared figure no table is opened, and only this sentence follows the legend.
    if (comparison.figures.empty()) {
        html += "<p>The runs share no figure.</p>\n";
    }
    return html;
}

}  // namespace

std::string ComparisonPageText(const RunComparison& comparison)
{
    std::string body = kCompareStyle;
    body += "<h1>Ostrum: " + std::to_string(comparison.runs.size()) + " runs compared";
    // Groups are named only when they are fewer than the runs, that is when some group holds more
    // than one run.
    if (comparison.groups.size() != comparison.runs.size()) {
        body += " in " + std::to_string(comparison.groups.size()) + " groups";
    }
    body += "</h1>\n";
    body += RunsTable(comparison);
    body += WhatChanged(comparison);
    body += NotCompared(comparison);
    body += Figures(comparison);
    return HtmlPage("Ostrum runs compared", body);
}
