/*
 * HTML building blocks shared by the report's sections (sections, notes, numbers, tables, raw tool
 * output, flame graphs, relative URLs), and the headline figures of a run. Text from the run goes
 * through HtmlEscape before it reaches markup. NumberCell prefixes numeric cells with a 0x01 byte,
 * which Table turns into a "num" cell, so every other cell must arrive already escaped.
 * HeadlineFigures gathers mpstat, vmstat, iostat, sar, perf and numastat data into one list, with
 * NaN wherever a figure cannot be computed.
 */
#include "PageParts.h"

#include <cmath>
#include <cstdio>

#include "HtmlText.h"
#include "ResultFiles.h"
#include "Text.h"

namespace PageParts {

std::string Section(const std::string& id, const std::string& title, const std::string& body)
{
    // The id and body go in unescaped, while the title is escaped.
    return "<section id=\"" + id + "\">\n<h2>" + HtmlEscape(title) + "</h2>\n" + body + "</section>\n";
}

std::string Note(const std::string& text)
{
    return "<p class=\"note\">" + HtmlEscape(text) + "</p>\n";
}

std::string FormatNumber(double value, int decimals)
{
    // Non-finite values print as "/", the mark PerfRatioNote explains.
    if (!std::isfinite(value)) {
        return "/";
    }
    char buf[64];
    // Magnitudes of 1e15 and up switch to four significant digits, e.g. 1.23456e17 prints
    // "1.235e+17".
    if (std::fabs(value) >= 1e15) {
        std::snprintf(buf, sizeof(buf), "%.4g", value);
    } else {
        std::snprintf(buf, sizeof(buf), "%.*f", decimals, value);
    }
    std::string text = buf;
    // No "-0.00": a difference of nothing has no sign.
    if (text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) {
        text.erase(0, 1);
    }
    return text;
}

std::string NumberCell(double value, int decimals)
{
    // The 0x01 byte marks the cell as numeric; Table strips it.
    return "\x01" + FormatNumber(value, decimals);
}

std::string Table(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                  const std::string& attributes)
{
    std::string out = "<table" + (attributes.empty() ? "" : " " + attributes) + ">\n";
    // A table of facts has no column names: no empty header row above it.
    bool named = false;
    for (const auto& h : header) {
        // A header of only empty strings produces no header row.
        named = named || !h.empty();
    }
    if (named) {
        out += "<tr>";
        for (const auto& h : header) {
            out += "<th>" + HtmlEscape(h) + "</th>";
        }
        out += "</tr>\n";
    }
    for (const auto& row : rows) {
        out += "<tr>";
        for (const auto& cell : row) {
            // Cells without the marker are inserted verbatim, so callers escape them beforehand.
            if (!cell.empty() && cell[0] == '\x01') {
                out += "<td class=\"num\">" + cell.substr(1) + "</td>";
            } else {
                out += "<td>" + cell + "</td>";
            }
        }
        out += "</tr>\n";
    }
    return out + "</table>\n";
}

std::string RawText(const std::string& summary, const ToolText& text, size_t maxLines)
{
    // A note on the tool text replaces its output entirely.
    if (!text.note.empty()) {
        return Note(text.note);
    }
    std::string shown;
    size_t lines = 0;
    for (const std::string& line : ReportText::SplitLines(text.output)) {
        // With maxLines 3 and five lines, three lines are shown followed by the pointer to the
        // file. With exactly three lines, no pointer is added.
        if (++lines > maxLines) {
            shown += "... (the rest is in " + text.file + ")\n";
            break;
        }
        shown += line + "\n";
    }
    return "<details><summary>" + HtmlEscape(summary) + " <small>(" + HtmlEscape(text.file) +
           ")</small></summary>\n<pre>" + HtmlEscape(shown) + "</pre></details>\n";
}

void AddSeries(LineChartData& chart, const SampleTable& table, const std::string& suffix)
{
    for (const auto& name : table.Names()) {
        // The suffix is appended to every series name.
        chart.series.push_back({name + suffix, table.Values(name)});
    }
}

LineChartData ChartOf(const std::string& title, const std::string& unit, const SampleTable& table,
                      const std::vector<std::string>& names, const std::string& suffix)
{
    LineChartData chart;
    chart.title = title;
    chart.unit = unit;
    chart.xLabels = table.Labels();
    // An empty name list takes every series. Otherwise only listed names the table has are taken,
    // in the order given.
    if (names.empty()) {
        AddSeries(chart, table, suffix);
    } else {
        for (const auto& name : names) {
            if (table.Has(name)) {
                chart.series.push_back({name + suffix, table.Values(name)});
            }
        }
    }
    return chart;
}

std::vector<double> SumOver(const SampleTable& table)
{
    // Each sample starts as NaN and turns numeric at its first finite value. A sample no series
    // has stays NaN, so MeanOf skips it instead of averaging in a 0.
    std::vector<double> sum(table.Samples(), NAN);
    for (const auto& name : table.Names()) {
        const auto values = table.Values(name);
        for (size_t i = 0; i < values.size(); ++i) {
            if (std::isfinite(values[i])) {
                sum[i] = (std::isfinite(sum[i]) ? sum[i] : 0) + values[i];
            }
        }
    }
    return sum;
}

std::string UrlPath(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Letters, digits, "-._~" and "/" are kept, and every other byte is percent-encoded: a
        // space becomes %20, and the UTF-8 bytes C3 A9 become %C3%A9.
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

namespace {
// Empty parts are dropped, so "a//b/" gives "a" and "b".
std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char c : path) {
        if (c == '/') {
            if (!part.empty()) {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) {
        parts.push_back(part);
    }
    return parts;
}
}  // namespace

std::string RelativeUrl(const std::string& fromDir, const std::string& to)
{
    const auto from = Components(fromDir);
    const auto target = Components(to);
    size_t common = 0;
    // From "r/x" to "r/y/z", one component is common, giving "../y/z/"; equal paths give "".
    while (common < from.size() && common < target.size() && from[common] == target[common]) {
        ++common;
    }
    std::string out;
    for (size_t i = common; i < from.size(); ++i) {
        out += "../";
    }
    for (size_t i = common; i < target.size(); ++i) {
        out += UrlPath(target[i]) + "/";
    }
    return out;
}

std::string OutcomeClass(const std::string& outcome)
{
    // "no data" becomes "nodata" because a class name cannot hold a space; unrecognised outcomes
    // map to "unknown".
    if (outcome == "ok" || outcome == "failed") {
        return outcome;
    }
    return outcome == "no data" ? "nodata" : "unknown";
}

std::string TaskSaying(const ReportTask* task)
{
    if (task == nullptr) {
        return "";
    }
    std::string out;
    // A null task gives nothing. A "no data" task gets its reason, or a default one, followed by
    // each of its notes.
    if (task->outcome == "no data") {
        out += "<p class=\"nodata\" data-outcome=\"no data\">No data: " +
               HtmlEscape(task->reason.empty() ? "the tool found nothing to show" : task->reason) + "</p>\n";
    }
    for (const std::string& note : task->notes) {
        out += Note(note);
    }
    return out;
}

namespace {
std::string FlameGraphBody(const FlameGraphFile& graph, const std::string& prefix)
{
    if (!graph.usable) {
        return Note(graph.note);
    }
    // The prefix leads from the page to the graph file; the whole URL is escaped for the
    // attribute.
    const std::string url = HtmlEscape(prefix + UrlPath(graph.file));
    const std::string name = HtmlEscape(graph.file);
    const std::string openAlone = "<p><a href=\"" + url + "\">open " + name + " alone</a>";
    const bool html = graph.file.size() > 5 && graph.file.compare(graph.file.size() - 5, 5, ".html") == 0;
    // A graph's script runs only when the reader opens it on its own, never
    // inside the page: an image runs none, and the names in a graph come from
    // the processes of the machine, which anyone can name.
    if (html) {
        return openAlone + " (the Java flame graph is drawn by its own script)</p>\n";
    }
    return "<img class=\"flamegraph\" src=\"" + url + "\" alt=\"" + name +
           "\" style=\"width:100%;height:auto\" data-file=\"" + name + "\">\n" + openAlone + " (zoom and search)</p>\n";
}
}  // namespace

std::string FlameGraph(const FlameGraphFile& graph, const std::string& prefix)
{
    return "<h3>" + HtmlEscape(graph.title) + "</h3>\n" + FlameGraphBody(graph, prefix);
}

std::string FlameGraphOfTask(const FlameGraphFile& graph, const ReportTask* task, const std::string& prefix)
{
    // For a task with no data, only its saying is shown and the graph is left out.
    const bool noData = task != nullptr && task->outcome == "no data";
    return "<h3>" + HtmlEscape(graph.title) + "</h3>\n" + TaskSaying(task) +
           (noData ? "" : FlameGraphBody(graph, prefix));
}

namespace {
// What each thing perf prints instead of a count means for the reader.
struct UncountedMeaning {
    const char* status;  // as UncountedRatioEvents groups them
    const char* shown;
    const char* meaning;
};
// An empty status means the event is absent from perf's output, and "0" means it was counted as
// zero.
const UncountedMeaning kUncountedMeanings[] = {
    {"<not supported>", "<not supported>",
     " (this machine offers perf no such counter; virtual machines often have no hardware counters)"},
    {"<not counted>", "<not counted>",
     " (the counters existed but never ran: the measured process did not run on a CPU during the collection, "
     "or every counter was in use)"},
    {"", "not in perf's output", ""},
    {"0", "counted 0", " (nothing to divide by)"},
};
}  // namespace

std::string PerfRatioNote(const PerfStatData& perf)
{
    std::string line;
    for (const PerfUncounted& group : UncountedRatioEvents(perf)) {
        // A status of a perf this table does not know stands as perf wrote it.
        std::string said = group.status;
        for (const UncountedMeaning& m : kUncountedMeanings) {
            // Statuses in the table are distinct, so at most one entry matches.
            if (group.status == m.status) {
                said = std::string(m.shown) + m.meaning;
            }
        }
        // Groups are joined with "; ", each as its events, then a colon and the meaning of their
        // status.
        line += (line.empty() ? "" : "; ") + Text::Join(group.events, ", ") + ": " + said;
    }
    return line.empty() ? "" : "Ratios without a value (\"/\") lack counts of their events: " + line + ".";
}

namespace {
double MeanOf(const std::vector<double>& values)
{
    double sum = 0;
    size_t n = 0;
    for (const double v : values) {
        if (std::isfinite(v)) {
            sum += v;
            ++n;
        }
    }
    // With no finite value, the mean is NaN and prints as "/".
    return n == 0 ? NAN : sum / static_cast<double>(n);
}

double MaxOver(const SampleTable& table)
{
    double best = NAN;
    for (const auto& name : table.Names()) {
        const double m = table.Max(name);
        // Any comparison with NaN is false, so the first finite maximum is taken while best is
        // still NaN, and larger ones replace it.
        if (std::isfinite(m) && !(m <= best)) {
            best = m;
        }
    }
    return best;
}

double NumaChange(const RunData& run, const std::string& row)
{
    const NumaTable* before = run.numa.before.Find("Per-node numastat info (in MBs)");
    const NumaTable* after = run.numa.after.Find("Per-node numastat info (in MBs)");
    if (before == nullptr || after == nullptr || before->rows.count(row) == 0 || after->rows.count(row) == 0) {
        return NAN;
    }
    // Compares the last value of the row, which numastat's layout puts in the Total column, after
    // against before.
    return after->rows.at(row).back() - before->rows.at(row).back();
}

double PerfRatio(const RunData& run, size_t index)
{
    // An index past the ratios, or a ratio whose value is not known, gives NaN.
    return index < run.perf.ratios.size() && run.perf.ratios[index].known ? run.perf.ratios[index].value : NAN;
}

double PerfRate(const RunData& run, const std::string& base)
{
    double v = 0;
    // A count over elapsed seconds, e.g. 5000 switches in 2.5 s gives 2000/s. A missing or
    // non-positive elapsed time, or a missing count, gives NaN.
    if (!run.perf.hasElapsed || run.perf.elapsedSeconds <= 0 || !run.perf.Sum(base, v)) {
        return NAN;
    }
    return v / run.perf.elapsedSeconds;
}
}  // namespace

std::vector<Headline> HeadlineFigures(const RunData& run)
{
    // The result file each figure points back to.
    const std::string& cpu = ResultFileName(ResultFile::SystemCpuLoad);
    const std::string& memory = ResultFileName(ResultFile::MemoryLoad);
    const std::string& disk = ResultFileName(ResultFile::DiskIostat);
    const std::string& net = ResultFileName(ResultFile::NetworkSar);
    const std::string& perf = ResultFileName(ResultFile::PerfStat);
    const std::string& numa = ResultFileName(ResultFile::Numastat);
    // A mean with the samples it is the mean of.
    auto mean = [](const std::string& name, const std::string& unit, const std::vector<double>& samples,
                   const std::string& file) { return Headline{name, unit, MeanOf(samples), 0, file, samples}; };
    return {
        mean("CPU busy, all CPUs (mean)", "%", run.mpstat.busy.Values("all"), cpu),
        {"CPU busy, all CPUs (peak)", "%", run.mpstat.busy.Max("all"), 0, cpu},
        mean("CPU user (mean)", "%", run.mpstat.split.Values("user"), cpu),
        mean("CPU system (mean)", "%", run.mpstat.split.Values("system"), cpu),
        mean("CPU iowait (mean)", "%", run.mpstat.split.Values("iowait"), cpu),
        mean("Runnable tasks (mean)", "", run.vmstat.runQueue.Values("runnable"), memory),
        mean("Blocked tasks (mean)", "", run.vmstat.runQueue.Values("blocked"), memory),
        mean("Free memory (mean)", "MiB", run.vmstat.memoryMiB.Values("free"), memory),
        mean("Available memory (mean)", "MiB", run.vmstat.memoryMiB.Values("available"), memory),
        mean("Swap in (mean)", "KiB/s", run.vmstat.swap.Values("swap in"), memory),
        mean("Swap out (mean)", "KiB/s", run.vmstat.swap.Values("swap out"), memory),
        mean("Disk read, all devices (mean)", "kB/s", SumOver(run.iostat.readKBs), disk),
        mean("Disk write, all devices (mean)", "kB/s", SumOver(run.iostat.writeKBs), disk),
        {"Disk utilisation, busiest device (peak)", "%", MaxOver(run.iostat.util), 0, disk},
        mean("Network receive, all interfaces (mean)", "kB/s", SumOver(run.sar.rxKBs), net),
        mean("Network transmit, all interfaces (mean)", "kB/s", SumOver(run.sar.txKBs), net),
        mean("Network errors (mean)", "/s", SumOver(run.sar.errors), net),
        mean("Network drops (mean)", "/s", SumOver(run.sar.drops), net),
        mean("TCP retransmits (mean)", "/s", run.sar.tcp.Values("retrans/s"), net),
        // perf stat counts the process of -p, else the whole system.
        {"Context switches (perf)", "/s", PerfRate(run, "context-switches"), kScopeProcess, perf},
        {"IPC", "", PerfRatio(run, 0), kScopeProcess, perf},
        {"Branch misses", "%", PerfRatio(run, 1), kScopeProcess, perf},
        {"Cache misses", "%", PerfRatio(run, 2), kScopeProcess, perf},
        // Totals over the collection time, not rates.
        {"NUMA hits during the run", "MB", NumaChange(run, "Numa_Hit"), kScopeTime, numa},
        {"NUMA misses during the run", "MB", NumaChange(run, "Numa_Miss"), kScopeTime, numa},
    };
}

}  // namespace PageParts
