// Groups of runs side by side, against the first: what changed first (the
// machine's context, BIOS attributes included, and the options), the
// headline figures with each group's change from the base and its reading,
// then the same charts with every run overlaid (the x axis in seconds since
// each run's first sample, so runs at different times line up), every run's
// flame graphs.

#include <algorithm>
#include <cmath>
#include <map>

#include "GroupReadings.h"
#include "HtmlText.h"
#include "PageParts.h"
#include "ReportPage.h"
#include "RunScope.h"
#include "RunsCompared.h"
#include "SvgChart.h"

using namespace PageParts;

namespace {

// Only an ASCII lowercase first letter is raised, so a label such as "before" becomes "Before";
// any other first byte, including the start of a multibyte character, is left unchanged.
std::string Capitalised(std::string text)
{
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

// Column headings, one per run in the order of compared.runs, shared by the change tables and the
// facts table so their columns line up.
std::vector<std::string> Headers(size_t count)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < count; ++i) {
        out.push_back(Capitalised(RunLabel(i, count)));
    }
    return out;
}

// The x labels cover the longest run, with sample index i labelled "i+1 s"; shorter runs simply
// end early. For example, lines of 60 and 45 samples give 60 labels, and the second series stops
// at "45 s".
LineChartData Overlaid(const std::string& title, const std::string& unit, const std::vector<std::vector<double>>& lines)
{
    LineChartData chart;
    chart.title = title;
    chart.unit = unit;
    size_t n = 0;
    for (const auto& line : lines) {
        n = std::max(n, line.size());
    }
    for (size_t i = 0; i < n; ++i) {
        chart.xLabels.push_back(std::to_string(i + 1) + " s");
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        chart.series.push_back({RunLabel(i, lines.size()), lines[i]});
    }
    return chart;
}

// The line over figures that do not compare, naming why.
std::string ScopeMark(unsigned marked, const std::string& what)
{
    // A zero mask means the figures compare, so no note is written.
    if (marked == 0) {
        return "";
    }
    // The data-scope attribute carries the machine-readable keys, while the visible text names the
    // same aspects in words.
    return "<p class=\"note scope\" data-scope=\"" + AspectKeys(marked) + "\">" +
           HtmlEscape(what + " do not compare: the runs differ in " + AspectWords(marked) + " (see the top).") +
           "</p>\n";
}

std::string ScopeNotes(const RunsCompared& compared)
{
    const size_t count = compared.runs.size();
    std::string out;
    // Starts at 1 because run 0 is the base that every other run's scope differences are measured
    // against.
    for (size_t i = 1; i < count; ++i) {
        // Two runs read as before and after; more name the run set against the first.
        const std::string prefix = count == 2 ? "" : Capitalised(RunLabel(i, count)) + " against run 1: ";
        for (const ScopeDifference& d : compared.scope[i]) {
            out += "<p class=\"note\" data-scope-difference=\"" + d.key + "\">" + HtmlEscape(prefix + d.text) +
                   "</p>\n";
        }
    }
    return out;
}

// One chart per metric, overlaid; `pick` gives a run's line.
template <typename Pick>
std::string Chart(const std::string& title, const std::string& unit, const RunsCompared& compared, Pick pick)
{
    // One line per run, in the order of compared.runs, so each series' label from Overlaid matches
    // its run's index.
    std::vector<std::vector<double>> lines;
    for (const RunData* run : compared.runs) {
        lines.push_back(pick(*run));
    }
    return RenderLineChart(Overlaid(title, unit, lines));
}

