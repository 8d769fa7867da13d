/*
 * Builds the HTML page of one run from a parsed RunData. BuildRunPage writes the title and a
 * navigation bar, then the machine context, then each section in a fixed order; the bar's anchors
 * must match the ids the section functions give Section. Each figure section reads only its own
 * part of RunData. When that tool's text carries a note, the note stands in place of the charts.
 * TaskSection puts what the collecting task said ahead of a section's body, finding the task
 * through the kSectionTasks table.
 */
#include "ReportPage.h"

#include <cmath>

#include "CostSection.h"
#include "HtmlText.h"
#include "MachineContextHtml.h"
#include "PageParts.h"
#include "RunFiles.h"
#include "SvgChart.h"

using namespace PageParts;

namespace {

// Per-CPU charts hold this many CPUs each, so a large server's page stays
// readable.
constexpr size_t kCpusPerChart = 16;
// The process and thread tables and the thread bar chart stop at this many entries; the parse
// sorts busiest first, so these are the busiest ten.
constexpr size_t kTableRows = 10;

// The substitution happens before escaping, so an empty field reads "unknown" and never shows as a
// blank cell.
std::string Text(const std::string& s)
{
    return HtmlEscape(s.empty() ? "unknown" : s);
}

// Splits whole seconds into minutes and remainder, e.g. 125 gives "2 min 5 s". A negative span, an
// end before the start, reads "unknown".
std::string Duration(long long seconds)
{
    if (seconds < 0) {
        return "unknown";
    }
    return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
}

// The task whose figures each section shows, by the names the run record
// and the files give it.
struct SectionTask {
    // Matched against the id passed to TaskSection.
    const char* section;
    // Tried in turn by FindTask; "processes" lists two names so that either name finds the pidstat
    // task.
    std::vector<std::string> names;
};
// Sections missing from this table (glance, flamegraphs, files) get no task saying.
const SectionTask kSectionTasks[] = {
    {"cpu", {"system load"}},   {"memory", {"memory load"}},
    {"disk", {"disk load"}},    {"network", {"network load"}},
    {"processes", {"pidstat", "pidstat load"}},
    {"numa", {"NUMA load"}},    {"perf", {"perf stat"}},
};

// A section of one task's figures, with what the task said of them first.
std::string TaskSection(const RunData& run, const std::string& id, const std::string& title, const std::string& body)
{
    // The first entry whose id matches wins. An id missing from the table falls through to a bare
    // section.
    for (const SectionTask& s : kSectionTasks) {
        if (id == s.section) {
            return Section(id, title, TaskSaying(FindTask(run, s.names)) + body);
        }
    }
    return Section(id, title, body);
}

// The run's facts and the outcome of every task. The options rows differ depending on whether a
// run record was read.
std::string RunSection(const RunData& run)
{
    const RunRecord& r = run.record;
    std::string body;
    if (!run.recordNote.empty()) {
        body += Note(run.recordNote);
    }
    // For example, 64 configured and 60 online gives "64 configured, 60 online". The online part
    // is dropped when it is not positive, and a non-positive configured count reads "unknown".
    const std::string cpus = r.cpusConfigured <= 0 ? "unknown"
                             : std::to_string(r.cpusConfigured) + " configured" +
                                   (r.cpusOnline > 0 ? ", " + std::to_string(r.cpusOnline) + " online" : "");
    // KiB over 1048576 gives GiB, e.g. 16777216 KiB shows as 16.0 GiB; a zero or negative size
    // reads "unknown".
    const std::string memory =
        r.memoryKiB > 0 ? FormatNumber(static_cast<double>(r.memoryKiB) / 1048576.0, 1) + " GiB" : "unknown";
    // Free-text fields go through Text so empties read "unknown". Strings built above already hold
    // their own fallback and are only escaped. Duration needs both epochs to be positive.
    std::vector<std::vector<std::string>> facts = {
        {"Host", Text(r.host)},
        {"Kernel", Text(r.kernel)},
        {"Architecture", Text(r.arch)},
        {"Processor", Text(r.processor)},
        {"CPUs", HtmlEscape(cpus)},
        {"Memory", HtmlEscape(memory)},
        {"Start", Text(FormatEpoch(r.startEpoch))},
        {"End", Text(FormatEpoch(r.endEpoch))},
        {"Duration", HtmlEscape(r.startEpoch > 0 && r.endEpoch > 0 ? Duration(r.endEpoch - r.startEpoch) : "unknown")},
    };
    // Only a record holds the command-line options. Without one, the collection time is counted
    // from mpstat's samples and the options are marked unknown.
    if (run.hasRecord) {
        facts.push_back({"Collection time", HtmlEscape(std::to_string(r.seconds) + " s (-t)")});
        // A pid of -1 stands for the whole system rather than one process.
        facts.push_back({"Process", HtmlEscape(r.pid == -1 ? "whole system" : std::to_string(r.pid) + " (-p)")});
        facts.push_back({"CPU list", Text(r.cpuList)});
        facts.push_back({"Keyword", HtmlEscape(r.keyword.empty() ? "none" : r.keyword)});
        facts.push_back({"Log level", HtmlEscape(r.logLevel.empty() ? "none given" : r.logLevel)});
        facts.push_back({"Welbrin", Text(r.version)});
    } else {
        facts.push_back({"Collection time",
                         HtmlEscape(r.seconds > 0 ? std::to_string(r.seconds) + " s (mpstat samples)" : "unknown")});
        facts.push_back({"Options", "unknown (not recorded)"});
    }
    body += Table({"", ""}, facts, "class=\"facts\"");

    body += "<h3>Tasks</h3>\n";
    // "files" means there was no task list in the record, so the outcomes were inferred; the note
    // tells the reader so.
    if (r.tasksFrom == "files") {
        body += Note("Outcomes judged from the files each task left in the directory.");
    }
    std::vector<std::vector<std::string>> tasks;
    for (const ReportTask& t : r.tasks) {
        std::string notes;
        // Each note is escaped on its own before the notes are joined, so the <br> between them
        // stays markup.
        for (const std::string& note : t.notes) {
            notes += (notes.empty() ? "" : "<br>") + HtmlEscape(note);
        }
        // The outcome's CSS class comes from OutcomeClass, letting the stylesheet colour each
        // outcome.
        tasks.push_back({HtmlEscape(t.name),
                         "<span class=\"" + OutcomeClass(t.outcome) + "\">" + HtmlEscape(t.outcome) + "</span>",
                         HtmlEscape(t.reason), notes});
    }
    body += Table({"Task", "Outcome", "Reason or the tool's words", "Notes"}, tasks, "class=\"tasks\"");
    return Section("run", "The run", body);
}

// The settings the figures were taken with, first: a reader compares runs
// by them before any figure.
std::string ContextTop(const RunData& run)
{
    // Without a record this adds nothing. A record without a context gives only a note with the
    // recorded reason.
    const RunRecord& r = run.record;
    if (!run.hasRecord) {
        return "";
    }
    if (!r.context) {
        return Note("The machine's context is not known: " + r.contextNote + ".");
    }
    std::string html;
    // The pending-BIOS line comes ahead of the context here and is repeated at the end of the
    // page.
    if (BiosChangesPending(r)) {
        html += "<p class=\"note bios-pending\">" + HtmlEscape(kBiosChangesPendingLine) + "</p>\n";
    }
    return html + MachineContextHtml(*r.context);
}

std::string GlanceSection(const RunData& run)
{
    std::vector<std::vector<std::string>> rows;
    for (const Headline& h : HeadlineFigures(run)) {
        rows.push_back({HtmlEscape(h.name), NumberCell(h.value), HtmlEscape(h.unit)});
    }
    const std::string ratios = PerfRatioNote(run.perf);
    // The ratio note is shown only when perf counted something and the note is not empty.
    return Section("glance", "At a glance",
                   Table({"Figure", "Value", "Unit"}, rows, "class=\"headline\"") +
                       (ratios.empty() || run.perf.counters.empty() ? "" : Note(ratios)));
}

std::string CpuSection(const RunData& run)
{
    std::string body;
    // The note replaces the whole section, top's text included. The memory, disk and network
    // sections keep their raw text below their note.
    if (!run.cpuText.note.empty()) {
        return TaskSection(run, "cpu", "CPU", Note(run.cpuText.note));
    }
    LineChartData all = ChartOf("CPU utilisation, all CPUs", "%", run.mpstat.split);
    // The overall busy series goes in at the front, ahead of the split series ChartOf built, so it
    // is the first line of the chart.
    all.series.insert(all.series.begin(), {"busy", run.mpstat.busy.Values("all")});
    body += RenderLineChart(all);
    // Every CPU except the "all" aggregate, kept in the table's series order.
    std::vector<std::string> cpus;
    for (const auto& name : run.mpstat.busy.Names()) {
        if (name != "all") {
            cpus.push_back(name);
        }
    }
    // Groups of kCpusPerChart: 40 CPUs give charts of 16, 16 and 8. The min clamps the last group,
    // and the casts suit iterator arithmetic.
    for (size_t first = 0; first < cpus.size(); first += kCpusPerChart) {
        const std::vector<std::string> group(cpus.begin() + static_cast<long>(first),
                                             cpus.begin() + static_cast<long>(std::min(cpus.size(), first + kCpusPerChart)));
        std::string title = "CPU utilisation per CPU";
        // The range in the title is only needed when there is more than one chart. It names the
        // group's first and last series as they appear in the table.
        if (cpus.size() > kCpusPerChart) {
            title += ", CPUs " + group.front() + " to " + group.back();
        }
        LineChartData chart = ChartOf(title, "% busy", run.mpstat.busy, group);
        for (auto& s : chart.series) {
            // Renamed after ChartOf has picked the series by their table names, so the lookup
            // still works.
            s.name = "CPU " + s.name;
        }
        body += RenderLineChart(chart);
    }
    body += "<p>A gap in a CPU's line: the CPU was offline in those seconds.</p>\n";
    body += RawText("top at the end of the first wave", run.topText, 60);
    return TaskSection(run, "cpu", "CPU", body);
}

std::string MemorySection(const RunData& run)
{
    std::string body;
    // A note replaces only the charts; free and /proc/meminfo are still shown below it.
    if (!run.memoryText.note.empty()) {
        body += Note(run.memoryText.note);
    } else {
        body += RenderLineChart(ChartOf("Run queue", "tasks", run.vmstat.runQueue));
        body += RenderLineChart(ChartOf("Memory", "MiB", run.vmstat.memoryMiB));
        body += RenderLineChart(ChartOf("Swap", "KiB/s", run.vmstat.swap));
    }
    body += RawText("free and /proc/meminfo", run.freeText, 80);
    return TaskSection(run, "memory", "Run queue, memory and swap", body);
}

std::string DiskSection(const RunData& run)
{
    std::string body;
    if (!run.diskText.note.empty()) {
        body += Note(run.diskText.note);
    } else {
        // Read and write series share one chart and one unit, told apart by the suffix each name
        // gets.
        LineChartData throughput = ChartOf("Disk throughput", "kB/s", run.iostat.readKBs, {}, " read");
        AddSeries(throughput, run.iostat.writeKBs, " write");
        body += RenderLineChart(throughput);
        // Latency gets the same paired read/write layout as throughput.
        LineChartData latency = ChartOf("Disk latency", "ms", run.iostat.readAwait, {}, " read");
        AddSeries(latency, run.iostat.writeAwait, " write");
        body += RenderLineChart(latency);
        body += RenderLineChart(ChartOf("Disk utilisation", "%", run.iostat.util));
        body += RenderLineChart(ChartOf("Disk queue size", "requests", run.iostat.queue));
        body += "<p>A device's line starts where the device first showed activity.</p>\n";
    }
    body += RawText("lsblk", run.lsblkText);
    body += RawText("df", run.dfText);
    body += RawText("swap and I/O pressure", run.pressureText);
    return TaskSection(run, "disk", "Disks", body);
}

std::string NetworkSection(const RunData& run)
{
    std::string body;
    if (!run.netText.note.empty()) {
        body += Note(run.netText.note);
    } else {
        // Receive and transmit share one chart, as read and write do in the disk section.
        LineChartData throughput = ChartOf("Network throughput", "kB/s", run.sar.rxKBs, {}, " rx");
        AddSeries(throughput, run.sar.txKBs, " tx");
        body += RenderLineChart(throughput);
        body += RenderLineChart(ChartOf("Network errors", "/s", run.sar.errors));
        body += RenderLineChart(ChartOf("Network drops", "/s", run.sar.drops));
        body += RenderLineChart(ChartOf("TCP", "/s", run.sar.tcp));
    }
    body += RawText("sockets and interface counters", run.socketsText, 120);
    return TaskSection(run, "network", "Network", body);
}

// The columns must line up with ProcessSection's headers. Threads add a TID column and leave out
// RSS.
std::vector<std::vector<std::string>> TaskRows(const std::vector<TaskLoad>& tasks, bool threads)
{
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < tasks.size() && i < kTableRows; ++i) {
        const TaskLoad& t = tasks[i];
        std::vector<std::string> row = {HtmlEscape(t.command), NumberCell(static_cast<double>(t.pid), 0)};
        if (threads) {
            row.push_back(NumberCell(static_cast<double>(t.tid), 0));
        }
        row.push_back(NumberCell(t.meanCpu));
        row.push_back(NumberCell(t.peakCpu));
        if (!threads) {
            // KiB to MiB: 524288 KiB shows as 512.0.
            row.push_back(NumberCell(t.meanRssKiB / 1024.0, 1));
        }
        row.push_back(NumberCell(t.readKBs));
        row.push_back(NumberCell(t.writeKBs));
        row.push_back(NumberCell(t.switchesPerSec, 1));
        rows.push_back(row);
    }
    return rows;
}

