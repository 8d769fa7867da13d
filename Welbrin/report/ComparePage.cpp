// Two runs side by side: the same charts with both runs overlaid (the x
// axis in seconds since each run's first sample, so runs at different times
// line up), the headline figures with their differences, both flame graphs.

#include <algorithm>
#include <cmath>
#include <map>

#include "HtmlText.h"
#include "PageParts.h"
#include "ReportPage.h"
#include "RunScope.h"
#include "SvgChart.h"

using namespace PageParts;

namespace {

LineChartSpec Overlaid(const std::string& title, const std::string& unit, const std::vector<double>& before,
                       const std::vector<double>& after)
{
    LineChartSpec spec;
    spec.title = title;
    spec.unit = unit;
    const size_t n = std::max(before.size(), after.size());
    for (size_t i = 0; i < n; ++i) {
        spec.xLabels.push_back(std::to_string(i + 1) + " s");
    }
    spec.series = {{"before", before}, {"after", after}};
    return spec;
}

// The line over figures that do not compare, naming why.
std::string ScopeMark(unsigned marked, const std::string& what)
{
    if (marked == 0) {
        return "";
    }
    return "<p class=\"note scope\" data-scope=\"" + AspectKeys(marked) + "\">" +
           HtmlEscape(what + " do not compare: the runs differ in " + AspectWords(marked) + " (see the top).") +
           "</p>\n";
}

std::string ScopeNotes(const std::vector<ScopeDifference>& differences)
{
    std::string out;
    for (const ScopeDifference& d : differences) {
        out += "<p class=\"note\" data-scope-difference=\"" + d.key + "\">" + HtmlEscape(d.text) + "</p>\n";
    }
    return out;
}

// One chart per metric, overlaid; `pick` gives a run's line.
template <typename Pick>
std::string Chart(const std::string& title, const std::string& unit, const RunData& a, const RunData& b, Pick pick)
{
    return RenderLineChart(Overlaid(title, unit, pick(a), pick(b)));
}

std::string HeadlineSection(const RunData& a, const RunData& b, unsigned differing)
{
    const auto before = HeadlineFigures(a);
    const auto after = HeadlineFigures(b);
    std::string rows;
    rows += "<table class=\"compare\">\n<tr><th>Figure</th><th>Unit</th><th>Before</th><th>After</th>"
            "<th>Difference</th><th>Change</th><th>Does not compare</th></tr>\n";
    for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
        const double x = before[i].value;
        const double y = after[i].value;
        const double diff = y - x;
        const double change = std::isfinite(diff) && x != 0 ? diff / std::fabs(x) * 100 : NAN;
        const std::string diffText = FormatNumber(diff);
        const unsigned marked = before[i].scope & differing;
        rows += "<tr data-figure=\"" + HtmlEscape(before[i].name) + "\" data-difference=\"" + HtmlEscape(diffText) +
                "\"" + (marked ? " class=\"scope\" data-scope=\"" + AspectKeys(marked) + "\"" : std::string()) +
                "><td>" + HtmlEscape(before[i].name) + "</td><td>" + HtmlEscape(before[i].unit) +
                "</td><td class=\"num\">" + FormatNumber(x) + "</td><td class=\"num\">" + FormatNumber(y) +
                "</td><td class=\"num\">" + (std::isfinite(diff) && diff > 0 ? "+" : "") + diffText +
                "</td><td class=\"num\">" +
                (std::isfinite(change) ? (change > 0 ? "+" : "") + FormatNumber(change, 1) + " %" : "/") +
                "</td><td>" + HtmlEscape(marked ? AspectWords(marked) + " differs" : "") + "</td></tr>\n";
    }
    rows += "</table>\n";
    return Section("glance", "Headline figures", rows);
}

std::string ProcessShown(const RunData& run)
{
    if (!run.hasRecord) {
        return "not recorded";
    }
    return run.record.pid == -1 ? "whole system" : std::to_string(run.record.pid);
}

size_t Outcomes(const RunRecord& record, const std::string& outcome)
{
    return static_cast<size_t>(std::count_if(record.tasks.begin(), record.tasks.end(),
                                             [&](const ReportTask& t) { return t.outcome == outcome; }));
}