std::string WhatChanged(const RunsCompared& compared)
{
    const std::vector<std::string> headers = Headers(compared.runs.size());
    std::string body;
    // A pending-BIOS note is written for each run whose record shows one, before any table, so
    // those figures are read with that in mind.
    for (size_t i = 0; i < compared.runs.size(); ++i) {
        if (BiosChangesPending(compared.runs[i]->record)) {
            body += "<p class=\"note bios-pending\">" + HtmlEscape(headers[i] + ": " + kBiosChangesPendingLine) +
                    "</p>\n";
        }
    }
    // This paragraph appears only when both change lists are empty; notes on runs whose context
    // was not compared can still follow it.
    if (compared.contextChanges.empty() && compared.optionChanges.empty()) {
        body += "<p id=\"nothing-changed\">Nothing recorded of the machine's context or of the options differs "
                "between the runs.</p>\n";
    }
    if (!compared.contextChanges.empty()) {
        body += "<h3>The machine's context</h3>\n" +
                FieldChangeTableHtml("context-changes", compared.contextChanges, headers);
    }
    if (!compared.optionChanges.empty()) {
        body += "<h3>The options and the machine</h3>\n" +
                FieldChangeTableHtml("option-changes", compared.optionChanges, headers);
    }
    // Each run whose context could not be compared is named by its column heading and directory,
    // with the stated reason.
    for (const auto& [index, reason] : compared.contextMissing) {
        body += Note(headers[index] + " (" + compared.runs[index]->dir + "): its context is not compared: " +
                     reason + ".");
    }
    return Section("changed", "What changed", body);
}

// A group as its column is headed: its run alone ("Before", "Run 3"), or
// "Group 2: runs 4, 5, 6".
std::string GroupHeader(const RunsCompared& compared, size_t group)
{
    const std::vector<size_t>& runs = compared.groups[group];
    // A group of one run is headed by that run's own label.
    if (runs.size() == 1) {
        return Capitalised(RunLabel(runs[0], compared.runs.size()));
    }
    // Group and run numbers are shown counted from 1. For example, group index 1 holding runs 3, 4
    // and 5 is headed "Group 2: runs 4, 5, 6".
    std::string header = "Group " + std::to_string(group + 1) + ": runs ";
    for (size_t i = 0; i < runs.size(); ++i) {
        header += (i == 0 ? "" : ", ") + std::to_string(runs[i] + 1);
    }
    return header;
}

// What a group's runs hold besides their values, shown as context: each
// run's value, and the range of their samples over the seconds.
std::string GroupContext(const HeadlineAcrossRuns& f, const std::vector<size_t>& runs)
{
    std::string html;
    // The list of each run's value appears only for groups of more than one run; a missing value
    // is passed to FormatNumber as NaN.
    if (runs.size() > 1) {
        std::string values;
        for (const size_t i : runs) {
            values += (values.empty() ? "" : ", ") + FormatNumber(f.runs[i].value.value_or(NAN));
        }
        html += "<br><span class=\"spread\">runs: " + values + "</span>";
    }
    std::optional<double> low;
    std::optional<double> high;
    size_t samples = 0;
    for (const size_t i : runs) {
        const HeadlineInRun& run = f.runs[i];
        // Only runs with both a minimum and a maximum add to the range and the sample count. For
        // example, runs of 3 to 5 over 10 samples and 2 to 4 over 8 samples give "2 – 5 over 18
        // samples".
        if (run.min && run.max) {
            low = low ? std::min(*low, *run.min) : *run.min;
            high = high ? std::max(*high, *run.max) : *run.max;
            samples += run.samples;
        }
    }
    if (low && high) {
        html += "<br><span class=\"spread\">" + FormatNumber(*low) + " – " + FormatNumber(*high) + " over " +
                std::to_string(samples) + " sample" + (samples == 1 ? "" : "s") + "</span>";
    }
    return html;
}

