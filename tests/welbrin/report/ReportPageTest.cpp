// The run page and the comparison page built from run directories made of
// the captured fixtures: every section present, a visible note for a file
// that is missing, empty or foreign, nothing referenced outside the run,
// and the run record read back.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "CompareJson.h"
#include "HtmlText.h"
#include "PageParts.h"
#include "ReportPage.h"
#include "ReportWrite.h"
#include "RunData.h"
#include "RunEnd.h"
#include "RunRecord.h"
#include "RunsCompared.h"

namespace {

// Reads the whole file through its stream buffer. A file that cannot be opened gives an empty
// string, which the Read-based checks then see as missing content.
std::string Read(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates or truncates the file. ASSERT_TRUE inside a void helper returns only from Write, not
// from the calling test, which goes on after the failure is recorded.
void Write(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

// A run directory made of the captured result files under their real names.
class RunDir {
public:
    // mkdtemp replaces the XXXXXX of the writable pattern in place. On failure the test is marked
    // failed and the path is left empty.
    RunDir()
    {
        char pattern[] = "/tmp/welbrin_report_test_XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        m_dir = made ? made : "";
    }
    // Removes the whole directory with its contents through the shell. The path is quoted, and a
    // mkdtemp name holds only letters and digits after the fixed prefix.
    ~RunDir() { std::system(("rm -rf '" + m_dir + "'").c_str()); }
    const std::string& Path() const { return m_dir; }
    std::string File(const std::string& name) const { return m_dir + "/" + name; }

    // Builds a complete run from the captured fixtures. It adds an eight-byte perf recording, an
    // On-CPU picture with one sampled frame, and an Off-CPU picture that is flamegraph.pl's
    // complaint about empty input. Tests that need another state overwrite or remove single files
    // afterwards.
    void FullRun()
    {
        // The fixtures directory comes from the WELBRIN_REPORT_FIXTURES macro, and each result
        // file is read from its "run-" counterpart there.
        const std::string f = WELBRIN_REPORT_FIXTURES;
        for (const char* name : {"system_cpu_load", "memory_load", "disk_iostat", "network_sar", "numastat",
                                 "pidstat", "perf_stat"}) {
            Write(File(std::string(name) + ".txt"), Read(f + "/run-" + name + ".txt"));
        }
        Write(File("perfg_On-CPU.data"), "PERFILE2");
        Write(File("perfg_On-CPU.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\"><g><title>all (5 samples)</title></g></svg>");
        Write(File("perfg_Off-CPU.svg"),
              "<svg><text>ERROR: No valid input provided to flamegraph.pl.</text></svg>");
    }

private:
    std::string m_dir;
};

// Returns the text from `<section id="id">` up to, but not including, the next `</section>`, or ""
// when there is no such section. If the closing tag is missing, `find` gives npos and `substr`
// takes the rest of the page.
std::string Section(const std::string& page, const std::string& id)
{
    const size_t start = page.find("<section id=\"" + id + "\">");
    if (start == std::string::npos) {
        return "";
    }
    return page.substr(start, page.find("</section>", start) - start);
}

// The twelve sections a run page must hold, checked even when result files are broken.
const char* const kSections[] = {"run", "glance", "cpu", "memory", "disk", "network",
                                 "processes", "numa", "perf", "flamegraphs", "cost", "files"};

// The Java graph is a page drawn by its own script: the run's page links to
// it and embeds nothing of it.
TEST(ReportPageTest, JavaGraphOnlyLinked)
{
    RunDir dir;
    dir.FullRun();
    // With the On-CPU picture removed, the Java page is the only graph file in play, so the
    // flame-graph section's tags are all about it.
    ASSERT_EQ(::unlink(dir.File("perfg_On-CPU.svg").c_str()), 0);
    Write(dir.File("flamegraph_Java.html"), "<html><script>document.title='ran'</script></html>");
    RunData run;
    std::string reason;
    ASSERT_TRUE(LoadRun(dir.Path(), run, reason)) << reason;
    const std::string flames = Section(BuildRunPage(run), "flamegraphs");
    EXPECT_NE(flames.find("<a href=\"flamegraph_Java.html\">open flamegraph_Java.html alone</a>"), std::string::npos)
        << flames;
    // No tag that could load or run the Java page's script may appear in the section; only the
    // plain link above is allowed.
    for (const char* tag : {"<object", "<embed", "<iframe", "<img", "<script"}) {
        EXPECT_EQ(flames.find(tag), std::string::npos) << tag << "\n" << flames;
    }
}

TEST(ReportPageTest, FullRunHasEverySectionAndItsCharts)
{
    RunDir dir;
    dir.FullRun();
    RunData run;
    std::string reason;
    ASSERT_TRUE(LoadRun(dir.Path(), run, reason)) << reason;
    const std::string page = BuildRunPage(run);
    for (const char* id : kSections) {
        EXPECT_FALSE(Section(page, id).empty()) << id;
    }
    // Each chart is found by its data-title attribute, whose value the page writes verbatim.
    for (const char* title : {"CPU utilisation, all CPUs", "CPU utilisation per CPU", "Run queue", "Memory", "Swap",
                              "Disk throughput", "Disk latency", "Disk utilisation", "Network throughput",
                              "Network errors", "Network drops", "Busiest processes", "Busiest threads",
                              "NUMA: Per-node numastat info (in MBs)"}) {
        EXPECT_NE(page.find("data-title=\"" + std::string(title) + "\""), std::string::npos) << title;
    }
    // The run's own flame graph by relative reference; the empty one as a note.
    EXPECT_NE(Section(page, "flamegraphs").find("<img class=\"flamegraph\" src=\"perfg_On-CPU.svg\""),
              std::string::npos);
    EXPECT_NE(Section(page, "flamegraphs").find("<a href=\"perfg_On-CPU.svg\">open perfg_On-CPU.svg alone</a>"),
              std::string::npos);
    // A graph's script never runs inside the page.
    for (const char* tag : {"<object", "<embed", "<iframe", "<script"}) {
        EXPECT_EQ(page.find(tag), std::string::npos) << tag;
    }
    // The Off-CPU picture written by FullRun is flamegraph.pl's error text, so the page gives a
    // note instead of showing it.
    EXPECT_NE(Section(page, "flamegraphs").find("perfg_Off-CPU.svg holds no samples"), std::string::npos);
    // No record: said on the page, outcomes judged from the files.
    EXPECT_NE(Section(page, "run").find("welbrin_run.json not written by this run"), std::string::npos);
    // No record was written, so the Off-CPU task is marked failed from its file alone.
    EXPECT_NE(Section(page, "run").find("Off-CPU flame graph</td><td><span class=\"failed\">failed"),
              std::string::npos);
    EXPECT_NE(Section(page, "files").find("<a href=\"pidstat.txt\">pidstat.txt</a>"), std::string::npos);
}

TEST(ReportPageTest, EveryReferenceStaysInsideTheRunDirectory)
{
    RunDir dir;
    dir.FullRun();
    Write(dir.File("odd name 'x'.txt"), "x");
    Write(dir.File("java.html"), "x");
    RunData run;
    std::string reason;
    ASSERT_TRUE(LoadRun(dir.Path(), run, reason)) << reason;
    const std::string page = BuildRunPage(run);
    // Captures the value of every src, href, data, action and poster attribute preceded by
    // whitespace, in group 2.
    const std::regex reference("\\s(src|href|data|action|poster)=\"([^\"]*)\"");
    size_t references = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), reference); it != std::sregex_iterator(); ++it) {
        const std::string url = (*it)[2];
        ++references;
        // A reference must be relative and inside the run. No ':' rules out a scheme, `rfind("/",
        // 0) == 0` would mean it starts at the root, and no ".." rules out climbing out.
        EXPECT_EQ(url.find(':'), std::string::npos) << url;
        EXPECT_NE(url.rfind("/", 0), 0u) << url;
        EXPECT_EQ(url.find(".."), std::string::npos) << url;
    }
    // More than ten references make sure the checks above did not pass on an empty page.
    EXPECT_GT(references, 10u);
    // The space becomes %20 and each single quote %27: "odd name 'x'.txt" appears as
    // "odd%20name%20%27x%27.txt".
    EXPECT_NE(page.find("href=\"odd%20name%20%27x%27.txt\""), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<link"), std::string::npos);
}

TEST(ReportPageTest, MissingEmptyAndForeignFilesGiveNotesNotABrokenPage)
{
    struct Case {
        const char* what;
        const char* file;
        const char* content;  // nullptr: the file is absent
        const char* section;
        const char* note;
    };
    const std::vector<Case> cases = {
        {"empty", "system_cpu_load.txt", "", "cpu", "system_cpu_load.txt is empty"},
        {"missing", "disk_iostat.txt", nullptr, "disk", "disk_iostat.txt not written by this run"},
        {"not in the block format", "network_sar.txt", "garbage\n", "network",
         "network_sar.txt is not a result file of Welbrin"},
        {"tool failed", "memory_load.txt", "\n>>>>>>>>>>vmstat\nvmstat: command not found", "memory",
         "memory_load.txt holds no vmstat samples"},
        {"perf printed nothing", "perf_stat.txt", "\n>>>>>>>>>>perf stat\n", "perf",
         "perf_stat.txt: the command printed nothing"},
        {"numastat without the after snapshot", "numastat.txt",
         "\n>>>>>>>>>>numastat\n\n------------ numastat before: ------------\n\nPer-node numastat info (in MBs):\n"
         "                Node 0\n                ------\nNuma_Hit          10\n",
         "numa", "numastat.txt holds no numastat snapshots before and after"},
    };
    for (const Case& c : cases) {
        RunDir dir;
        dir.FullRun();
        // A null content means the file is deleted instead of written.
        if (c.content == nullptr) {
            unlink(dir.File(c.file).c_str());
        } else {
            Write(dir.File(c.file), c.content);
        }
        RunData run;
        std::string reason;
        ASSERT_TRUE(LoadRun(dir.Path(), run, reason)) << c.what << ": " << reason;
        const std::string page = BuildRunPage(run);
        // The note must open a paragraph of class note in the bad file's own section, not appear
        // somewhere else on the page.
        EXPECT_NE(Section(page, c.section).find("<p class=\"note\">" + std::string(c.note)), std::string::npos)
            << c.what;
        // The page must still be complete: its closing tag is present, and every section is
        // checked below.
        EXPECT_NE(page.rfind("</html>"), std::string::npos) << c.what;
        for (const char* id : kSections) {
            EXPECT_FALSE(Section(page, id).empty()) << c.what << ": " << id;
        }
    }
}

TEST(ReportPageTest, ALinkedResultFileIsNotFollowed)
{
    RunDir dir;
    dir.FullRun();
    unlink(dir.File("pidstat.txt").c_str());
    // pidstat.txt becomes a link to the system password file. LoadRun still accepts the run but
    // records that the file cannot be read, and no line of the target may reach the page;
    // "root:x:0" is how that file usually begins.
    ASSERT_EQ(symlink("/etc/passwd", dir.File("pidstat.txt").c_str()), 0);
    RunData run;
    std::string reason;
    ASSERT_TRUE(LoadRun(dir.Path(), run, reason));
    EXPECT_NE(run.pidstatText.note.find("pidstat.txt cannot be read"), std::string::npos) << run.pidstatText.note;
    EXPECT_EQ(BuildRunPage(run).find("root:x:0"), std::string::npos);
}

TEST(ReportPageTest, DirectoriesThatAreNoRunAreRefused)
{
    RunDir dir;
    // A directory holding only an unrelated file is not a run. A missing path and a plain file are
    // refused with reasons of their own.
    Write(dir.File("notes.txt"), "hello");
    RunData run;
    std::string reason;
    EXPECT_FALSE(LoadRun(dir.Path(), run, reason));
    EXPECT_NE(reason.find("is not a Welbrin output directory"), std::string::npos);
    EXPECT_FALSE(LoadRun(dir.File("missing"), run, reason));
    EXPECT_NE(reason.find("cannot read the directory"), std::string::npos);
    EXPECT_FALSE(LoadRun(dir.File("notes.txt"), run, reason));
    EXPECT_NE(reason.find("is not a directory"), std::string::npos);
}

TEST(ReportPageTest, RunRecordRoundTripAndShownOnThePage)
{
    RunRecord r;
    r.version = "Version: 5.2";
    // The strings hold a double quote, angle brackets, a backslash and a newline, so both the JSON
    // writer and the HTML escaping are exercised.
    r.host = "db\"01";
    r.processor = "Vexa <Xeon> \\ 9";
    r.cpusConfigured = 64;
    r.cpusOnline = 63;
    r.memoryKiB = 263842304;
    r.startEpoch = 1710410400;
    // End minus start is 1710410413 - 1710410400 = 13 seconds, which the page shows as "0 min 13
    // s".
    r.endEpoch = 1710410413;
    r.seconds = 5;
    r.pid = 1234;
    r.cpuList = "0-63";
    r.keyword = "before\ntuning";
    r.tasksFrom = "driver";
    // Each task is name, outcome, reason, then a list of notes that the page shows beside the
    // task.
    r.tasks = {{"System load", "ok", "", {}}, {"perf stat", "failed", "perf exited with status 1: \"no access\"", {}}};
    RunRecord back;
    std::string reason;
    ASSERT_TRUE(RunRecordFromJson(RunRecordToJson(r), back, reason)) << reason;
    EXPECT_EQ(back.host, r.host);
    EXPECT_EQ(back.processor, r.processor);
    EXPECT_EQ(back.keyword, r.keyword);
    EXPECT_EQ(back.memoryKiB, r.memoryKiB);
    EXPECT_EQ(back.pid, 1234);
    ASSERT_EQ(back.tasks.size(), 2u);
    EXPECT_EQ(back.tasks[1].reason, r.tasks[1].reason);

    RunDir dir;
    dir.FullRun();
    Write(dir.File("welbrin_run.json"), RunRecordToJson(r));
    RunData run;
    ASSERT_TRUE(LoadRun(dir.Path(), run, reason)) << reason;
    EXPECT_TRUE(run.hasRecord);
    const std::string page = Section(BuildRunPage(run), "run");
    // On the page a double quote becomes &quot; and angle brackets &lt; and &gt;.
    EXPECT_NE(page.find("db&quot;01"), std::string::npos);
    EXPECT_NE(page.find("Vexa &lt;Xeon&gt;"), std::string::npos);
    // A pid given with -p is shown with the option that set it.
    EXPECT_NE(page.find("1234 (-p)"), std::string::npos);
    EXPECT_NE(page.find("64 configured, 63 online"), std::string::npos);
    EXPECT_NE(page.find("0 min 13 s"), std::string::npos);
    EXPECT_NE(page.find("perf exited with status 1: &quot;no access&quot;"), std::string::npos);
    // With a record present, the outcomes are taken from it, so the line about judging them from
    // the files is absent.
    EXPECT_EQ(page.find("Outcomes judged from the files"), std::string::npos);
}

CpuTime Cpu(double user, double system)
{
    CpuTime t;
    t.user = user;
    t.system = system;
    return t;
}

ReportCost Phase(const std::string& name, double wall, CpuTime welbrin, CpuTime tools, CpuTime perfStat,
                 CpuTime sampling)
{
    ReportCost c;
    c.phase = name;
    c.wallSeconds = wall;
    c.welbrin = welbrin;
    c.tools = tools;
    c.perfStat = perfStat;
    c.perfSampling = sampling;
    return c;
}

// The row of `phase` in the cost table, as HTML.
std::string CostRow(const std::string& section, const std::string& phase)
{
    const size_t start = section.find("<tr><td>" + phase + "</td>");
    return start == std::string::npos ? "" : section.substr(start, section.find("</tr>", start) - start);
}

// The numeric cells of a row, each with class num, in the order given.
std::string Cells(const std::vector<const char*>& numbers)
{
    std::string cells;
    for (const char* n : numbers) {
        cells += "<td class=\"num\">" + std::string(n) + "</td>";
    }
    return cells;
}

// What the run cost the machine is kept in the record and shown per phase;
// a record without the figures (an older Welbrin) or no record at all gives a
// note instead of a table.
TEST(ReportPageTest, OwnCostSectionShowsTheRecordedFiguresOrANote)
{
    // Each CPU column is user plus system. "started %" is tools plus perf stat over wall time, and
    // "everything %" is all four over wall time. Unpacking: tools 0.30+0.08=0.38, and 0.38/0.61
    // gives 62.3; with Welbrin's 0.07, 0.45/0.61 gives 73.8. Second wave: (0.70+0)/3.5 gives 20.0,
    // and 1.40/3.5 gives 40.0, since sampling counts only in the last column.
    const std::vector<ReportCost> measured = {
        Phase("unpacking", 0.61, Cpu(0.05, 0.02), Cpu(0.30, 0.08), Cpu(0, 0), Cpu(0, 0)),
        Phase("first wave", 3.2, Cpu(0.02, 0.01), Cpu(0.10, 0.06), Cpu(0.03, 0.02), Cpu(0, 0)),
        Phase("second wave", 3.5, Cpu(0, 0), Cpu(0.5, 0.2), Cpu(0, 0), Cpu(0.4, 0.3)),
    };
    struct Case {
        const char* name;
        bool writeRecord;
        std::vector<ReportCost> cost;
        // phase, then wall, Welbrin, tools, perf stat, sampling, started % and everything %
        std::vector<std::pair<const char*, std::vector<const char*>>> rows;
    };
    const std::vector<Case> cases = {
        {"figures recorded", true, measured,
         {{"unpacking", {"0.61", "0.07", "0.38", "0.00", "0.00", "62.3", "73.8"}},
          {"first wave", {"3.20", "0.03", "0.16", "0.05", "0.00", "6.6", "7.5"}},
          {"second wave", {"3.50", "0.00", "0.70", "0.00", "0.70", "20.0", "40.0"}}}},
        {"a record without them", true, {}, {}},
        {"no record at all", false, {}, {}},
    };
    // Three cases: figures written, a record with an empty cost list, and no record. Both of the
    // last two must give the note and no table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunDir dir;
        dir.FullRun();
        RunRecord r;
        r.host = "db01";
        r.cost = c.cost;
        if (c.writeRecord) {
            Write(dir.File("welbrin_run.json"), RunRecordToJson(r));
        }
        RunData run;
        std::string reason;
        ASSERT_TRUE(LoadRun(dir.Path(), run, reason)) << reason;
        ASSERT_EQ(run.hasRecord, c.writeRecord);
        // Loading keeps as many phases as were written; none are added when the record lacks them.
        ASSERT_EQ(run.record.cost.size(), c.cost.size());
        const std::string section = Section(BuildRunPage(run), "cost");
        ASSERT_FALSE(section.empty());
        const bool noted = section.find("holds no figures of Welbrin") != std::string::npos;
        EXPECT_EQ(noted, c.cost.empty());
        EXPECT_EQ(section.find("<table") != std::string::npos, !c.cost.empty());
        for (const auto& row : c.rows) {
            EXPECT_EQ(CostRow(section, row.first), "<tr><td>" + std::string(row.first) + "</td>" + Cells(row.second))
                << row.first;
        }
    }
}

// The cost figures survive the record's round trip to the second decimal
// and more; a record written before they existed reads as none.
TEST(ReportPageTest, OwnCostRoundTripsThroughTheRecord)
{
    RunRecord r;
    // Three decimals make sure the JSON keeps more digits than the page's two. EXPECT_DOUBLE_EQ
    // allows only a few units in the last place, so 3.217 must read back as the same double.
    r.cost = {Phase("first wave", 3.217, Cpu(0.021, 0.013), Cpu(0.104, 0.061), Cpu(0.032, 0.018), Cpu(0, 0)),
              Phase("second wave", 3.5, Cpu(0, 0), Cpu(0.5, 0.2), Cpu(0, 0), Cpu(0.41, 0.33))};
    RunRecord back;
    std::string reason;
    ASSERT_TRUE(RunRecordFromJson(RunRecordToJson(r), back, reason)) << reason;
    ASSERT_EQ(back.cost.size(), 2u);
    for (size_t i = 0; i < r.cost.size(); ++i) {
        const ReportCost& a = r.cost[i];
        const ReportCost& b = back.cost[i];
        EXPECT_EQ(b.phase, a.phase);
        EXPECT_DOUBLE_EQ(b.wallSeconds, a.wallSeconds);
        const std::vector<std::pair<CpuTime, CpuTime>> times = {
            {a.welbrin, b.welbrin}, {a.tools, b.tools}, {a.perfStat, b.perfStat}, {a.perfSampling, b.perfSampling}};
        for (const auto& t : times) {
            EXPECT_DOUBLE_EQ(t.second.user, t.first.user);
            EXPECT_DOUBLE_EQ(t.second.system, t.first.system);
        }
    }
    RunRecord old;
    // A minimal record with schema version 1, a host and no tasks parses, and its cost list stays
    // empty.
    ASSERT_TRUE(RunRecordFromJson("{\"schema_version\": 1, \"host\": \"db01\", \"tasks\": []}", old, reason))
        << reason;
    EXPECT_TRUE(old.cost.empty());
}

// The reasons themselves are the record's own tests; here, that the page
// says the record was refused and why, and falls back on the files.
TEST(ReportPageTest, BrokenRunRecordsAreRefusedWithTheReason)
{
    RunDir dir;
    dir.FullRun();
    // A record that is not JSON does not stop the run from loading. hasRecord stays false, and the
    // note carries the parser's words.
    Write(dir.File("welbrin_run.json"), "{broken");
    RunData run;
    std::string reason;
    ASSERT_TRUE(LoadRun(dir.Path(), run, reason));
    EXPECT_FALSE(run.hasRecord);
    EXPECT_NE(run.recordNote.find("welbrin_run.json cannot be read (parse error"), std::string::npos)
        << run.recordNote;
}

TEST(ReportPageTest, PerfSectionShowsRatiosAndTheMultiplexingNote)
{
    RunDir dir;
    dir.FullRun();
    // The two-run fixture yields multiplexed counters. IPC is shown with three decimals, branch
    // misses with two, and an uncounted event as "not counted".
    Write(dir.File("perf_stat.txt"), Read(std::string(WELBRIN_REPORT_FIXTURES) + "/perf-stat-two-runs.txt"));
    RunData run;
    std::string reason;
    ASSERT_TRUE(LoadRun(dir.Path(), run, reason));
    const std::string perf = Section(BuildRunPage(run), "perf");
    EXPECT_NE(perf.find("The counters were multiplexed"), std::string::npos);
    EXPECT_NE(perf.find("<td>IPC (instructions per cycle)</td><td class=\"num\">1.500</td>"), std::string::npos);
    EXPECT_NE(perf.find("<td>Branch misses</td><td class=\"num\">2.00</td>"), std::string::npos);
    EXPECT_NE(perf.find("<td>Cache misses</td><td>not counted</td>"), std::string::npos);

    // Without multiplexing there is no such note.
    Write(dir.File("perf_stat.txt"), Read(std::string(WELBRIN_REPORT_FIXTURES) + "/perf-stat-hybrid.txt"));
    // The same RunData is loaded again; LoadRun is expected to replace what it held, or the old
    // note would remain.
    ASSERT_TRUE(LoadRun(dir.Path(), run, reason));
    EXPECT_EQ(Section(BuildRunPage(run), "perf").find("multiplexed"), std::string::npos);
}

// flamegraph.pl's picture when it was given no stacks.
const char kNoStacksPicture[] = "<svg><text>ERROR: No valid input provided to flamegraph.pl.</text></svg>";
// A perf report whose block states that the recording has no samples, the text from which a task
// is judged "no data".
const char kNoSamplesReport[] =
    "\n>>>>>>>>>>${perf_exec} report --no-children --header -i /r/perfg_On-CPU.data\nError:\n"
    "The /r/perfg_On-CPU.data data has no samples!\n# ========\n# captured on    : Sun Dec 13 17:44:51 2026\n#";

// The first task of the record with this name, or null, which the caller asserts against.
const ReportTask* TaskNamed(const RunData& run, const std::string& name)
{
    for (const ReportTask& t : run.record.tasks) {
        if (t.name == name) {
            return &t;
        }
    }
    return nullptr;
}

// Without a run record the outcome is judged from the files: perf's own
// words that it found nothing make "no data", a damaged or missing
// recording stays a failure.
TEST(ReportPageTest, OutcomesJudgedFromFilesTellNoDataFromFailure)
{
    const std::string idle = Read(std::string(WELBRIN_REPORT_FIXTURES) + "/perf-stat-idle-process.txt");
    struct Case {
        const char* what;
        const char* task;
        std::vector<std::pair<const char*, std::string>> files;  // written over the full run
        const char* outcome;
        const char* reason;  // a part of it
    };
    // Only an intact recording with perf's own "no samples" words reads as no data. An empty .data
    // file, or a report of an incompatible format (the recording is just its eight-byte tag),
    // stays a failure. Files left as FullRun wrote them give ok.
    const std::vector<Case> cases = {
        {"an intact recording of no samples", "On-CPU flame graph",
         {{"perfg_On-CPU.data", "PERFILE2 header"}, {"perfg_On-CPU_report.txt", kNoSamplesReport},
          {"perfg_On-CPU.svg", kNoStacksPicture}},
         "no data", "The /r/perfg_On-CPU.data data has no samples!"},
        {"an empty recording", "On-CPU flame graph",
         {{"perfg_On-CPU.data", ""}, {"perfg_On-CPU_report.txt", kNoSamplesReport},
          {"perfg_On-CPU.svg", kNoStacksPicture}},
         "failed", "perfg_On-CPU.data is missing or empty"},
        {"a truncated recording", "On-CPU flame graph",
         {{"perfg_On-CPU.data", "PERFILE2"},
          {"perfg_On-CPU_report.txt", "\n>>>>>>>>>>perf report\nincompatible file format (rerun with -v to learn more)"},
          {"perfg_On-CPU.svg", kNoStacksPicture}},
         "failed", "perfg_On-CPU.svg holds no samples"},
        {"a drawn graph", "On-CPU flame graph", {}, "ok", ""},
        {"perf counted nothing", "perf stat", {{"perf_stat.txt", idle}}, "no data",
         "every counter <not counted> or <not supported>"},
        {"perf printed nothing", "perf stat", {{"perf_stat.txt", "\n>>>>>>>>>>perf stat\n"}}, "failed",
         "perf_stat.txt: the command printed nothing"},
        {"perf counted", "perf stat", {}, "ok", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunDir dir;
        dir.FullRun();
        for (const auto& file : c.files) {
            Write(dir.File(file.first), file.second);
        }
        RunData run;
        std::string reason;
        ASSERT_TRUE(LoadRun(dir.Path(), run, reason)) << reason;
        // No record was written, so the outcomes must come from judging the files.
        ASSERT_EQ(run.record.tasksFrom, "files");
        const ReportTask* task = TaskNamed(run, c.task);
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->outcome, c.outcome);
        EXPECT_NE(task->reason.find(c.reason), std::string::npos) << task->reason;
        // An ok task carries no reason at all, and every other outcome carries one.
        EXPECT_EQ(task->reason.empty(), std::string(c.reason).empty()) << task->reason;
    }
}

// A task that found nothing is neither ok nor failed on the page: its own
// outcome, the tool's words in its section, and for a flame graph no
// picture of flamegraph.pl's complaint. Notes stand beside their task.
TEST(ReportPageTest, NoDataTasksShowTheToolsWordsInTheirSections)
{
    RunDir dir;
    dir.FullRun();
    Write(dir.File("perf_stat.txt"), Read(std::string(WELBRIN_REPORT_FIXTURES) + "/perf-stat-idle-process.txt"));
    Write(dir.File("perfg_On-CPU.svg"), kNoStacksPicture);
    Write(dir.File("perfg_Off-CPU.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\"><g><title>all</title></g></svg>");
    Write(dir.File("perfg_Off-CPU.data"), "PERFILE2");
    RunRecord r;
    std::string reason;
    ASSERT_TRUE(RunRecordFromJson(Read(std::string(WELBRIN_REPORT_FIXTURES) + "/run-welbrin_run.json"), r, reason));
    r.pid = 4242;
    // One task of each outcome, and an ok graph with two notes, so the page's handling of each can
    // be seen side by side.
    r.tasks = {
        {"perf stat", "no data", "every counter <not counted> or <not supported>", {}},
        {"On-CPU flame graph", "no data", "The /r/perfg_On-CPU.data data has no samples!", {}},
        {"Off-CPU flame graph", "ok", "", {"weighed by time switched out; 3 tasks without a switch-in weighed by count",
                                            "the recording reached its size bound of 256 MB"}},
        {"pidstat", "failed", "pidstat.txt: exited with status 1", {}},
    };
    Write(dir.File("welbrin_run.json"), RunRecordToJson(r));
    RunData run;
    ASSERT_TRUE(LoadRun(dir.Path(), run, reason)) << reason;
    const std::string page = BuildRunPage(run);

    const std::string tasks = Section(page, "run");
    EXPECT_NE(tasks.find("<td>On-CPU flame graph</td><td><span class=\"nodata\">no data</span></td>"
                         "<td>The /r/perfg_On-CPU.data data has no samples!</td>"),
              std::string::npos);
    EXPECT_NE(tasks.find("<td>perf stat</td><td><span class=\"nodata\">no data</span></td>"), std::string::npos);
    EXPECT_NE(tasks.find("<td>pidstat</td><td><span class=\"failed\">failed</span></td>"), std::string::npos);

    const std::string flames = Section(page, "flamegraphs");
    EXPECT_NE(flames.find("<h3>On-CPU flame graph</h3>\n<p class=\"nodata\" data-outcome=\"no data\">No data: "
                          "The /r/perfg_On-CPU.data data has no samples!</p>"),
              std::string::npos)
        << flames;
    // A no-data flame graph shows neither its picture nor the "holds no samples" note that a
    // failed one gets.
    EXPECT_EQ(flames.find("perfg_On-CPU.svg"), std::string::npos);
    EXPECT_EQ(flames.find("holds no samples"), std::string::npos);
    // The Off-CPU graph is drawn, its notes beside it.
    EXPECT_NE(flames.find("<h3>Off-CPU flame graph</h3>\n<p class=\"note\">weighed by time switched out; 3 tasks "
                          "without a switch-in weighed by count</p>\n<p class=\"note\">the recording reached its "
                          "size bound of 256 MB</p>\n<img class=\"flamegraph\" src=\"perfg_Off-CPU.svg\""),
              std::string::npos)
        << flames;

    // perf stat: the tool's words, every event under its own name, and one
    // line on why the ratios have no value, here and at a glance.
    const std::string perf = Section(page, "perf");
    EXPECT_NE(perf.find("No data: every counter &lt;not counted&gt; or &lt;not supported&gt;"), std::string::npos);
    // The event name stays in the first cell and the unit in the third; a row beginning with the
    // unit would mean the columns had shifted.
    EXPECT_NE(perf.find("<tr><td>task-clock</td><td>&lt;not counted&gt;</td><td>msec</td>"), std::string::npos);
    EXPECT_EQ(perf.find("<tr><td>msec</td>"), std::string::npos);
    EXPECT_NE(perf.find("<td>IPC (instructions per cycle)</td><td>not supported</td>"), std::string::npos);
    // The same line on missing ratios stands in the perf section and at a glance; the angle
    // brackets of perf's words are escaped there.
    for (const std::string& section : {perf, Section(page, "glance")}) {
        EXPECT_NE(section.find("<p class=\"note\">Ratios without a value (&quot;/&quot;) lack counts of their "
                               "events: instructions, cycles, "),
                  std::string::npos)
            << section;
        EXPECT_NE(section.find(": &lt;not supported&gt; (this machine offers perf no such counter"), std::string::npos);
    }
    // Where every ratio is known, no such line.
    Write(dir.File("perf_stat.txt"), Read(std::string(WELBRIN_REPORT_FIXTURES) + "/perf-stat-hybrid.txt"));
    ASSERT_TRUE(LoadRun(dir.Path(), run, reason));
    EXPECT_NE(BuildRunPage(run).find("Ratios without a value"), std::string::npos);  // cache and TLB rows absent
    // With all sixteen events counted, no ratio lacks a value and the note is empty; a count of 0
    // for branch-misses is still a count.
    EXPECT_EQ(PageParts::PerfRatioNote(ParsePerfStat(" 10 cycles\n 20 instructions\n 1 branches\n 0 branch-misses\n"
                                                     " 4 cache-references\n 1 cache-misses\n 8 L1-dcache-loads\n"
                                                     " 1 L1-dcache-load-misses\n 2 LLC-loads\n 1 LLC-load-misses\n"
                                                     " 9 L1-icache-loads\n 3 L1-icache-load-misses\n 7 dTLB-loads\n"
                                                     " 1 dTLB-load-misses\n 5 iTLB-loads\n 1 iTLB-load-misses\n")),
              "");
}

// Pairs of figure name and difference text, taken from every element where data-difference
// directly follows data-figure.
std::vector<std::pair<std::string, std::string>> Differences(const std::string& page)
{
    const std::regex row("data-figure=\"([^\"]*)\" data-difference=\"([^\"]*)\"");
    std::vector<std::pair<std::string, std::string>> out;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), row); it != std::sregex_iterator(); ++it) {
        out.push_back({(*it)[1], (*it)[2]});
    }
    return out;
}