std::string FactsSection(const RunData& a, const RunData& b)
{
    auto row = [](const std::string& name, const std::string& x, const std::string& y) {
        return std::vector<std::string>{HtmlEscape(name), HtmlEscape(x.empty() ? "unknown" : x),
                                        HtmlEscape(y.empty() ? "unknown" : y)};
    };
    const RunRecord& x = a.record;
    const RunRecord& y = b.record;
    std::vector<std::vector<std::string>> rows = {
        row("Directory", a.dir, b.dir),
        row("Host", x.host, y.host),
        row("Kernel", x.kernel, y.kernel),
        row("Processor", x.processor, y.processor),
        row("CPUs", x.cpusConfigured > 0 ? std::to_string(x.cpusConfigured) : "",
            y.cpusConfigured > 0 ? std::to_string(y.cpusConfigured) : ""),
        row("Start", FormatEpoch(x.startEpoch), FormatEpoch(y.startEpoch)),
        row("Collection time", x.seconds > 0 ? std::to_string(x.seconds) + " s" : "",
            y.seconds > 0 ? std::to_string(y.seconds) + " s" : ""),
        row("Process", ProcessShown(a), ProcessShown(b)),
        row("CPU list", a.hasRecord ? x.cpuList : "", b.hasRecord ? y.cpuList : ""),
        row("Welbrin", x.version, y.version),
        row("Failed tasks", std::to_string(Outcomes(x, "failed")), std::to_string(Outcomes(y, "failed"))),
        row("Tasks without data", std::to_string(Outcomes(x, "no data")), std::to_string(Outcomes(y, "no data"))),
    };
    std::string body;
    for (const RunData* run : {&a, &b}) {
        if (!run->recordNote.empty()) {
            body += Note(run->dir + ": " + run->recordNote);
        }
    }
    return Section("run", "The two runs", body + Table({"", "Before", "After"}, rows, "class=\"facts\""));
}

std::string Side(const std::string& left, const std::string& right)
{
    return "<div style=\"display:grid;grid-template-columns:1fr 1fr;gap:1em\"><div>" + left + "</div><div>" + right +
           "</div></div>\n";
}

std::string PerCpu(const RunData& run, const std::string& label)
{
    LineChartSpec spec;
    spec.title = "CPU utilisation per CPU, " + label;
    spec.unit = "% busy";
    spec.xLabels = run.mpstat.busy.Labels();
    for (const auto& name : run.mpstat.busy.Names()) {
        if (name != "all") {
            spec.series.push_back({"CPU " + name, run.mpstat.busy.Values(name)});
        }
    }
    return RenderLineChart(spec);
}

// CPU per command (processes of one name added up): process ids differ
// between runs, names stay.
std::map<std::string, double> CpuByCommand(const RunData& run)
{
    std::map<std::string, double> out;
    for (const TaskLoad& t : run.pidstat.processes) {
        out[t.command] += t.meanCpu;
    }
    return out;
}

std::string ProcessTable(const RunData& a, const RunData& b, unsigned differing)
{
    // pidstat watched the process of -p, else every process.
    std::string notes = ScopeMark(differing & kScopeProcess, "The busiest processes");
    for (const RunData* run : {&a, &b}) {
        if (!run->pidstatText.note.empty()) {
            notes += Note(run->dir + ": " + run->pidstatText.note);
        }
    }
    const auto x = CpuByCommand(a);
    const auto y = CpuByCommand(b);
    std::vector<std::pair<double, std::string>> ranked;
    std::map<std::string, bool> seen;
    for (const auto* side : {&x, &y}) {
        for (const auto& entry : *side) {
            if (!seen[entry.first]) {
                seen[entry.first] = true;
                const double before = x.count(entry.first) ? x.at(entry.first) : 0;
                const double after = y.count(entry.first) ? y.at(entry.first) : 0;
                ranked.push_back({std::max(before, after), entry.first});
            }
        }
    }
    std::sort(ranked.begin(), ranked.end(), [](const auto& l, const auto& r) { return l.first > r.first; });
    std::string out = notes + "<table class=\"compare-processes\">\n<tr><th>Command</th><th>CPU % before</th>"
                      "<th>CPU % after</th><th>Difference</th></tr>\n";
    for (size_t i = 0; i < ranked.size() && i < 12; ++i) {
        const std::string& command = ranked[i].second;
        const double before = x.count(command) ? x.at(command) : 0;
        const double after = y.count(command) ? y.at(command) : 0;
        const std::string diff = FormatNumber(after - before);
        out += "<tr data-process=\"" + HtmlEscape(command) + "\" data-difference=\"" + diff + "\"><td>" +
               HtmlEscape(command) + "</td><td class=\"num\">" + FormatNumber(before) + "</td><td class=\"num\">" +
               FormatNumber(after) + "</td><td class=\"num\">" + (after > before ? "+" : "") + diff +
               "</td></tr>\n";
    }
    return out + "</table>\n";
}

}  // namespace