std::string HeadlineSection(const RunsCompared& compared)
{
    const size_t groups = compared.groups.size();
    std::string rows = "<p class=\"legend\">Each run's figure is its mean over the seconds sampled (or its one count "
                       "or peak). Each group shows the mean of its runs and, after the base, the change of that "
                       "mean, its interval and the runs on each side; each run's value and the range of its "
                       "samples are shown beside it, never used to judge. " +
                       HtmlEscape(ReadingRuleText(compared.minChangePercent)) +
                       " <b class=\"up-large\">blue</b> rose, <b class=\"down-large\">orange</b> fell, stronger "
                       "when large; grey: inside the noise. A figure that depends on what differs between the runs "
                       "(process, CPU list, collection time) does not compare.</p>\n";
    bool notJudged = false;
    // The not-judged note is written once for the whole page if any group of any figure was not
    // judged.
    for (const HeadlineAcrossRuns& f : compared.figures) {
        for (const ReplicateChange& group : f.groups) {
            notJudged = notJudged || group.reading == ReadsAs::NotJudged;
        }
    }
    if (notJudged) {
        rows += "<p class=\"note\" id=\"not-judged\">" + HtmlEscape(NotJudgedText()) + "</p>\n";
    }
    rows += "<table class=\"compare\">\n<tr><th>Figure</th><th>Unit</th>";
    for (size_t g = 0; g < groups; ++g) {
        rows += "<th>" + HtmlEscape(GroupHeader(compared, g)) + "</th>";
    }
    rows += "<th>Does not compare</th></tr>\n";
    for (const HeadlineAcrossRuns& f : compared.figures) {
        // The second group's difference of means, as the row's data: what
        // scripts of two-run pages read.
        const double second = groups > 1 && f.groups[1].change ? *f.groups[1].change : NAN;
        const std::string name = HtmlEscape(f.figure.name);
        rows += "<tr data-figure=\"" + name + "\" data-difference=\"" +
                HtmlEscape(FormatNumber(second)) + "\"" +
                (f.marked ? " class=\"scope\" data-scope=\"" + AspectKeys(f.marked) + "\"" : std::string()) +
                "><td>" + name + "</td><td>" + HtmlEscape(f.figure.unit) + "</td>";
        // Each cell shows the group's mean; the base column, g == 0, carries only that value and
        // its context, since it is what the others are measured against.
        for (size_t g = 0; g < groups; ++g) {
            const ReplicateChange& group = f.groups[g];
            const std::string shown = FormatNumber(group.other.mean.value_or(NAN));
            const std::string context = GroupContext(f, compared.groups[g]);
            if (g == 0) {
                rows += "<td class=\"num\">" + shown + context + "</td>";
                continue;
            }
            const std::string reading = ReadsAsText(group.reading);
            // The cell's class and data-reads-as attribute both come from the reading, so the
            // colour and the attribute always agree.
            rows += "<td class=\"num " + std::string(ReadsAsClass(group.reading)) + "\" data-reads-as=\"" + reading +
                    "\">" + shown + "<br>" + ChangeEvidenceText(group, 2) + "<br><span class=\"reading\">" +
                    reading + "</span>" + context + "</td>";
        }
        // The last column stays empty unless the figure is marked as depending on an aspect that
        // differs.
        rows += "<td>" + HtmlEscape(f.marked ? AspectWords(f.marked) + " differs" : "") + "</td></tr>\n";
    }
    rows += "</table>\n";
    return Section("glance", "Headline figures", rows);
}

std::string ProcessShown(const RunData& run)
{
    if (!run.hasRecord) {
        return "not recorded";
    }
    // A pid of -1 is the run without -p, which watched the whole system.
    return run.record.pid == -1 ? "whole system" : std::to_string(run.record.pid);
}

size_t Outcomes(const RunRecord& record, const std::string& outcome)
{
    // Counts tasks by their outcome text, which must match the words the run wrote for each task,
    // such as "failed" or "no data".
    return static_cast<size_t>(std::count_if(record.tasks.begin(), record.tasks.end(),
                                             [&](const ReportTask& t) { return t.outcome == outcome; }));
}