TEST(ReportPageTest, ARunComparedWithItselfDiffersInNothing)
{
    RunDir dir;
    dir.FullRun();
    RunData run;
    std::string reason;
    ASSERT_TRUE(LoadRun(dir.Path(), run, reason));
    const std::string page = BuildComparePage(run, run, dir.Path());
    // A run against itself gives a zero difference, or "/" where the figure has no value.
    // Requiring more than ten of each kind keeps the loop from passing on an empty page.
    const auto diffs = Differences(page);
    ASSERT_GT(diffs.size(), 10u);
    size_t zeros = 0;
    for (const auto& d : diffs) {
        EXPECT_TRUE(d.second == "0.00" || d.second == "/") << d.first << ": " << d.second;
        zeros += d.second == "0.00";
    }
    EXPECT_GT(zeros, 10u);
    EXPECT_NE(page.find("data-title=\"CPU utilisation, all CPUs\" data-points=\"2\" data-series=\"2\""),
              std::string::npos);
}

TEST(ReportPageTest, AComparisonShowsAKnownDifference)
{
    RunDir before;
    before.FullRun();
    RunDir after;
    after.FullRun();
    // The after run: idle CPUs instead of the busy ones of the capture.
    std::string cpu = Read(before.File("system_cpu_load.txt"));
    // Each line ending in "0.00" gets "50.00" in its place, so the after run idles half the time:
    // busy goes from 100 to 50, and the difference, after minus before, reads -50.00.
    cpu = std::regex_replace(cpu, std::regex("0\\.00\\n"), "50.00\n");
    Write(after.File("system_cpu_load.txt"), cpu);
    RunData a;
    RunData b;
    std::string reason;
    ASSERT_TRUE(LoadRun(before.Path(), a, reason));
    ASSERT_TRUE(LoadRun(after.Path(), b, reason));
    ASSERT_NEAR(b.mpstat.busy.Mean("all"), 50, 1e-9);
    const std::string page = BuildComparePage(a, b, before.Path());
    bool seen = false;
    for (const auto& d : Differences(page)) {
        if (d.first == "CPU busy, all CPUs (mean)") {
            seen = true;
            EXPECT_EQ(d.second, "-50.00");
        }
    }
    EXPECT_TRUE(seen);
    // Both runs' flame graphs, each from its own directory.
    const std::string other = PageParts::RelativeUrl(before.Path(), after.Path());
    EXPECT_NE(page.find("src=\"perfg_On-CPU.svg\""), std::string::npos);
    EXPECT_NE(page.find("src=\"" + other + "perfg_On-CPU.svg\""), std::string::npos);
    EXPECT_NE(page.find("<a href=\"" + other + "perfg_On-CPU.svg\">"), std::string::npos);
    for (const char* tag : {"<object", "<embed", "<iframe", "<script"}) {
        EXPECT_EQ(page.find(tag), std::string::npos) << tag;
    }
}

