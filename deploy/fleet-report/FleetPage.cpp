/*
 * Renders a loaded Fleet as one HTML page. FleetPageHtml writes a heading with a count of tune
 * decisions and then appends the hosts, changes, steps, drift and key-figure sections in that
 * order. It closes with the run's unreadable files and wraps everything with HtmlPage. Each
 * section walks fleet.hosts in the same order, opening rows with HostRow and filling cells with
 * Cell, which escapes the text. The class names that colour cells (ok, nodata, failed) are picked
 * by small helpers from status, decision and kind texts. Sections with nothing to show return an
 * empty string, except the drift section, which always has its heading.
 */
#include "FleetPage.h"

#include <map>

#include "HtmlText.h"
#include "Outliers.h"

namespace {

// Escapes the text but not cls; every caller passes a class built here from literals.
std::string Cell(const std::string& text, const std::string& cls = "")
{
    return "<td" + (cls.empty() ? std::string() : " class=\"" + cls + "\"") + ">" + HtmlEscape(text) + "</td>";
}

// Opens a row with the host's name as its header cell and leaves it open; each caller appends its
// cells and the closing </tr>.
std::string HostRow(const FleetHost& host)
{
    return "<tr data-host=\"" + HtmlEscape(host.name) + "\"><th>" + HtmlEscape(host.name) + "</th>";
}

// How a step's status reads: well, badly, or neither.
std::string StatusClass(const std::string& status)
{
    // Any status not listed here falls to failed, so a status text missing from this map shows as
    // a failure.
    static const std::map<std::string, std::string> classes = {
        {"ok", "ok"},           {"staged", "nodata"},         {"nothing to change", "nodata"},
        {"would change", "ok"}, {"no data", "nodata"},        {"not supported", "nodata"},
        {"export lacks a setting", "nodata"}, {"staged settings not asked for", "nodata"},
    };
    const auto found = classes.find(status);
    return found == classes.end() ? "failed" : found->second;
}

std::string DecisionClass(const std::string& decision)
{
    // Anything but these three texts, an empty decision included, is classed failed.
    if (decision == "keep" || decision == "left alone") {
        return "ok";
    }
    return decision == "roll back" ? "nodata" : "failed";
}

// A decision's figure with the runs behind it: "1.6 (n = 5)".
std::string WithRuns(const std::string& value, const std::string& runs)
{
    // With either part empty the figure is returned as it is: a figure without a run count shows
    // plain, and an empty figure stays empty.
    return value.empty() || runs.empty() ? value : value + " (n = " + runs + ")";
}

std::string IntervalText(const TuneDecision& tune)
{
    // Both bounds are needed; with one missing the cell stays empty rather than showing half an
    // interval.
    return tune.ciLow.empty() || tune.ciHigh.empty() ? std::string() : "[" + tune.ciLow + ", " + tune.ciHigh + "]";
}

// The drift at the run's end, or at its start where the end is not known.
std::string DriftCell(const Fleet& fleet, const FleetHost& host)
{
    auto count = [](const std::vector<BiosDifference>& drift) {
        // Pluralised by count: 1 gives "1 attribute", 3 gives "3 attributes".
        return std::to_string(drift.size()) + " attribute" + (drift.size() == 1 ? "" : "s");
    };
    if (fleet.baselineName.empty()) {
        return Cell("no baseline given", "drift");
    }
    // Without an end comparison but with a start one the cell reads, e.g., "not known at the end;
    // at the start: 2 attributes"; with neither, "no export". An end comparison is classed ok when
    // nothing differs and failed otherwise.
    if (!host.driftEnd) {
        return host.driftStart ? Cell("not known at the end; at the start: " +
                                          (host.driftStart->empty() ? std::string("none") : count(*host.driftStart)),
                                      "drift")
                               : Cell("no export", "drift");
    }
    return host.driftEnd->empty() ? Cell("none", "drift ok") : Cell(count(*host.driftEnd), "drift failed");
}

std::string HostsSection(const Fleet& fleet)
{
    // The tune columns are shown for every host once any single host has a decision.
    bool tuned = false;
    for (const FleetHost& host : fleet.hosts) {
        tuned = tuned || host.tune.has_value();
    }
    std::string out = "<h2 id=\"hosts\">Hosts</h2>\n<table class=\"hosts\"><tr><th>Host</th>";
    if (tuned) {
        out += "<th>Decision</th><th>State</th><th>Figure before</th><th>Figure after</th><th>Change %</th>"
               "<th>99 % interval</th><th>Reading</th><th>Why</th>";
    }
    // endsApart is set when some host had its own end export, and the header then says the drift
    // is the one at the end.
    out += "<th>BIOS drift" + std::string(fleet.endsApart ? " at the end" : "") + "</th><th>Problems</th></tr>\n";
    for (const FleetHost& host : fleet.hosts) {
        out += HostRow(host);
        if (tuned) {
            // A host without a decision gets an empty TuneDecision, so its tune cells are blank
            // but the columns stay aligned; the Why cell shows the reason, or the detail where no
            // reason was written.
            const TuneDecision tune = host.tune.value_or(TuneDecision{});
            out += Cell(tune.decision, "decision " + DecisionClass(tune.decision)) + Cell(tune.state, "state") +
                   Cell(WithRuns(tune.figureBefore, tune.samplesBefore), "num") +
                   Cell(WithRuns(tune.figureAfter, tune.samplesAfter), "num") + Cell(tune.changePercent, "num") +
                   Cell(IntervalText(tune), "num interval") + Cell(tune.readsAs, "reading") +
                   Cell(tune.reason.empty() ? tune.detail : tune.reason, "reason");
        }
        out += DriftCell(fleet, host);
        std::string problems;
        for (const std::string& problem : host.problems) {
            problems += "<li>" + HtmlEscape(problem) + "</li>";
        }
        // The problems cell is always written, without the failed class when the host has none, so
        // every row has the same number of cells.
        out += problems.empty() ? "<td class=\"problems\"></td>" : "<td class=\"problems failed\"><ul>" + problems + "</ul></td>";
        out += "</tr>\n";
    }
    out += "</table>\n";
    if (tuned) {
        // The explanation of the tune columns follows only when those columns were shown.
        out += "<p>Figure before and after: the decision's figure, the mean over the runs of each measurement "
               "(n runs). Change %: the change of the means in % of the mean before; the 99 % interval: the "
               "confidence interval of that change, in the figure's unit (Welch's t). Reading: as "
               "<code>ostrum-report --compare</code> reads the two groups of runs. A change is kept only where "
               "it reads up-large or down-large the wanted way (the interval leaves out 0 and the change is at "
               "least the tuning's minimum change), and only where nothing but the settings asked for changed; "
               "with fewer than three runs a side a change is not judged, and not kept.</p>\n";
    }
    return out;
}

// Every attribute the change put in force that differs from the start.
std::string ChangesSection(const Fleet& fleet)
{
    std::string rows;
    for (const FleetHost& host : fleet.hosts) {
        for (const AttributeChange& change : host.changes) {
            // Only the kind "not asked" is classed failed; "asked" is ok, and every other kind,
            // such as ignored or staged, is nodata.
            const bool unasked = change.kind == "not asked";
            rows += HostRow(host) + "<td class=\"attribute\">" + HtmlEscape(change.attribute) + "</td>" +
                    Cell(change.before) + Cell(change.after) +
                    Cell(change.kind, unasked ? "kind failed" : (change.kind == "asked" ? "kind ok" : "kind nodata")) +
                    "</tr>\n";
        }
    }
    // With no change on any host the whole section, heading included, is left out.
    if (rows.empty()) {
        return "";
    }
    return "<h2 id=\"changes\">What each change put in force</h2>\n<p>Every BIOS attribute whose value after the "
           "change's restart differs from the run's start, per host: asked (the request), not asked (the host is "
           "rolled back whatever its figures say), ignored (<code>tune_ignore_attributes</code>: reported only) or "
           "staged (staged at the BMC before the run and brought on purpose).</p>\n<table class=\"changes\"><tr>"
           "<th>Host</th><th>Attribute</th><th>At the start</th><th>After the change</th><th>Asked</th></tr>\n" +
           rows + "</table>\n";
}

std::string StepsSection(const Fleet& fleet)
{
    // stepNames holds each step name in the order it was first seen across the run's files, and
    // fixes the column order.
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
            // Several outcomes of one step for a host are joined with "; " in one cell, and the
            // cell takes the class of the last one.
            for (const StepOutcome& step : host.steps) {
                if (step.step == name) {
                    text += (text.empty() ? "" : "; ") + StepText(step);
                    cls = StatusClass(step.status);
                }
            }
            // A step the host has no outcome for gets an empty cell with no class.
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
    // When no host had its own end export, only the start is compared, with three cells per row.
    if (!fleet.endsApart) {
        out += "<p>Against " + HtmlEscape(fleet.baselineName) +
               ": every attribute whose value differs, per host.</p>\n<table class=\"drift\"><tr><th>Host</th>"
               "<th>Attribute</th><th>Baseline</th><th>Host's value</th></tr>\n";
        for (const FleetHost& host : fleet.hosts) {
            if (!host.driftStart) {
                out += HostRow(host) + "<td colspan=\"3\" class=\"failed\">no BIOS export to compare</td></tr>\n";
                continue;
            }
            // An empty difference list gets one "same as the baseline" row; the loop below then
            // adds nothing for the host.
            if (host.driftStart->empty()) {
                out += HostRow(host) + "<td colspan=\"3\" class=\"ok\">same as the baseline</td></tr>\n";
            }
            for (const BiosDifference& difference : *host.driftStart) {
                out += HostRow(host) + "<td class=\"attribute\">" + HtmlEscape(difference.attribute) + "</td>" +
                       Cell(difference.baseline.value_or("(absent)")) + Cell(difference.value.value_or("(absent)")) +
                       "</tr>\n";
            }
        }
        return out + "</table>\n";
    }
    // A run that changes settings: each attribute that differs at its start
    // or at its end, with its value at both, so that the page tells where
    // the run left each host.
    out += "<p>Against " + HtmlEscape(fleet.baselineName) +
           ": every attribute whose value differs at the run's start or at its end (after a keep or a roll-back), "
           "per host.</p>\n<table class=\"drift\"><tr><th>Host</th><th>Attribute</th><th>Baseline</th>"
           "<th>At the start</th><th>At the end</th></tr>\n";
    // Gives "not known" when the export is missing and "(absent)" when the export lacks the
    // attribute.
    auto valueIn = [](const std::optional<BiosSettings>& settings, const std::string& name) {
        if (!settings) {
            return std::string("not known");
        }
        const auto found = settings->find(name);
        return found == settings->end() ? std::string("(absent)") : found->second;
    };
    for (const FleetHost& host : fleet.hosts) {
        if (!host.driftStart && !host.driftEnd) {
            out += HostRow(host) + "<td colspan=\"4\" class=\"failed\">no BIOS export to compare</td></tr>\n";
            continue;
        }
        // Keyed by attribute, so the union of both lists is sorted by name and each attribute
        // appears once; emplace keeps the baseline value from the start list when an attribute is
        // in both.
        std::map<std::string, std::optional<std::string>> differing;  // attribute -> baseline
        for (const auto* drift : {&host.driftStart, &host.driftEnd}) {
            for (const BiosDifference& difference : drift->value_or(std::vector<BiosDifference>{})) {
                differing.emplace(difference.attribute, difference.baseline);
            }
        }
        // The note says "not known at the end" when the host had no end export.
        if (differing.empty()) {
            out += HostRow(host) + "<td colspan=\"4\" class=\"ok\">same as the baseline at the start" +
                   (host.biosEnd ? " and at the end" : "; not known at the end") + "</td></tr>\n";
        }
        for (const auto& [name, baseline] : differing) {
            const std::string end = valueIn(host.biosEnd, name);
            const std::string wanted = baseline.value_or("(absent)");
            // The end cell is nodata without an end export, ok when it equals the baseline value
            // and failed otherwise; "(absent)" equals "(absent)", so an attribute missing from
            // both the baseline and the end export reads ok.
            out += HostRow(host) + "<td class=\"attribute\">" + HtmlEscape(name) + "</td>" + Cell(wanted) +
                   Cell(valueIn(host.biosStart, name), "start") +
                   Cell(end, "end " + std::string(!host.biosEnd ? "nodata" : (end == wanted ? "ok" : "failed"))) +
                   "</tr>\n";
        }
    }
    return out + "</table>\n";
}

std::string FiguresSection(const Fleet& fleet)
{
    std::string out;
    for (const std::string& phase : fleet.phases) {
        // The phase without a name is the run's plain measurement: its anchor becomes figures-run
        // and its heading has no suffix.
        out += "<h2 id=\"figures-" + HtmlEscape(phase.empty() ? "run" : phase) + "\">Key figures" +
               (phase.empty() ? std::string() : ", " + HtmlEscape(phase)) + "</h2>\n<table class=\"figures\" data-phase=\"" +
               HtmlEscape(phase) + "\"><tr><th>Host</th>";
        for (const KeyFigure& figure : KeyFigures()) {
            out += "<th title=\"" + HtmlEscape(std::string(figure.report) + " / " + figure.row + " / " + figure.column) +
                   "\">" + HtmlEscape(FigureColumn("", figure)) + "</th>";
        }
        out += "</tr>\n";
        // One column of values per key figure, filled host by host, from which the median row is
        // computed.
        std::vector<std::vector<std::optional<double>>> columns(KeyFigures().size());
        for (const FleetHost& host : fleet.hosts) {
            out += HostRow(host);
            const auto measured = host.measured.find(phase);
            const auto marks = host.outliers.find(phase);
            for (size_t i = 0; i < KeyFigures().size(); ++i) {
                // A figure counts only when the host measured this phase, its values reach index i
                // and the value is set; otherwise the cell is empty and the column gets nullopt.
                const bool has = measured != host.measured.end() && i < measured->second.values.size() &&
                                 measured->second.values[i].has_value();
                columns[i].push_back(has ? measured->second.values[i] : std::nullopt);
                const bool outlier = marks != host.outliers.end() && i < marks->second.size() && marks->second[i];
                // runs is read only where the figure exists, and a title is added only for a mean
                // of more than one run.
                const size_t runs = has && i < measured->second.runs.size() ? measured->second.runs[i] : 0;
                out += "<td data-figure=\"" + HtmlEscape(KeyFigures()[i].label) + "\" class=\"num" +
                       (outlier ? " outlier failed" : "") + "\"" +
                       (runs > 1 ? " title=\"the mean of " + std::to_string(runs) + " runs\"" : std::string()) + ">" +
                       (has ? HtmlEscape(FigureText(*measured->second.values[i])) : std::string()) +
                       (outlier ? " <b>outlier</b>" : "") + "</td>";
            }
            out += "</tr>\n";
        }
        out += "<tr class=\"median\"><th>median</th>";
        for (const auto& column : columns) {
            // MedianOf gets the nullopt entries too; an empty cell is written when it returns no
            // median.
            const std::optional<double> median = MedianOf(column);
            out += "<td class=\"num\">" + (median ? HtmlEscape(FigureText(*median)) : std::string()) + "</td>";
        }
        out += "</tr>\n</table>\n";
    }
    // The explanation follows only when at least one phase produced a table.
    if (!out.empty()) {
        out += "<p>An <b>outlier</b> is a figure x of a host with |x &minus; median| &gt; " +
               FigureText(kOutlierMads) + " &times; MAD and |x &minus; median| &gt; " +
               FigureText(kOutlierMinChange * 100) +
               " % of |median|, the median and the MAD (median absolute deviation) taken over the hosts that have "
               "the figure, " + std::to_string(kOutlierMinHosts) +
               " at least. A measurement of several runs (the tuning loop repeats its own) shows each figure's mean "
               "over them. An empty cell: the run does not hold that figure.</p>\n";
    }
    return out;
}

}  // namespace

std::string FleetPageHtml(const Fleet& fleet)
{
    std::string body = "<h1>Fleet: run " + HtmlEscape(fleet.run) + "</h1>\n<p>" +
                       std::to_string(fleet.hosts.size()) + " host" + (fleet.hosts.size() == 1 ? "" : "s") +
                       ", from " + HtmlEscape(fleet.resultsDir) + ".";
    // A std::map, so the decision counts are listed in the order of the decision texts, e.g. "
    // keep: 3. roll back: 1."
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
    // The section order is fixed; ChangesSection and StepsSection add nothing when they are empty.
    body += HostsSection(fleet) + ChangesSection(fleet) + StepsSection(fleet) + DriftSection(fleet) +
            FiguresSection(fleet);
    // Problems of the run as a whole only; each host's own problems are shown in its row of the
    // hosts table.
    if (!fleet.problems.empty()) {
        body += "<h2 id=\"problems\">Files of the run that could not be read</h2>\n<ul class=\"failed\">";
        for (const std::string& problem : fleet.problems) {
            body += "<li>" + HtmlEscape(problem) + "</li>";
        }
        body += "</ul>\n";
    }
    return HtmlPage("Fleet " + fleet.run, body);
}