std::string FactsSection(const RunsCompared& compared)
{
    const auto& runs = compared.runs;
    // Builds one table row: the fact's name, then one cell per run. Any empty fact is shown as
    // "unknown".
    auto row = [&](const std::string& name, auto fact) {
        std::vector<std::string> cells = {HtmlEscape(name)};
        for (const RunData* run : runs) {
            const std::string text = fact(*run);
            cells.push_back(HtmlEscape(text.empty() ? "unknown" : text));
        }
        return cells;
    };
    std::vector<std::vector<std::string>> rows = {
        row("Directory", [](const RunData& r) { return r.dir; }),
        row("Host", [](const RunData& r) { return r.record.host; }),
        row("Kernel", [](const RunData& r) { return r.record.kernel; }),
        row("Processor", [](const RunData& r) { return r.record.processor; }),
        row("CPUs", [](const RunData& r) {
            // A CPU count that is not positive is left empty, so it shows as unknown rather than
            // as 0.
            return r.record.cpusConfigured > 0 ? std::to_string(r.record.cpusConfigured) : "";
        }),
        row("Start", [](const RunData& r) { return FormatEpoch(r.record.startEpoch); }),
        row("Collection time",
            [](const RunData& r) { return r.record.seconds > 0 ? std::to_string(r.record.seconds) + " s" : ""; }),
        row("Process", [](const RunData& r) { return ProcessShown(r); }),
        row("CPU list", [](const RunData& r) { return r.hasRecord ? r.record.cpuList : ""; }),
        row("Welbrin", [](const RunData& r) { return r.record.version; }),
        row("Failed tasks", [](const RunData& r) { return std::to_string(Outcomes(r.record, "failed")); }),
        row("Tasks without data", [](const RunData& r) { return std::to_string(Outcomes(r.record, "no data")); }),
    };
    std::string body;
    // Notes about how each run's record was read come before the table.
    for (const RunData* run : runs) {
        if (!run->recordNote.empty()) {
            body += Note(run->dir + ": " + run->recordNote);
        }
    }
    std::vector<std::string> header = {""};
    for (const std::string& h : Headers(runs.size())) {
        header.push_back(h);
    }
    const std::string title = runs.size() == 2 ? "The two runs" : "The " + std::to_string(runs.size()) + " runs";
    return Section("run", title, body + Table(header, rows, "class=\"facts\""));
}

// One equal-width grid column per part. The parts are inserted unescaped, so callers must pass
// HTML that is already built.
std::string Side(const std::vector<std::string>& parts)
{
    std::string columns;
    std::string cells;
    for (const std::string& part : parts) {
        columns += columns.empty() ? "1fr" : " 1fr";
        cells += "<div>" + part + "</div>";
    }
    return "<div style=\"display:grid;grid-template-columns:" + columns + ";gap:1em\">" + cells + "</div>\n";
}

std::string PerCpu(const RunData& run, const std::string& label)
{
    LineChartData chart;
    chart.title = "CPU utilisation per CPU, " + label;
    chart.unit = "% busy";
    chart.xLabels = run.mpstat.busy.Labels();
    // Every series except "all", which the overlaid all-CPU chart already shows.
    for (const auto& name : run.mpstat.busy.Names()) {
        if (name != "all") {
            chart.series.push_back({"CPU " + name, run.mpstat.busy.Values(name)});
        }
    }
    return RenderLineChart(chart);
}

// CPU per command (processes of one name added up): process ids differ
// between runs, names stay.
std::map<std::string, double> CpuByCommand(const RunData& run)
{
    // Sums the mean CPU of all processes with the same command. For example, two workers at 20 and
    // 15 give 35 for their command.
    std::map<std::string, double> out;
    for (const TaskLoad& t : run.pidstat.processes) {
        out[t.command] += t.meanCpu;
    }
    return out;
}