// What the comparison says at its top and which figures it marks, for runs
// that differ in one fact of their records each.
TEST(ReportPageTest, AComparisonNamesEveryDifferenceOfScopeAndMarksWhatItAffects)
{
    const std::vector<std::string> perfFigures = {"Context switches (perf)", "IPC", "Branch misses", "Cache misses"};
    const std::vector<std::string> countFigures = {"NUMA hits during the run", "NUMA misses during the run"};
    struct Case {
        const char* what;
        // Captureless lambdas convert to this function pointer; a null pointer leaves the after
        // run with no record at all.
        void (*change)(RunRecord&);  // on the after run's record; nullptr: no record at all
        std::vector<std::string> differences;
        std::vector<std::string> marked;       // headline figures
        std::vector<std::string> markedParts;  // sections with a mark: "processes", "flamegraphs"
    };
    // CPU lists compare as sets: "0,1" and "1,0-0" equal the fixture's list, while "0-999999999"
    // and the non-list "all" differ. A different pid marks the perf figures, a different time
    // marks the counts taken over the run, and host or version are only named.
    const std::vector<Case> cases = {
        {"like runs", [](RunRecord&) {}, {}, {}, {}},
        {"whole system against a process", [](RunRecord& r) { r.pid = 4242; }, {"process"}, perfFigures,
         {"processes", "flamegraphs"}},
        {"two processes", [](RunRecord& r) { r.pid = 1; }, {"process"}, perfFigures, {"processes", "flamegraphs"}},
        {"another CPU list", [](RunRecord& r) { r.cpuList = "1"; }, {"cpus"}, {}, {"flamegraphs"}},
        {"the same CPU list written otherwise", [](RunRecord& r) { r.cpuList = "0,1"; }, {}, {}, {}},
        {"the same CPU list out of order", [](RunRecord& r) { r.cpuList = "1,0-0"; }, {}, {}, {}},
        {"a CPU list of every CPU number", [](RunRecord& r) { r.cpuList = "0-999999999"; }, {"cpus"}, {},
         {"flamegraphs"}},
        {"a CPU list that is no list", [](RunRecord& r) { r.cpuList = "all"; }, {"cpus"}, {}, {"flamegraphs"}},
        {"another collection time", [](RunRecord& r) { r.seconds = 10; }, {"time"}, countFigures, {}},
        {"another host", [](RunRecord& r) { r.host = "db<02>"; }, {"host"}, {}, {}},
        {"another Welbrin", [](RunRecord& r) { r.version = "Version: 5.3"; }, {"version"}, {}, {}},
        {"a process and a time", [](RunRecord& r) { r.pid = 4242; r.seconds = 10; }, {"process", "time"},
         {"Context switches (perf)", "IPC", "Branch misses", "Cache misses", "NUMA hits during the run",
          "NUMA misses during the run"},
         {"processes", "flamegraphs"}},
        {"a run without its record", nullptr, {"unrecorded"}, {}, {}},
    };
    const std::string fixture = Read(std::string(WELBRIN_REPORT_FIXTURES) + "/run-welbrin_run.json");
    const std::regex difference("data-scope-difference=\"([^\"]*)\"");
    const std::regex markedRow("data-figure=\"([^\"]*)\" data-difference=\"[^\"]*\" class=\"scope\"");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunDir before;
        before.FullRun();
        Write(before.File("welbrin_run.json"), fixture);
        RunDir after;
        after.FullRun();
        if (c.change != nullptr) {
            RunRecord r;
            std::string reason;
            ASSERT_TRUE(RunRecordFromJson(fixture, r, reason)) << reason;
            c.change(r);
            Write(after.File("welbrin_run.json"), RunRecordToJson(r));
        }
        RunData a;
        RunData b;
        std::string reason;
        ASSERT_TRUE(LoadRun(before.Path(), a, reason));
        ASSERT_TRUE(LoadRun(after.Path(), b, reason));
        const std::string page = BuildComparePage(a, b, before.Path());

        std::vector<std::string> named;
        for (auto it = std::sregex_iterator(page.begin(), page.end(), difference); it != std::sregex_iterator(); ++it) {
            named.push_back((*it)[1]);
        }
        EXPECT_EQ(named, c.differences);
        // Named at the top, before the first section.
        EXPECT_EQ(page.find("data-scope-difference=") < page.find("<section"), !c.differences.empty());
        std::vector<std::string> marked;
        for (auto it = std::sregex_iterator(page.begin(), page.end(), markedRow); it != std::sregex_iterator(); ++it) {
            marked.push_back((*it)[1]);
        }
        EXPECT_EQ(marked, c.marked);
        for (const char* part : {"processes", "flamegraphs"}) {
            const bool expected = std::find(c.markedParts.begin(), c.markedParts.end(), part) != c.markedParts.end();
            // Sections affected by the difference carry a note of classes note and scope; the
            // others must not.
            EXPECT_EQ(Section(page, part).find("class=\"note scope\"") != std::string::npos, expected) << part;
        }
    }
}