std::string ProcessSection(const RunData& run)
{
    // The note replaces every chart and table of the section.
    if (!run.pidstatText.note.empty()) {
        return TaskSection(run, "processes", "Busiest processes and threads", Note(run.pidstatText.note));
    }
    std::string body = RenderLineChart(ChartOf("Busiest processes", "% CPU", run.pidstat.busiestCpu));
    body += "<h3>Processes</h3>\n" +
            Table({"Command", "PID", "CPU % mean", "CPU % peak", "RSS MiB", "read kB/s", "write kB/s", "switches/s"},
                  TaskRows(run.pidstat.processes, false), "class=\"processes\"");
    BarChartData bars;
    bars.title = "Busiest threads";
    bars.unit = "% CPU";
    // Both series are pushed in step with the categories, so index i of each belongs to the same
    // thread.
    ChartSeries mean{"mean", {}};
    ChartSeries peak{"peak", {}};
    for (size_t i = 0; i < run.pidstat.threads.size() && i < kTableRows; ++i) {
        const TaskLoad& t = run.pidstat.threads[i];
        // The label carries the tid because threads of one command share its name.
        bars.categories.push_back(t.command + " (" + std::to_string(t.tid) + ")");
        mean.values.push_back(t.meanCpu);
        peak.values.push_back(t.peakCpu);
    }
    bars.series = {mean, peak};
    body += RenderBarChart(bars);
    body += "<h3>Threads</h3>\n" + Table({"Command", "PID", "TID", "CPU % mean", "CPU % peak", "read kB/s",
                                          "write kB/s", "switches/s"},
                                         TaskRows(run.pidstat.threads, true), "class=\"threads\"");
    return TaskSection(run, "processes", "Busiest processes and threads", body);
}

