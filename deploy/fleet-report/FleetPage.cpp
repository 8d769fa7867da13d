#include "FleetPage.h"

#include <map>

#include "HtmlText.h"
#include "Outliers.h"

namespace {

std::string Cell(const std::string& text, const std::string& cls = "")
{
    return "<td" + (cls.empty() ? std::string() : " class=\"" + cls + "\"") + ">" + HtmlEscape(text) + "</td>";
}

std::string HostRow(const FleetHost& host)
{
    return "<tr data-host=\"" + HtmlEscape(host.name) + "\"><th>" + HtmlEscape(host.name) + "</th>";
}

// How a step's status reads: well, badly, or neither.
std::string StatusClass(const std::string& status)
{
    static const std::map<std::string, std::string> classes = {
        {"ok", "ok"},           {"staged", "nodata"},         {"nothing to change", "nodata"},
        {"would change", "ok"}, {"no data", "nodata"},        {"not supported", "nodata"},
        {"export lacks a setting", "nodata"},
    };
    const auto found = classes.find(status);
    return found == classes.end() ? "failed" : found->second;
}

std::string DecisionClass(const std::string& decision)
{
    if (decision == "keep" || decision == "left alone") {
        return "ok";
    }
    return decision == "roll back" ? "nodata" : "failed";
}

std::string HostsSection(const Fleet& fleet)
{
    bool tuned = false;
    for (const FleetHost& host : fleet.hosts) {
        tuned = tuned || host.tune.has_value();
    }
    std::string out = "<h2 id=\"hosts\">Hosts</h2>\n<table class=\"hosts\"><tr><th>Host</th>";
    if (tuned) {
        out += "<th>Decision</th><th>State</th><th>Figure before</th><th>Figure after</th><th>Change %</th>"
               "<th>Why</th>";
    }
    out += "<th>BIOS drift</th><th>Problems</th></tr>\n";
    for (const FleetHost& host : fleet.hosts) {
        out += HostRow(host);
        if (tuned) {
            const TuneDecision tune = host.tune.value_or(TuneDecision{});
            out += Cell(tune.decision, "decision " + DecisionClass(tune.decision)) + Cell(tune.state, "state") +
                   Cell(tune.figureBefore, "num") + Cell(tune.figureAfter, "num") + Cell(tune.changePercent, "num") +
                   Cell(tune.detail);
        }
        if (!host.drift) {
            out += Cell(fleet.baselineName.empty() ? "no baseline given" : "no export", "drift");
        } else if (host.drift->empty()) {
            out += Cell("none", "drift ok");
        } else {
            out += Cell(std::to_string(host.drift->size()) + " attribute" + (host.drift->size() == 1 ? "" : "s"),
                        "drift failed");
        }
        std::string problems;
        for (const std::string& problem : host.problems) {
            problems += "<li>" + HtmlEscape(problem) + "</li>";
        }
        out += problems.empty() ? "<td class=\"problems\"></td>" : "<td class=\"problems failed\"><ul>" + problems + "</ul></td>";
        out += "</tr>\n";
    }
    return out + "</table>\n";
}

std::string StepsSection(const Fleet& fleet)
{
    if (fleet.stepNames.empty()) {
        return "";
    }
    std::string out = "<h2 id=\"steps\">Steps</h2>\n<table class=\"steps\"><tr><th>Host</th>";
    for (const std::string& step : fleet.stepNames) {
        out += "<th>" + HtmlEscape(step) + "</th>";
    }
    out += "</tr>\n";
    for (const FleetHost& host : fleet.hosts) {
        out += HostRow(host);
        for (const std::string& name : fleet.stepNames) {
            std::string text;
            std::string cls;
            for (const StepOutcome& step : host.steps) {
                if (step.step == name) {
                    text += (text.empty() ? "" : "; ") + StepText(step);
                    cls = StatusClass(step.status);
                }
            }
            out += "<td data-step=\"" + HtmlEscape(name) + "\"" + (cls.empty() ? "" : " class=\"" + cls + "\"") + ">" +
                   HtmlEscape(text) + "</td>";
        }
        out += "</tr>\n";
    }
    return out + "</table>\n";
}

std::string DriftSection(const Fleet& fleet)
{
    std::string out = "<h2 id=\"drift\">BIOS drift</h2>\n";
    if (fleet.baselineName.empty()) {
        return out + "<p class=\"note\">No baseline was given: the BIOS settings are not compared.</p>\n";
    }
    out += "<p>Against " + HtmlEscape(fleet.baselineName) +
           ": every attribute whose value differs, per host.</p>\n<table class=\"drift\"><tr><th>Host</th>"
           "<th>Attribute</th><th>Baseline</th><th>Host's value</th></tr>\n";
    for (const FleetHost& host : fleet.hosts) {
        if (!host.drift) {
            out += HostRow(host) + "<td colspan=\"3\" class=\"failed\">no BIOS export to compare</td></tr>\n";
            continue;
        }
        if (host.drift->empty()) {
            out += HostRow(host) + "<td colspan=\"3\" class=\"ok\">same as the baseline</td></tr>\n";
        }
        for (const BiosDifference& difference : *host.drift) {
            out += HostRow(host) + "<td class=\"attribute\">" + HtmlEscape(difference.attribute) + "</td>" +
                   Cell(difference.baseline.value_or("(absent)")) + Cell(difference.value.value_or("(absent)")) +
                   "</tr>\n";
        }
    }
    return out + "</table>\n";
}

std::string FiguresSection(const Fleet& fleet)
{
    std::string out;
    for (const std::string& phase : fleet.phases) {
        out += "<h2 id=\"figures-" + HtmlEscape(phase.empty() ? "run" : phase) + "\">Key figures" +
               (phase.empty() ? std::string() : ", " + HtmlEscape(phase)) + "</h2>\n<table class=\"figures\" data-phase=\"" +
               HtmlEscape(phase) + "\"><tr><th>Host</th>";
        for (const KeyFigure& figure : KeyFigures()) {
            out += "<th title=\"" + HtmlEscape(std::string(figure.report) + " / " + figure.row + " / " + figure.column) +
                   "\">" + HtmlEscape(FigureColumn("", figure)) + "</th>";
        }
        out += "</tr>\n";
        std::vector<std::vector<std::optional<double>>> columns(KeyFigures().size());
        for (const FleetHost& host : fleet.hosts) {
            out += HostRow(host);
            const auto measured = host.measured.find(phase);
            const auto marks = host.outliers.find(phase);
            for (size_t i = 0; i < KeyFigures().size(); ++i) {
                const bool has = measured != host.measured.end() && i < measured->second.values.size() &&
                                 measured->second.values[i].has_value();
                columns[i].push_back(has ? measured->second.values[i] : std::nullopt);
                const bool outlier = marks != host.outliers.end() && i < marks->second.size() && marks->second[i];
                out += "<td data-figure=\"" + HtmlEscape(KeyFigures()[i].label) + "\" class=\"num" +
                       (outlier ? " outlier failed" : "") + "\">" +
                       (has ? HtmlEscape(FigureText(*measured->second.values[i])) : std::string()) +
                       (outlier ? " <b>outlier</b>" : "") + "</td>";
            }
            out += "</tr>\n";
        }
        out += "<tr class=\"median\"><th>median</th>";
        for (const auto& column : columns) {
            const std::optional<double> median = MedianOf(column);
            out += "<td class=\"num\">" + (median ? HtmlEscape(FigureText(*median)) : std::string()) + "</td>";
        }
        out += "</tr>\n</table>\n";
    }
    if (!out.empty()) {
        out += "<p>An <b>outlier</b> is a figure x of a host with |x &minus; median| &gt; " +
               FigureText(kOutlierMads) + " &times; MAD and |x &minus; median| &gt; " +
               FigureText(kOutlierMinChange * 100) +
               " % of |median|, the median and the MAD (median absolute deviation) taken over the hosts that have "
               "the figure, " + std::to_string(kOutlierMinHosts) +
               " at least. An empty cell: the run does not hold that figure.</p>\n";
    }
    return out;
}

}  // namespace

std::string FleetPageHtml(const Fleet& fleet)
{
    std::string body = "<h1>Fleet: run " + HtmlEscape(fleet.run) + "</h1>\n<p>" +
                       std::to_string(fleet.hosts.size()) + " host" + (fleet.hosts.size() == 1 ? "" : "s") +
                       ", from " + HtmlEscape(fleet.resultsDir) + ".";
    std::map<std::string, int> decisions;
    for (const FleetHost& host : fleet.hosts) {
        if (host.tune) {
            ++decisions[host.tune->decision];
        }
    }
    for (const auto& [decision, count] : decisions) {
        body += " " + HtmlEscape(decision) + ": " + std::to_string(count) + ".";
    }
    body += "</p>\n";
    body += HostsSection(fleet) + StepsSection(fleet) + DriftSection(fleet) + FiguresSection(fleet);
    if (!fleet.problems.empty()) {
        body += "<h2 id=\"problems\">Files of the run that could not be read</h2>\n<ul class=\"failed\">";
        for (const std::string& problem : fleet.problems) {
            body += "<li>" + HtmlEscape(problem) + "</li>";
        }
        body += "</ul>\n";
    }
    return HtmlPage("Fleet " + fleet.run, body);
}