// The line at the top says what differs, in the page's own words.
TEST(ReportPageTest, AComparisonOfTheWholeSystemAndAProcessSaysSo)
{
    const std::string fixture = Read(std::string(WELBRIN_REPORT_FIXTURES) + "/run-welbrin_run.json");
    RunDir before;
    before.FullRun();
    Write(before.File("welbrin_run.json"), fixture);
    RunDir after;
    after.FullRun();
    // Relies on the fixture spelling its pid as `"pid": -1`; the ASSERT below catches a fixture
    // that spells it otherwise.
    Write(after.File("welbrin_run.json"), std::regex_replace(fixture, std::regex("\"pid\": -1"), "\"pid\": 4242"));
    RunData a;
    RunData b;
    std::string reason;
    ASSERT_TRUE(LoadRun(before.Path(), a, reason));
    ASSERT_TRUE(LoadRun(after.Path(), b, reason));
    ASSERT_EQ(b.record.pid, 4242);
    const std::string page = BuildComparePage(a, b, before.Path());
    EXPECT_NE(page.find("<p class=\"note\" data-scope-difference=\"process\">Different processes: the whole system "
                        "before, process 4242 (-p) after."),
              std::string::npos);
    // The marked row keeps its difference of 0.00, but carries class scope and names the differing
    // fact in data-scope.
    EXPECT_NE(page.find("<tr data-figure=\"Context switches (perf)\" data-difference=\"0.00\" class=\"scope\" "
                        "data-scope=\"process\">"),
              std::string::npos);
    EXPECT_NE(page.find("<td>process differs</td></tr>"), std::string::npos);
}