std::string NumaSection(const RunData& run)
{
    if (!run.numaText.note.empty()) {
        return TaskSection(run, "numa", "NUMA before and after", Note(run.numaText.note));
    }
    std::string body;
    // Only tables that appear, by title, in both snapshots are shown. Rows follow the before
    // snapshot's order.
    for (const NumaTable& before : run.numa.before.tables) {
        const NumaTable* after = run.numa.after.Find(before.title);
        if (after == nullptr || before.columns.empty()) {
            continue;
        }
        // The last column is numastat's total over the nodes.
        BarChartData bars;
        bars.title = "NUMA: " + before.title;
        // Tables whose title mentions MBs get an MB unit; any other table is unitless.
        bars.unit = before.title.find("MBs") != std::string::npos ? "MB" : "";
        ChartSeries b{"before", {}};
        ChartSeries a{"after", {}};
        std::vector<std::vector<std::string>> rows;
        for (const std::string& row : before.rowOrder) {
            const auto it = after->rows.find(row);
            // A row missing from the after snapshot is skipped.
            if (it == after->rows.end()) {
                continue;
            }
            const std::vector<double>& x = before.rows.at(row);
            const std::vector<double>& y = it->second;
            if (x.back() == 0 && y.back() == 0) {
                continue;  // rows of nothing make the chart unreadable
            }
            bars.categories.push_back(row);
            // The bars show only the total column, before and after.
            b.values.push_back(x.back());
            a.values.push_back(y.back());
            std::vector<std::string> cells = {HtmlEscape(row)};
            // Each column gives three cells: before, after, and after minus before. For example,
            // 100 and 130 give a change of 30. Cells stop at the shorter of the two rows.
            for (size_t c = 0; c < x.size() && c < y.size(); ++c) {
                cells.push_back(NumberCell(x[c], 0));
                cells.push_back(NumberCell(y[c], 0));
                cells.push_back(NumberCell(y[c] - x[c], 0));
            }
            rows.push_back(cells);
        }
        bars.series = {b, a};
        body += RenderBarChart(bars);
        std::vector<std::string> header = {""};
        // The header triples follow the before table's columns, matching the cell triples above.
        for (const auto& column : before.columns) {
            header.push_back(column + " before");
            header.push_back(column + " after");
            header.push_back(column + " change");
        }
        body += Table(header, rows, "class=\"numa\"");
    }
    // Nothing was rendered, so no table was shared between the snapshots; the note names the file.
    if (body.empty()) {
        body = Note(run.numaText.file + ": the snapshots before and after have no table in common");
    }
    return TaskSection(run, "numa", "NUMA before and after", body);
}

