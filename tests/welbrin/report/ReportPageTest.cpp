// The run page and the comparison page built from run directories made of
// the captured fixtures: every section present, a visible note for a file
// that is missing, empty or foreign, nothing referenced outside the run,
// and the run record read back.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "PageParts.h"
#include "ReportPage.h"
#include "ReportWrite.h"
#include "RunData.h"
#include "RunRecord.h"

namespace {

std::string Read(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

// A run directory made of the captured result files under their real names.
class RunDir {
public:
    RunDir()
    {
        char pattern[] = "/tmp/welbrin_report_test_XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        m_dir = made ? made : "";
    }
    ~RunDir() { std::system(("rm -rf '" + m_dir + "'").c_str()); }
    const std::string& Path() const { return m_dir; }
    std::string File(const std::string& name) const { return m_dir + "/" + name; }

    void FullRun()
    {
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

std::string Section(const std::string& page, const std::string& id)
{
    const size_t start = page.find("<section id=\"" + id + "\">");
    if (start == std::string::npos) {
        return "";
    }
    return page.substr(start, page.find("</section>", start) - start);
}

const char* const kSections[] = {"run", "glance", "cpu", "memory", "disk", "network",
                                 "processes", "numa", "perf", "flamegraphs", "cost", "files"};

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
    for (const char* title : {"CPU utilisation, all CPUs", "CPU utilisation per CPU", "Run queue", "Memory", "Swap",
                              "Disk throughput", "Disk latency", "Disk utilisation", "Network throughput",
                              "Network errors", "Network drops", "Busiest processes", "Busiest threads",
                              "NUMA: Per-node numastat info (in MBs)"}) {
        EXPECT_NE(page.find("data-title=\"" + std::string(title) + "\""), std::string::npos) << title;
    }
    // The run's own flame graph by relative reference; the empty one as a note.
    EXPECT_NE(Section(page, "flamegraphs").find("<object class=\"flamegraph\" data=\"perfg_On-CPU.svg\""),
              std::string::npos);
    EXPECT_NE(Section(page, "flamegraphs").find("perfg_Off-CPU.svg holds no samples"), std::string::npos);
    // No record: said on the page, outcomes judged from the files.
    EXPECT_NE(Section(page, "run").find("welbrin_run.json not written by this run"), std::string::npos);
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
    const std::regex reference("\\s(src|href|data|action|poster)=\"([^\"]*)\"");
    size_t references = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), reference); it != std::sregex_iterator(); ++it) {
        const std::string url = (*it)[2];
        ++references;
        EXPECT_EQ(url.find(':'), std::string::npos) << url;
        EXPECT_NE(url.rfind("/", 0), 0u) << url;
        EXPECT_EQ(url.find(".."), std::string::npos) << url;
    }
    EXPECT_GT(references, 10u);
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
        if (c.content == nullptr) {
            unlink(dir.File(c.file).c_str());
        } else {
            Write(dir.File(c.file), c.content);
        }
        RunData run;
        std::string reason;
        ASSERT_TRUE(LoadRun(dir.Path(), run, reason)) << c.what << ": " << reason;
        const std::string page = BuildRunPage(run);
        EXPECT_NE(Section(page, c.section).find("<p class=\"note\">" + std::string(c.note)), std::string::npos)
            << c.what;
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
    r.host = "db\"01";
    r.processor = "Vexa <Xeon> \\ 9";
    r.cpusConfigured = 64;
    r.cpusOnline = 63;
    r.memoryKiB = 263842304;
    r.startEpoch = 1710410400;
    r.endEpoch = 1710410413;
    r.seconds = 5;
    r.pid = 1234;
    r.cpuList = "0-63";
    r.keyword = "before\ntuning";
    r.tasksFrom = "driver";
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
    EXPECT_NE(page.find("db&quot;01"), std::string::npos);
    EXPECT_NE(page.find("Vexa &lt;Xeon&gt;"), std::string::npos);
    EXPECT_NE(page.find("1234 (-p)"), std::string::npos);
    EXPECT_NE(page.find("64 configured, 63 online"), std::string::npos);
    EXPECT_NE(page.find("0 min 13 s"), std::string::npos);
    EXPECT_NE(page.find("perf exited with status 1: &quot;no access&quot;"), std::string::npos);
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
    ASSERT_TRUE(LoadRun(dir.Path(), run, reason));
    EXPECT_EQ(Section(BuildRunPage(run), "perf").find("multiplexed"), std::string::npos);
}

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
    EXPECT_NE(page.find("data=\"perfg_On-CPU.svg\""), std::string::npos);
    EXPECT_NE(page.find("data=\"" + other + "perfg_On-CPU.svg\""), std::string::npos);
}

TEST(ReportPageTest, RelativeUrls)
{
    struct Case {
        const char* from;
        const char* to;
        const char* url;
    };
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
    EXPECT_EQ(PageParts::UrlPath("a b/<c>\"&.svg"), "a%20b/%3Cc%3E%22%26.svg");
}

TEST(ReportPageTest, WritingReplacesALinkInsteadOfFollowingIt)
{
    RunDir dir;
    dir.FullRun();
    Write(dir.File("victim"), "keep");
    ASSERT_EQ(symlink(dir.File("victim").c_str(), dir.File("report.html").c_str()), 0);
    std::string reason;
    ASSERT_TRUE(WriteRunReport(dir.Path(), reason)) << reason;
    EXPECT_EQ(Read(dir.File("victim")), "keep");
    struct stat st;
    ASSERT_EQ(lstat(dir.File("report.html").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_NE(Read(dir.File("report.html")).find("<section id=\"files\">"), std::string::npos);
    // No working file left behind.
    EXPECT_EQ(std::system(("ls -A '" + dir.Path() + "' | grep -q '^\\.'").c_str()) == 0, false);
}

}  // namespace