// Three runs against the first, each a group of its own: the change of each
// is shown, on the page and in the JSON, and none is judged, one run a
// side cannot tell a change from the machine's noise; every run is named.
TEST(ReportPageTest, ThreeRunsCompareWithTheFirst)
{
    RunDir base;
    base.FullRun();
    RunDir same;
    same.FullRun();
    RunDir idle;
    idle.FullRun();
    Write(idle.File("system_cpu_load.txt"),
          std::regex_replace(Read(base.File("system_cpu_load.txt")), std::regex("0\\.00\\n"), "50.00\n"));
    RunData runs[3];
    std::string reason;
    ASSERT_TRUE(LoadRun(base.Path(), runs[0], reason));
    ASSERT_TRUE(LoadRun(same.Path(), runs[1], reason));
    ASSERT_TRUE(LoadRun(idle.Path(), runs[2], reason));
    const std::vector<const RunData*> all = {&runs[0], &runs[1], &runs[2]};
    // Each of the three runs forms a group of its own. With one run a side, the second and third
    // are shown against the first but left unjudged.
    const std::string page = BuildComparePage(all, base.Path());
    const std::regex busyRow("<tr data-figure=\"CPU busy, all CPUs \\(mean\\)\"[^\\n]*");
    std::smatch row;
    ASSERT_TRUE(std::regex_search(page, row, busyRow));
    const std::string line = row.str();
    const size_t same2 = line.find("data-reads-as=\"not judged\">");
    const size_t fell3 = line.find("data-reads-as=\"not judged\">", same2 + 1);
    EXPECT_NE(same2, std::string::npos) << line;
    EXPECT_NE(fell3, std::string::npos) << line;
    // The identical run shows a change of +0.00 and +0.0 %, with one run against one.
    EXPECT_NE(line.find("+0.00 (+0.0 %), n = 1 against 1"), std::string::npos) << line;
    EXPECT_NE(line.find("n = 1 against 1", fell3), std::string::npos) << line;
    for (const char* large : {"up-large", "down-large"}) {
        EXPECT_EQ(line.find(large), std::string::npos) << line;
    }
    EXPECT_NE(Section(page, "glance").find("id=\"not-judged\""), std::string::npos);
    for (const char* header : {"<th>Run 1</th>", "<th>Run 2</th>", "<th>Run 3</th>"}) {
        EXPECT_NE(Section(page, "glance").find(header), std::string::npos) << header;
    }
    EXPECT_NE(page.find("data-series=\"3\""), std::string::npos);

    const std::string json = CompareJsonText(CompareWelbrinRuns(all));
    const size_t figure = json.find("\"figure\": \"CPU busy, all CPUs (mean)\"");
    ASSERT_NE(figure, std::string::npos) << json;
    const std::string entry = json.substr(figure, json.find("\"figure\":", figure + 1) - figure);
    size_t notJudged = 0;
    for (size_t at = entry.find("\"reads_as\": \"not judged\""); at != std::string::npos;
         at = entry.find("\"reads_as\": \"not judged\"", at + 1)) {
        ++notJudged;
    }
    // Each of the two later groups, and each of their runs.
    EXPECT_EQ(notJudged, 4u) << entry;
    // With one run a side there is no spread, so even the run that idles half the time lies
    // outside it.
    EXPECT_NE(entry.find("\"within_spread\": false"), std::string::npos) << entry;
}