std::string PerfSection(const RunData& run)
{
    if (!run.perfText.note.empty()) {
        return TaskSection(run, "perf", "perf stat", Note(run.perfText.note));
    }
    std::string body;
    // The elapsed time is appended only when perf printed one.
    if (!run.perf.target.empty()) {
        body += "<p>Counted: " + HtmlEscape(run.perf.target) +
                (run.perf.hasElapsed ? ", " + FormatNumber(run.perf.elapsedSeconds, 3) + " s" : "") + ".</p>\n";
    }
    if (run.perf.multiplexed) {
        body += Note("The counters were multiplexed: the kernel had fewer hardware counters than events, so some "
                     "events were counted only part of the time (running share below) and perf scaled them up. "
                     "Such figures are estimates.");
    }
    std::vector<std::vector<std::string>> rows;
    for (const PerfCounter& c : run.perf.counters) {
        // A counter perf could not count shows its status text in place of a count and has no
        // running share. msec values get two decimals and other values none.
        rows.push_back({HtmlEscape(c.event), c.counted ? NumberCell(c.value, c.unit == "msec" ? 2 : 0) : HtmlEscape(c.status),
                        HtmlEscape(c.unit), c.counted ? NumberCell(c.runningPercent) : "", HtmlEscape(c.comment)});
    }
    body += Table({"Event", "Count", "Unit", "Running %", "perf's note"}, rows, "class=\"perf-counters\"");
    std::vector<std::vector<std::string>> ratios;
    for (const PerfRatio& r : run.perf.ratios) {
        // Percent ratios take two decimals and the rest three. An unknown ratio shows its
        // unknownAs text instead.
        ratios.push_back({HtmlEscape(r.name), r.known ? NumberCell(r.value, r.percent ? 2 : 3) : HtmlEscape(r.unknownAs),
                          r.percent ? "%" : "", HtmlEscape(r.formula)});
    }
    body += "<h3>Derived ratios</h3>\n" + Table({"Ratio", "Value", "", "From"}, ratios, "class=\"perf-ratios\"");
    const std::string why = PerfRatioNote(run.perf);
    if (!why.empty()) {
        body += Note(why);
    }
    return TaskSection(run, "perf", "perf stat", body);
}