std::string ProcessTable(const RunsCompared& compared)
{
    const size_t count = compared.runs.size();
    // pidstat watched the process of -p, else every process.
    std::string notes = ScopeMark(compared.differing & kScopeProcess, "The busiest processes");
    std::vector<std::map<std::string, double>> cpu;
    for (const RunData* run : compared.runs) {
        if (!run->pidstatText.note.empty()) {
            notes += Note(run->dir + ": " + run->pidstatText.note);
        }
        cpu.push_back(CpuByCommand(*run));
    }
    // A command absent from a run counts as 0 there, so it still gets a cell and a difference.
    auto of = [&](size_t i, const std::string& command) {
        const auto found = cpu[i].find(command);
        return found == cpu[i].end() ? 0.0 : found->second;
    };
    std::vector<std::pair<double, std::string>> ranked;
    std::map<std::string, bool> seen;
    // Each command is added once, ranked by its highest CPU in any run, so a command busy only in
    // a later run still ranks near the top.
    for (const auto& side : cpu) {
        for (const auto& entry : side) {
            if (!seen[entry.first]) {
                seen[entry.first] = true;
                double most = 0;
                for (size_t i = 0; i < count; ++i) {
                    most = std::max(most, of(i, entry.first));
                }
                ranked.push_back({most, entry.first});
            }
        }
    }
    // The sort is not stable, so commands with equal highest values may come in any order.
    std::sort(ranked.begin(), ranked.end(), [](const auto& l, const auto& r) { return l.first > r.first; });
    std::string out = notes + "<table class=\"compare-processes\">\n<tr><th>Command</th>";
    for (size_t i = 0; i < count; ++i) {
        out += "<th>CPU % " + HtmlEscape(RunLabel(i, count)) + "</th>";
    }
    for (size_t i = 1; i < count; ++i) {
        out += count == 2 ? "<th>Difference</th>" : "<th>Difference, " + HtmlEscape(RunLabel(i, count)) + "</th>";
    }
    out += "</tr>\n";
    // At most the 12 highest-ranked commands are listed.
    for (size_t r = 0; r < ranked.size() && r < 12; ++r) {
        const std::string& command = ranked[r].second;
        const double base = of(0, command);
        out += "<tr data-process=\"" + HtmlEscape(command) + "\" data-difference=\"" +
               (count > 1 ? FormatNumber(of(1, command) - base) : std::string("/")) + "\"><td>" +
               HtmlEscape(command) + "</td>";
        for (size_t i = 0; i < count; ++i) {
            out += "<td class=\"num\">" + FormatNumber(of(i, command)) + "</td>";
        }
        for (size_t i = 1; i < count; ++i) {
            const double value = of(i, command);
            // A rise gets a leading "+"; a fall or no change is shown with whatever sign
            // FormatNumber gives it.
            out += "<td class=\"num\">" + std::string(value > base ? "+" : "") + FormatNumber(value - base) + "</td>";
        }
        out += "</tr>\n";
    }
    return out + "</table>\n";
}

std::string FlameGraphs(const RunsCompared& compared, const std::string& pageDir)
{
    const size_t count = compared.runs.size();
    std::vector<std::string> prefixes;
    size_t most = 0;
    for (const RunData* run : compared.runs) {
        // Links are made relative from the page's directory to each run's directory, so the graphs
        // resolve from wherever the page is written.
        prefixes.push_back(RelativeUrl(pageDir, run->dir));
        most = std::max(most, run->flameGraphs.size());
    }
    std::string flames;
    // Rows pair the runs' graphs by position: row i holds each run's i-th graph, and a run with
    // fewer graphs shows only its label in that row.
    for (size_t i = 0; i < most; ++i) {
        unsigned scope = 0;
        std::vector<std::string> titles;
        std::vector<std::string> sides;
        for (size_t r = 0; r < count; ++r) {
            const RunData& run = *compared.runs[r];
            std::string graph;
            if (i < run.flameGraphs.size()) {
                const FlameGraphFile& g = run.flameGraphs[i];
                // The scope is the union of the aspects this row's graphs depend on; it is masked
                // with what differs between runs before the note is made.
                scope |= g.scope;
                if (std::find(titles.begin(), titles.end(), g.title) == titles.end()) {
                    titles.push_back(g.title);
                }
                graph = FlameGraphOfTask(g, FindTask(run, {g.task, g.title}), prefixes[r]);
            }
            sides.push_back("<p><b>" + HtmlEscape(Capitalised(RunLabel(r, count))) + "</b></p>" + graph);
        }
        // A Java graph of one run stands beside the on-CPU graph of another.
        std::string what;
        // Two distinct titles are named together; a single shared title is made plural, for
        // example "The two X" plus "s" for two runs; three or more titles fall back to "The flame
        // graphs".
        if (titles.size() == 2) {
            what = "The " + titles[0] + " and the " + titles[1];
        } else if (titles.size() == 1) {
            what = (count == 2 ? "The two " : "The ") + titles.front() + "s";
        } else {
            what = "The flame graphs";
        }
        flames += ScopeMark(scope & compared.differing, what);
        flames += Side(sides);
    }
    return Section("flamegraphs", "Flame graphs", flames);
}

}  // namespace