// Directories of runs made of the fixture, each run's idle column set to a
// value of its own (the CPUs busy 100 % less that), with its run record.
class RunSet {
public:
    // Each directory gets the fixture's record, changed by the optional callback, and its own idle
    // value. RunDir is held through unique_ptr because a vector holding it by value would copy and
    // destroy elements as it grows, and each destroyed copy would delete the shared directory.
    RunSet(const std::vector<const char*>& idle, const std::function<void(RunRecord&)>& change = nullptr)
    {
        const std::string fixture = Read(std::string(WELBRIN_REPORT_FIXTURES) + "/run-welbrin_run.json");
        for (const char* value : idle) {
            m_dirs.emplace_back(new RunDir());
            RunDir& dir = *m_dirs.back();
            dir.FullRun();
            Write(dir.File("system_cpu_load.txt"), std::regex_replace(Read(dir.File("system_cpu_load.txt")),
                                                                      std::regex("0\\.00\\n"),
                                                                      std::string(value) + "\n"));
            RunRecord record;
            std::string reason;
            EXPECT_TRUE(RunRecordFromJson(fixture, record, reason)) << reason;
            if (change != nullptr) {
                change(record);
            }
            Write(dir.File("welbrin_run.json"), RunRecordToJson(record));
        }
    }
    std::vector<RunData> Load() const
    {
        // Runs are loaded in the order of their directories. A failed load is recorded and leaves
        // an empty RunData in its place.
        std::vector<RunData> runs(m_dirs.size());
        for (size_t i = 0; i < m_dirs.size(); ++i) {
            std::string reason;
            EXPECT_TRUE(LoadRun(m_dirs[i]->Path(), runs[i], reason)) << reason;
        }
        return runs;
    }
    const std::string& Path(size_t i) const { return m_dirs[i]->Path(); }

private:
    std::vector<std::unique_ptr<RunDir>> m_dirs;
};

// The base group's runs, then the other group's, as pointers and groups.
struct Grouped {
    std::vector<RunData> data;
    std::vector<const RunData*> runs;
    std::vector<std::vector<size_t>> groups;
};

// Base runs come first as group 0, the others follow as group 1: three and three give {0, 1, 2}
// and {3, 4, 5}. Pointers are taken only after every run is in data, so no later push_back can
// move what they point to.
Grouped Group(const RunSet& base, const RunSet& other)
{
    Grouped out;
    out.data = base.Load();
    const size_t baseCount = out.data.size();
    for (RunData& run : other.Load()) {
        out.data.push_back(std::move(run));
    }
    out.groups.resize(2);
    for (size_t i = 0; i < out.data.size(); ++i) {
        out.runs.push_back(&out.data[i]);
        out.groups[i < baseCount ? 0 : 1].push_back(i);
    }
    return out;
}

// On a missing name, the test is marked failed and the first figure is returned, so the caller can
// go on reading fields.
const HeadlineAcrossRuns& Figure(const RunsCompared& compared, const std::string& name)
{
    for (const HeadlineAcrossRuns& f : compared.figures) {
        if (f.figure.name == name) {
            return f;
        }
    }
    ADD_FAILURE() << "no figure " << name;
    return compared.figures.front();
}

