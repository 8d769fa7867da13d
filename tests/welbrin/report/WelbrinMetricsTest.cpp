// A run's metrics file, made from a run directory of the captured fixtures
// and its record: the headline figures in base units, the tasks' outcomes,
// the run's cost and times, and a file Prometheus' own checker takes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "PageParts.h"
#include "RunData.h"
#include "RunRecord.h"
#include "TempDir.h"
#include "WelbrinMetrics.h"

namespace {

// A run directory of the captured result files, with the captured record.
class FixtureRun {
public:
    FixtureRun()
    {
        char pattern[] = "/tmp/welbrin_metrics_test_XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        m_dir = made ? made : "";
        const std::string f = WELBRIN_REPORT_FIXTURES;
        for (const char* name : {"system_cpu_load", "memory_load", "disk_iostat", "network_sar", "numastat",
                                 "pidstat", "perf_stat"}) {
            std::ofstream(m_dir + "/" + name + ".txt") << TempDir::Read(f + "/run-" + name + ".txt");
        }
        std::ofstream(m_dir + "/" + kRunRecordFile) << TempDir::Read(f + "/run-welbrin_run.json");
    }
    ~FixtureRun() { std::system(("rm -rf '" + m_dir + "'").c_str()); }
    const std::string& Path() const { return m_dir; }

private:
    std::string m_dir;
};

RunData LoadFixture(const FixtureRun& dir)
{
    RunData run;
    std::string reason;
    EXPECT_TRUE(LoadRun(dir.Path(), run, reason)) << reason;
    EXPECT_TRUE(run.hasRecord) << run.recordNote;
    return run;
}

const RunClock kClock{1797161613.25, 1797161620.5, 7.25};

// The value of the one sample line that starts with `series` and a space;
// NAN with a failure when there is none.
double Value(const std::string& text, const std::string& series)
{
    const size_t at = ("\n" + text).find("\n" + series + " ");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no sample " << series << " in\n" << text;
        return NAN;
    }
    const size_t start = at + series.size() + 1;
    return std::strtod(text.substr(start, text.find('\n', start) - start).c_str(), nullptr);
}

// Every figure the page leads with is in the file, once, as its metric in
// the metric's base unit; the table names no figure the page lacks.
TEST(WelbrinMetrics, EveryHeadlineFigureInItsBaseUnit)
{
    FixtureRun dir;
    const RunData run = LoadFixture(dir);
    const std::string text = WelbrinMetrics(run, kClock).Text();
    std::set<std::string> figures;
    std::set<std::string> metrics;
    for (const HeadlineMetric& row : HeadlineMetrics()) {
        EXPECT_TRUE(metrics.insert(row.metric).second) << row.metric << " named twice";
        EXPECT_NE(text.find("# TYPE " + std::string(row.metric) + " gauge\n"), std::string::npos) << row.metric;
    }
    for (const PageParts::Headline& figure : PageParts::HeadlineFigures(run)) {
        figures.insert(figure.name);
        double inBase = 0;
        ASSERT_TRUE(InBaseUnit(figure.value, figure.unit, inBase)) << figure.name << " in " << figure.unit;
        for (const HeadlineMetric& row : HeadlineMetrics()) {
            if (figure.name == row.figure && std::isfinite(figure.value)) {
                EXPECT_EQ(Value(text, row.metric), inBase) << figure.name;
            }
        }
    }
    for (const HeadlineMetric& row : HeadlineMetrics()) {
        EXPECT_EQ(figures.count(row.figure), 1u) << "the page has no figure " << row.figure;
    }
    // The fixture's CPUs were never idle, and its ratios stay within 0 to 1.
    EXPECT_EQ(Value(text, "quendar_welbrin_cpu_busy_ratio"), 1);
    for (const char* ratio : {"quendar_welbrin_cpu_user_ratio", "quendar_welbrin_cpu_system_ratio",
                              "quendar_welbrin_disk_busiest_utilization_ratio"}) {
        EXPECT_GE(Value(text, ratio), 0) << ratio;
        EXPECT_LE(Value(text, ratio), 1) << ratio;
    }
    // The page's MiB are of 1024 * 1024 bytes.
    EXPECT_GT(Value(text, "quendar_welbrin_memory_free_bytes"), 1048576);
}

TEST(WelbrinMetrics, UnitsBecomeBaseUnits)
{
    const struct {
        double value;
        const char* unit;
        double inBase;
    } cases[] = {
        {13.37, "%", 0.1337}, {100, "%", 1},          {7, "", 7},         {2, "MiB", 2097152},
        {1.5, "MB", 1572864}, {10, "kB/s", 10240},    {3, "KiB/s", 3072}, {42.5, "/s", 42.5},
    };
    for (const auto& c : cases) {
        double inBase = 0;
        ASSERT_TRUE(InBaseUnit(c.value, c.unit, inBase)) << c.unit;
        EXPECT_DOUBLE_EQ(inBase, c.inBase) << c.value << " " << c.unit;
    }
    double unused = 0;
    for (const char* unknown : {"GB", "ms", "percent"}) {
        EXPECT_FALSE(InBaseUnit(1, unknown, unused)) << unknown;
    }
}