std::string BuildComparePage(const std::vector<const RunData*>& runs, const std::string& pageDir)
{
    // Builds the comparison from the runs and then its page.
    return BuildComparePage(CompareWelbrinRuns(runs), pageDir);
}

std::string BuildComparePage(const RunsCompared& compared, const std::string& pageDir)
{
    const std::vector<const RunData*>& runs = compared.runs;
    const size_t count = runs.size();
    // Long directory names wrap, so several runs' facts fit a 1200 px window.
    std::string body = std::string("<style>.wide{overflow-x:auto}") + kChangeStyle +
                       ".spread{color:#666;font-size:.85em}.reading{font-weight:bold}table.facts td{overflow-wrap:anywhere}"
                       "</style>\n"
                       "<h1>Welbrin runs compared</h1>\n<p>";
    for (size_t i = 0; i < count; ++i) {
        const size_t group = compared.groupOf[i];
        // Group marks are left off when every run forms its own group, for example three runs in
        // three groups. Otherwise the first group is marked "the base".
        const std::string grouped = compared.groups.size() == count ? std::string()
                                    : " (group " + std::to_string(group + 1) + (group == 0 ? ", the base)" : ")");
        body += (i == 0 ? "" : "<br>") + Capitalised(RunLabel(i, count)) + grouped + ": <code>" +
                HtmlEscape(runs[i]->dir) + "</code>";
    }
    body += "</p>\n";
    body += ScopeNotes(compared);
    // The sections follow a fixed order: what changed, then the runs' facts, then the headline
    // figures, before the charts.
    body += WhatChanged(compared) + FactsSection(compared) + HeadlineSection(compared);

    std::string cpu = Chart("CPU utilisation, all CPUs", "% busy", compared,
                            [](const RunData& r) { return r.mpstat.busy.Values("all"); });
    std::vector<std::string> perCpu;
    // Per-CPU charts cannot overlay one line per run, so each run gets its own chart, and they are
    // set side by side.
    for (size_t i = 0; i < count; ++i) {
        perCpu.push_back(PerCpu(*runs[i], RunLabel(i, count)));
    }
    cpu += Side(perCpu);
    body += Section("cpu", "CPU", cpu);

    std::string memory = Chart("Run queue", "runnable tasks", compared,
                               [](const RunData& r) { return r.vmstat.runQueue.Values("runnable"); });
    memory += Chart("Free memory", "MiB", compared, [](const RunData& r) { return r.vmstat.memoryMiB.Values("free"); });
    memory += Chart("Swap out", "KiB/s", compared, [](const RunData& r) { return r.vmstat.swap.Values("swap out"); });
    body += Section("memory", "Run queue, memory and swap", memory);

    std::string disk = Chart("Disk read, all devices", "kB/s", compared,
                             [](const RunData& r) { return SumOver(r.iostat.readKBs); });
    disk += Chart("Disk write, all devices", "kB/s", compared,
                  [](const RunData& r) { return SumOver(r.iostat.writeKBs); });
    body += Section("disk", "Disks", disk);

    std::string net = Chart("Network receive, all interfaces", "kB/s", compared,
                            [](const RunData& r) { return SumOver(r.sar.rxKBs); });
    net += Chart("Network transmit, all interfaces", "kB/s", compared,
                 [](const RunData& r) { return SumOver(r.sar.txKBs); });
    body += Section("network", "Network", net);

    body += Section("processes", "Busiest processes", ProcessTable(compared));
    body += FlameGraphs(compared, pageDir);
    return HtmlPage("Welbrin runs compared", body);
}

std::string BuildComparePage(const RunData& before, const RunData& after, const std::string& pageDir)
{
    // The two-run form: `before` is run 0, the base, and `after` is measured against it.
    return BuildComparePage(std::vector<const RunData*>{&before, &after}, pageDir);
}