std::string FlameSection(const RunData& run, const std::string& prefix)
{
    std::string body;
    for (const FlameGraphFile& graph : run.flameGraphs) {
        // Each graph's task is looked up by its task name, then by its title. The run page passes
        // an empty prefix because it sits in the run's own directory alongside the graphs.
        body += FlameGraphOfTask(graph, FindTask(run, {graph.task, graph.title}), prefix);
    }
    return Section("flamegraphs", "Flame graphs", body);
}

std::string FilesSection(const RunData& run)
{
    std::vector<std::vector<std::string>> rows;
    for (const DirFile& f : run.files) {
        // Names DescribeRunFile does not know are marked as foreign to Welbrin.
        std::string holds = DescribeRunFile(f.name);
        if (holds.empty()) {
            holds = "not a file Welbrin writes";
        }
        // A negative size marks an entry that is not a regular file, so no link is made to it. The
        // link target is the URL-encoded name, then escaped for the attribute.
        const std::string link = f.size >= 0 ? "<a href=\"" + HtmlEscape(UrlPath(f.name)) + "\">" +
                                                   HtmlEscape(f.name) + "</a>"
                                             : HtmlEscape(f.name);
        rows.push_back({link, f.size >= 0 ? NumberCell(static_cast<double>(f.size), 0) : "not a regular file",
                        HtmlEscape(holds)});
    }
    return Section("files", "Files of the run", Table({"File", "Bytes", "What it holds"}, rows, "class=\"files\""));
}

}  // namespace