// Groups read by the means of their runs: CPUs that idle half the time in
// three runs against three busy runs read as a large fall, what the runs
// share read as the same, on the page and in the JSON.
TEST(ReportPageTest, GroupsOfRunsReadByTheMeansOfTheirRuns)
{
    // Idle 0, 1 and 2 make the first group busy 100, 99 and 98 (mean 99); idle 50, 51 and 49 give
    // a mean of 50. The whole interval of the change lies below zero, which reads as a large fall.
    const RunSet busy({"0.00", "1.00", "2.00"});
    const RunSet idle({"50.00", "51.00", "49.00"});
    const Grouped grouped = Group(busy, idle);
    const RunsCompared compared = CompareWelbrinRuns(grouped.runs, grouped.groups);
    const HeadlineAcrossRuns& cpu = Figure(compared, "CPU busy, all CPUs (mean)");
    ASSERT_EQ(cpu.groups.size(), 2u);
    EXPECT_EQ(cpu.groups[1].reading, ReadsAs::DownLarge);
    EXPECT_EQ(cpu.groups[1].base.samples, 3u);
    EXPECT_EQ(cpu.groups[1].other.samples, 3u);
    EXPECT_LT(*cpu.groups[1].ciHigh, 0.0);
    EXPECT_EQ(Figure(compared, "Free memory (mean)").groups[1].reading, ReadsAs::Same);

    const std::string page = BuildComparePage(compared, busy.Path(0));
    const std::string glance = Section(page, "glance");
    for (const std::string& said : {std::string("<th>Group 1: runs 1, 2, 3</th><th>Group 2: runs 4, 5, 6</th>"),
                                    std::string("data-reads-as=\"down-large\">"), std::string("n = 3 against 3"),
                                    std::string("runs: "), HtmlEscape(ReadingRuleText())}) {
        EXPECT_NE(glance.find(said), std::string::npos) << said;
    }
    EXPECT_EQ(glance.find("id=\"not-judged\""), std::string::npos);
    EXPECT_NE(page.find("Run 4 (group 2): <code>"), std::string::npos);

    const std::string json = CompareJsonText(compared);
    // The JSON states its format version and the smallest change, in percent, that counts as one.
    EXPECT_NE(json.find("\"comparison_version\": 2"), std::string::npos);
    EXPECT_NE(json.find("\"min_change_percent\": 5.0"), std::string::npos);
    const size_t figure = json.find("\"figure\": \"CPU busy, all CPUs (mean)\"");
    const std::string entry = json.substr(figure, json.find("\"figure\":", figure + 1) - figure);
    EXPECT_NE(entry.find("\"ci_low\": "), std::string::npos) << entry;
    EXPECT_NE(entry.find("\"reads_as\": \"down-large\""), std::string::npos) << entry;
    EXPECT_EQ(entry.find("not judged"), std::string::npos) << entry;
}

// A figure that depends on what differs between the groups (perf stat of
// the whole system against one process) is shown and reads "does not
// compare" in the JSON and on the page, whatever its change.
TEST(ReportPageTest, AFigureThatDependsOnWhatDiffersDoesNotCompare)
{
    const RunSet system({"0.00", "1.00", "2.00"});
    // Same CPU figures on both sides; only the pid differs, which affects the perf figures alone.
    const RunSet process({"0.00", "1.00", "2.00"}, [](RunRecord& r) { r.pid = 4242; });
    const Grouped grouped = Group(system, process);
    const RunsCompared compared = CompareWelbrinRuns(grouped.runs, grouped.groups);
    for (const char* name : {"Context switches (perf)", "IPC", "Branch misses", "Cache misses"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Figure(compared, name).groups[1].reading, ReadsAs::DoesNotCompare);
    }
    // The same runs' CPUs on either side: inside the noise.
    EXPECT_EQ(Figure(compared, "CPU busy, all CPUs (mean)").groups[1].reading, ReadsAs::Noise);
    const std::string json = CompareJsonText(compared);
    const size_t ipc = json.find("\"figure\": \"IPC\"");
    const std::string entry = json.substr(ipc, json.find("\"figure\":", ipc + 1) - ipc);
    EXPECT_NE(entry.find("\"reads_as\": \"does not compare\""), std::string::npos) << entry;
    // A figure that does not compare may carry no other reading.
    for (const char* reading : {"\"same\"", "\"noise\"", "\"up", "\"down"}) {
        EXPECT_EQ(entry.find("\"reads_as\": " + std::string(reading)), std::string::npos) << entry;
    }
    const std::regex ipcRow("<tr data-figure=\"IPC\"[^\\n]*");
    const std::string page = BuildComparePage(compared, system.Path(0));
    std::smatch row;
    ASSERT_TRUE(std::regex_search(page, row, ipcRow));
    EXPECT_NE(row.str().find("data-reads-as=\"does not compare\""), std::string::npos) << row.str();
    EXPECT_NE(row.str().find("<td>process differs</td>"), std::string::npos) << row.str();
}

// Runs of a group are replicates: one that differs from the group's first
// in scope, machine or settings is refused with the field; what only names
// a run (its host, its keyword, Welbrin's version) does not matter.
TEST(ReportPageTest, AGroupOfRunsNotTakenAlikeIsRefusedWithTheFieldThatDiffers)
{
    struct Case {
        const char* what;
        void (*change)(RunRecord&);
        const char* field;  // named in the refusal; nullptr: replicates
    };
    // The fixture's runs use CPU list 0-1, 2 seconds, x86_64 and 2 CPUs online, which is what each
    // refusal names against.
    const std::vector<Case> cases = {
        {"runs alike", [](RunRecord&) {}, nullptr},
        {"another host set alike", [](RunRecord& r) { r.host = "db-02"; }, nullptr},
        {"another keyword", [](RunRecord& r) { r.keyword = "after"; }, nullptr},
        {"another Welbrin", [](RunRecord& r) { r.version = "Version: 5.3"; }, nullptr},
        {"the same CPU list written otherwise", [](RunRecord& r) { r.cpuList = "0,1"; }, nullptr},
        {"a process", [](RunRecord& r) { r.pid = 4242; }, "process (process 4242 against the whole system)"},
        {"another CPU list", [](RunRecord& r) { r.cpuList = "1"; }, "CPU list (1 against 0-1)"},
        {"another collection time", [](RunRecord& r) { r.seconds = 10; }, "collection time (10 s against 2 s)"},
        {"another architecture", [](RunRecord& r) { r.arch = "aarch64"; }, "arch (aarch64 against x86_64)"},
        {"CPUs taken offline", [](RunRecord& r) { r.cpusOnline = 1; }, "cpus_online (1 against 2)"},
        {"a BIOS setting", [](RunRecord& r) { r.context->firmwareInterfaces[0].attributes[0].second = "Disabled"; },
         "firmware_attributes.quendar-bios.attributes.HwPrefetcher (Disabled against Enabled)"},
        {"no context recorded", [](RunRecord& r) { r.context.reset(); }, "context (not recorded against recorded)"},
    };
    // Every run gets the same single firmware attribute, so only the case's own change differs
    // between runs.
    const auto withContext = [](RunRecord& r) {
        r.context = MachineContext();
        r.context->firmwareInterfaces = {FirmwareInterface{"quendar-bios", false, {{"HwPrefetcher", "Enabled"}}}};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunSet first({"0.00", "1.00"}, withContext);
        const RunSet other({"2.00"}, [&](RunRecord& r) {
            withContext(r);
            c.change(r);
        });
        const Grouped grouped = Group(first, other);
        // Group 2 holds the second run of first and the run of other; the refusal names other's
        // run as differing from first's, the group's first run.
        const std::optional<std::string> refusal = NotReplicates(grouped.runs, {{0}, {1, 2}});
        if (c.field == nullptr) {
            EXPECT_FALSE(refusal) << *refusal;
            continue;
        }
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->find("group 2 holds runs not taken alike: " + other.Path(0) + " differs from " +
                                first.Path(1) + " in " + c.field),
                  0u)
            << *refusal;
        // The same runs as groups of their own compare.
        EXPECT_FALSE(NotReplicates(grouped.runs, {{0}, {1}, {2}}));
    }
    // A run without its record: what it measured is not known.
    const RunSet recorded({"0.00"});
    RunDir bare;
    bare.FullRun();
    std::vector<RunData> runs = recorded.Load();
    runs.emplace_back();
    std::string reason;
    ASSERT_TRUE(LoadRun(bare.Path(), runs.back(), reason));
    // A recorded run and one without a record in the same group: the bare run is refused, since
    // what it measured is not known.
    const std::optional<std::string> refusal = NotReplicates({&runs[0], &runs[1]}, {{0, 1}});
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->find("in welbrin_run.json (not recorded against recorded)"), std::string::npos) << *refusal;
}