std::string BuildComparePage(const RunData& a, const RunData& b, const std::string& pageDir)
{
    const std::vector<ScopeDifference> differences = ScopeDifferences(a, b);
    const unsigned differing = DifferingAspects(differences);
    std::string body = "<h1>Welbrin runs compared</h1>\n<p>Before: <code>" + HtmlEscape(a.dir) +
                       "</code><br>After: <code>" + HtmlEscape(b.dir) + "</code></p>\n";
    body += ScopeNotes(differences);
    body += FactsSection(a, b) + HeadlineSection(a, b, differing);

    std::string cpu = Chart("CPU utilisation, all CPUs", "% busy", a, b,
                            [](const RunData& r) { return r.mpstat.busy.Values("all"); });
    cpu += Side(PerCpu(a, "before"), PerCpu(b, "after"));
    body += Section("cpu", "CPU", cpu);

    std::string memory = Chart("Run queue", "runnable tasks", a, b,
                               [](const RunData& r) { return r.vmstat.runQueue.Values("runnable"); });
    memory += Chart("Free memory", "MiB", a, b, [](const RunData& r) { return r.vmstat.memoryMiB.Values("free"); });
    memory += Chart("Swap out", "KiB/s", a, b, [](const RunData& r) { return r.vmstat.swap.Values("swap out"); });
    body += Section("memory", "Run queue, memory and swap", memory);

    std::string disk = Chart("Disk read, all devices", "kB/s", a, b,
                             [](const RunData& r) { return SumOver(r.iostat.readKBs); });
    disk += Chart("Disk write, all devices", "kB/s", a, b, [](const RunData& r) { return SumOver(r.iostat.writeKBs); });
    body += Section("disk", "Disks", disk);

    std::string net = Chart("Network receive, all interfaces", "kB/s", a, b,
                            [](const RunData& r) { return SumOver(r.sar.rxKBs); });
    net += Chart("Network transmit, all interfaces", "kB/s", a, b,
                 [](const RunData& r) { return SumOver(r.sar.txKBs); });
    body += Section("network", "Network", net);

    body += Section("processes", "Busiest processes", ProcessTable(a, b, differing));

    std::string flames;
    const std::string prefixA = RelativeUrl(pageDir, a.dir);
    const std::string prefixB = RelativeUrl(pageDir, b.dir);
    auto graph = [](const RunData& run, size_t i, const std::string& prefix) {
        if (i >= run.flameGraphs.size()) {
            return std::string();
        }
        const FlameGraphFile& g = run.flameGraphs[i];
        return FlameGraphOfTask(g, FindTask(run, {g.task, g.title}), prefix);
    };
    for (size_t i = 0; i < a.flameGraphs.size() || i < b.flameGraphs.size(); ++i) {
        unsigned scope = 0;
        std::vector<std::string> titles;
        for (const RunData* run : {&a, &b}) {
            if (i < run->flameGraphs.size()) {
                scope |= run->flameGraphs[i].scope;
                titles.push_back(run->flameGraphs[i].title);
            }
        }
        // A Java graph of one run stands beside the on-CPU graph of the other.
        const std::string what = titles.size() == 2 && titles[0] != titles[1]
                                     ? "The " + titles[0] + " and the " + titles[1]
                                     : "The two " + titles.front() + "s";
        flames += ScopeMark(scope & differing, what);
        flames += Side("<p><b>Before</b></p>" + graph(a, i, prefixA), "<p><b>After</b></p>" + graph(b, i, prefixB));
    }
    body += Section("flamegraphs", "Flame graphs", flames);
    return HtmlPage("Welbrin runs compared", body);
}