TEST(WelbrinMetrics, TasksCostAndTimesFromTheRecord)
{
    FixtureRun dir;
    RunData run = LoadFixture(dir);
    run.record.tasks.push_back({"On-CPU flame graph", "no data", "perf report: no samples", {}});
    run.record.tasks.push_back({"NUMA load", "unknown", "", {}});
    const std::string text = WelbrinMetrics(run, kClock).Text();
    const struct {
        const char* task;
        double succeeded;
        double foundData;
    } tasks[] = {
        {"system load", 1, 1},
        {"perf stat", 0, 0},
        {"Off-CPU flame graph", 1, 1},
        {"On-CPU flame graph", 1, 0},
        {"NUMA load", 0, 0},
    };
    for (const auto& t : tasks) {
        const std::string labels = std::string("{task=\"") + t.task + "\"}";
        EXPECT_EQ(Value(text, "quendar_welbrin_task_succeeded" + labels), t.succeeded) << t.task;
        EXPECT_EQ(Value(text, "quendar_welbrin_task_found_data" + labels), t.foundData) << t.task;
    }
    // A task's reason, which may quote a tool, is no part of the file.
    EXPECT_EQ(text.find("no access"), std::string::npos);
    // The record's two phases: Welbrin's own threads 0.013 + 0.006 s.
    EXPECT_NEAR(Value(text, "quendar_welbrin_own_cpu_seconds"), 0.019, 1e-9);
    EXPECT_NEAR(Value(text, "quendar_welbrin_started_cpu_seconds{account=\"tools\"}"), 0.287 + 0.070 + 0.474 + 0.315,
                1e-9);
    EXPECT_NEAR(Value(text, "quendar_welbrin_started_cpu_seconds{account=\"perf_sampling\"}"), 0.549, 1e-9);
    EXPECT_EQ(Value(text, "quendar_welbrin_phase_duration_seconds{phase=\"second wave\"}"), 4.185);
    EXPECT_EQ(Value(text, "quendar_welbrin_run_start_timestamp_seconds"), kClock.startEpochSeconds);
    EXPECT_EQ(Value(text, "quendar_welbrin_run_end_timestamp_seconds"), kClock.endEpochSeconds);
    EXPECT_EQ(Value(text, "quendar_welbrin_run_duration_seconds"), kClock.durationSeconds);
    EXPECT_EQ(Value(text, "quendar_welbrin_collection_seconds"), 2);
    EXPECT_EQ(Value(text, "quendar_welbrin_run_info{keyword=\"baseline\",cpu_list=\"0-1\",target=\"system\"}"), 1);
    // No context in this record: nothing said of BIOS changes.
    EXPECT_EQ(text.find("quendar_welbrin_bios_changes_pending"), std::string::npos);
}

// A run whose directory could not be read still says what became of its
// tasks and when it ran; its figures are not known.
TEST(WelbrinMetrics, AnUnreadRunHasItsFiguresUnknown)
{
    RunData run;
    run.record.seconds = 5;
    run.record.pid = 4242;
    run.record.tasks = {{"system load", "failed", "no output", {}}};
    const std::string text = WelbrinMetrics(run, kClock).Text();
    EXPECT_NE(text.find("\nquendar_welbrin_cpu_busy_ratio NaN\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nquendar_welbrin_run_queue_tasks NaN\n"), std::string::npos) << text;
    EXPECT_EQ(Value(text, "quendar_welbrin_task_succeeded{task=\"system load\"}"), 0);
    EXPECT_EQ(Value(text, "quendar_welbrin_run_info{keyword=\"\",cpu_list=\"\",target=\"process 4242\"}"), 1);
    // No cost measured, none claimed.
    EXPECT_EQ(text.find("quendar_welbrin_own_cpu_seconds"), std::string::npos);
}

// The names the site's alert rules and dashboards are written against.
TEST(WelbrinMetrics, TheNamesOthersReadStay)
{
    FixtureRun dir;
    const std::string text = WelbrinMetrics(LoadFixture(dir), kClock).Text();
    for (const char* series :
         {"quendar_welbrin_cpu_busy_ratio ", "quendar_welbrin_run_queue_tasks ",
          "quendar_welbrin_task_succeeded{task=\"system load\"} ", "quendar_welbrin_run_end_timestamp_seconds ",
          "quendar_welbrin_run_duration_seconds ", "quendar_welbrin_own_cpu_seconds "}) {
        EXPECT_NE(("\n" + text).find(std::string("\n") + series), std::string::npos) << series;
    }
}

TEST(WelbrinMetrics, PromtoolFindsNothingToSay)
{
    if (std::system("command -v promtool >/dev/null") != 0) {
        GTEST_SKIP() << "promtool is not installed (Debian package prometheus)";
    }
    FixtureRun dir;
    const std::string file = dir.Path() + "/quendar_welbrin.prom";
    std::ofstream(file) << WelbrinMetrics(LoadFixture(dir), kClock).Text();
    const std::string said = dir.Path() + "/said";
    EXPECT_EQ(std::system(("promtool check metrics <'" + file + "' >'" + said + "' 2>&1").c_str()), 0) << TempDir::Read(said);
    EXPECT_EQ(TempDir::Read(said), "");
}

}  // namespace