// The machine's context at the top of the run's page, escaped, and the
// pending line first and last; a record without a context says why.
TEST(ReportPageTest, TheRunPageOpensWithTheMachinesContext)
{
    RunDir dir;
    dir.FullRun();
    RunRecord r;
    std::string reason;
    ASSERT_TRUE(RunRecordFromJson(Read(std::string(WELBRIN_REPORT_FIXTURES) + "/run-welbrin_run.json"), r, reason));
    Write(dir.File("welbrin_run.json"), RunRecordToJson(r));
    RunData run;
    ASSERT_TRUE(LoadRun(dir.Path(), run, reason));
    // The fixture's record holds no machine context, so the page says why none is shown.
    EXPECT_NE(BuildRunPage(run).find("context is not known: its record holds no machine"),
              std::string::npos);

    MachineContext context;
    context.hostName = "<script>x</script>";
    FirmwareInterface bios;
    bios.device = "quendar-bios";
    bios.pendingReboot = true;
    bios.attributes = {{"HwPrefetcher", "Disabled"}};
    context.firmwareInterfaces = {bios};
    r.context = context;
    Write(dir.File("welbrin_run.json"), RunRecordToJson(r));
    ASSERT_TRUE(LoadRun(dir.Path(), run, reason));
    const std::string page = BuildRunPage(run);
    const size_t top = page.find("<details id=\"context\" open>");
    ASSERT_NE(top, std::string::npos);
    EXPECT_LT(top, page.find("<section id=\"run\">"));
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("<tr><th>host_name</th><td>&lt;script&gt;x&lt;/script&gt;</td></tr>"), std::string::npos);
    EXPECT_NE(page.find("<tr><th>firmware_attributes.quendar-bios.attributes.HwPrefetcher</th><td>Disabled</td></tr>"),
              std::string::npos);
    // A pending firmware change must be stated before the context block and again after the start
    // of the files section, so it is seen from either end of the page.
    const std::string line = std::string("<p class=\"note bios-pending\">") + kBiosChangesPendingLine + "</p>";
    const size_t first = page.find(line);
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(first, top);
    EXPECT_GT(page.rfind(line), page.find("<section id=\"files\">"));

    // A BIOS of many attributes is folded away.
    for (int i = 0; i < 40; ++i) {
        bios.attributes.push_back({"Attribute" + std::to_string(i), "x"});
    }
    context.firmwareInterfaces = {bios};
    r.context = context;
    Write(dir.File("welbrin_run.json"), RunRecordToJson(r));
    ASSERT_TRUE(LoadRun(dir.Path(), run, reason));
    EXPECT_NE(BuildRunPage(run).find("<details id=\"context\"><summary>"), std::string::npos);
}

TEST(ReportPageTest, RelativeUrls)
{
    struct Case {
        const char* from;
        const char* to;
        const char* url;
    };
    // Results end in '/', except for the same directory, which gives "". A space becomes %20 and a
    // single quote %27.
    const std::vector<Case> cases = {
        {"/runs", "/runs/a", "a/"},
        {"/runs/a", "/runs/a", ""},
        {"/runs/x", "/runs/b", "../b/"},
        {"/home/u", "/srv/it's a run", "../../srv/it%27s%20a%20run/"},
        {"/", "/r", "r/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PageParts::RelativeUrl(c.from, c.to), c.url) << c.from << " -> " << c.to;
    }
    // UrlPath encodes the space, angle brackets, double quote and ampersand, and keeps '/' as a
    // separator.
    EXPECT_EQ(PageParts::UrlPath("a b/<c>\"&.svg"), "a%20b/%3Cc%3E%22%26.svg");
}

TEST(ReportPageTest, WritingReplacesALinkInsteadOfFollowingIt)
{
    RunDir dir;
    dir.FullRun();
    Write(dir.File("victim"), "keep");
    // report.html is a link to victim before writing. The write must put a regular 0644 file at
    // that name and leave victim untouched.
    ASSERT_EQ(symlink(dir.File("victim").c_str(), dir.File("report.html").c_str()), 0);
    std::string reason;
    RunData run;
    ASSERT_TRUE(LoadRun(dir.Path(), run, reason)) << reason;
    ASSERT_TRUE(WriteRunReport(run, reason)) << reason;
    EXPECT_EQ(Read(dir.File("victim")), "keep");
    struct stat st;
    ASSERT_EQ(lstat(dir.File("report.html").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_NE(Read(dir.File("report.html")).find("<section id=\"files\">"), std::string::npos);
    // No working file left behind.
    EXPECT_EQ(std::system(("ls -A '" + dir.Path() + "' | grep -q '^\\.'").c_str()) == 0, false);
}

TEST(ReportPageTest, ARunPastALimitIsNotReadAndTheReasonNamesTheFileAndTheLimit)
{
    RunDir dir;
    dir.FullRun();
    const long long cpuFile = static_cast<long long>(Read(dir.File("system_cpu_load.txt")).size());
    struct Case {
        const char* what;
        ReportLimits limits;
        const char* file;  // named in the reason; empty: the directory
        const char* limit;
    };
    // Values large enough for the full run. Each case lowers one field below what the run needs.
    const ReportLimits within = {1 << 24, 1 << 24, 100000, 1000, 100, 100000};
    // Makes a copy of the roomy limits with one field, chosen by pointer to member, set to the
    // given value.
    auto lowered = [&](size_t ReportLimits::*field, size_t value) {
        ReportLimits limits = within;
        limits.*field = value;
        return limits;
    };
    ReportLimits oneFile = within;
    // One byte under the CPU file's own size, so that file alone is over.
    oneFile.fileBytes = cpuFile - 1;
    ReportLimits allFiles = within;
    // Ten bytes more than the CPU file: it fits, and the next file read pushes the sum past the
    // limit.
    allFiles.runBytes = cpuFile + 10;
    const Case cases[] = {
        {"a file one byte over", oneFile, "/system_cpu_load.txt", "is larger than "},
        // The CPU file is read first, then the memory file passes the sum.
        {"the files together", allFiles, "/memory_load.txt", "past "},
        {"lines", lowered(&ReportLimits::lines, 5), "/system_cpu_load.txt", "more than 5 lines of output"},
        {"intervals", lowered(&ReportLimits::samples, 1), "/system_cpu_load.txt", "more than 1 intervals"},
        {"entities", lowered(&ReportLimits::entities, 2), "", "holds more than 2 files"},
        {"values of a table", lowered(&ReportLimits::tableCells, 2), "/system_cpu_load.txt", "more than 2 values"},
    };
    for (const Case& c : cases) {
        RunData run;
        LoadFailure failure;
        EXPECT_FALSE(LoadRun(dir.Path(), run, c.limits, failure)) << c.what;
        EXPECT_TRUE(failure.overLimit) << c.what;
        // The reason starts with the offending path and a space. For the entity count the path is
        // the directory itself, since the file part is empty.
        EXPECT_EQ(failure.reason.rfind(dir.Path() + c.file + " ", 0), 0u) << c.what << ": " << failure.reason;
        EXPECT_NE(failure.reason.find(c.limit), std::string::npos) << c.what << ": " << failure.reason;
        EXPECT_EQ(failure.reason.find('\n'), std::string::npos) << c.what;
        // A refused load leaves the RunData empty instead of holding the part read before the
        // limit.
        EXPECT_TRUE(run.dir.empty() && run.files.empty()) << c.what << ": a part of the run is kept";
    }
    RunData run;
    LoadFailure failure;
    EXPECT_TRUE(LoadRun(dir.Path(), run, within, failure)) << failure.reason;
    EXPECT_GT(run.mpstat.busy.Samples(), 0u);
    // A directory that is no run is refused for that, not for a limit.
    EXPECT_FALSE(LoadRun(dir.File("missing"), run, within, failure));
    // A missing directory is refused, but not flagged as over a limit.
    EXPECT_FALSE(failure.overLimit);
}

TEST(ReportPageTest, TheEndOfARunShowsTheRecordItWroteOnItsPage)
{
    // The directory is read once, before the record is written: the page
    // still shows the record, lists it in the index and judges the
    // outcomes the record lacks from the files.
    RunDir dir;
    dir.FullRun();
    RunRecord r;
    r.keyword = "after-tuning";
    r.cpuList = "0-3";
    r.seconds = 2;
    // The record given has no tasks, so the outcomes written are judged from the files, and both
    // the record and the page are written.
    FinishRunReport(dir.Path(), r);
    RunRecord written;
    std::string reason;
    ASSERT_TRUE(RunRecordFromJson(Read(dir.File("welbrin_run.json")), written, reason)) << reason;
    EXPECT_EQ(written.tasksFrom, "files");
    EXPECT_FALSE(written.tasks.empty());
    const std::string page = Read(dir.File("report.html"));
    EXPECT_NE(page.find("after-tuning"), std::string::npos);
    EXPECT_EQ(page.find("older Welbrin"), std::string::npos);
    const std::string index = Section(page, "files");
    EXPECT_NE(index.find("welbrin_run.json"), std::string::npos) << index;
    // The page is the one a later welbrin-report makes of the directory.
    RunData run;
    ASSERT_TRUE(LoadRun(dir.Path(), run, reason)) << reason;
    ASSERT_TRUE(WriteRunReport(run, reason)) << reason;
    // Writing the report again from a fresh load still gives a page without the remark that names
    // an older Welbrin.
    EXPECT_EQ(Read(dir.File("report.html")).find("older Welbrin"), std::string::npos);
}

}  // namespace