std::string BuildRunPage(const RunData& run)
{
    const RunRecord& r = run.record;
    // The host falls back to a phrase, and the start time is added only when it is positive.
    const std::string title = "Welbrin run on " + (r.host.empty() ? std::string("an unknown host") : r.host) +
                              (r.startEpoch > 0 ? ", " + FormatEpoch(r.startEpoch) : "");
    std::string body = "<h1>" + HtmlEscape(title) + "</h1>\n<p>Output directory: <code>" + HtmlEscape(run.dir) +
                       "</code></p>\n<nav><a href=\"#run\">Run</a> · <a href=\"#glance\">At a glance</a> · "
                       "<a href=\"#cpu\">CPU</a> · <a href=\"#memory\">Memory</a> · <a href=\"#disk\">Disks</a> · "
                       "<a href=\"#network\">Network</a> · <a href=\"#processes\">Processes</a> · "
                       "<a href=\"#numa\">NUMA</a> · <a href=\"#perf\">perf stat</a> · "
                       "<a href=\"#flamegraphs\">Flame graphs</a> · <a href=\"#cost\">Own cost</a> · "
                       "<a href=\"#files\">Files</a></nav>\n";
    // The context comes before every section, so runs can be compared by their settings first.
    body += ContextTop(run);
    body += RunSection(run) + GlanceSection(run) + CpuSection(run) + MemorySection(run) + DiskSection(run) +
            NetworkSection(run) + ProcessSection(run) + NumaSection(run) + PerfSection(run) + FlameSection(run, "") +
            OwnCostSection(run) + FilesSection(run);
    // Said again last, where a reader of a long page ends.
    if (BiosChangesPending(run.record)) {
        body += "<p class=\"note bios-pending\">" + HtmlEscape(kBiosChangesPendingLine) + "</p>\n";
    }
    return HtmlPage(title, body);
}
