#include "RunRecorder.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Fixtures.h"
#include "MachineContext.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace {

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

size_t Lines(const std::string& text)
{
    size_t lines = 0;
    for (const char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

const char* const kAllFiles[] = {RunRecorder::kJsonName, RunRecorder::kPeriodsName, RunRecorder::kCsvName,
                                 RunRecorder::kPageName};

TEST(RunRecorder, AppendsEachPeriodOnceAndWritesTheDocumentAtTheStartAndTheStop)
{
    TempDir dir;
    const std::string results = dir.Write("run/perf_info.txt", "");
    const auto file = [&](const char* name) { return dir.Sub(std::string("run/") + name); };
    RunRecorder recorder;
    recorder.SetOptions({{"bandwidth", true}}, {}, -1, "-1", "k", {});
    recorder.Start({}, results, 1, 3);
    // Before the first period ends the document is already whole, and
    // names where the periods go; the page waits for the end.
    for (const char* name : {RunRecorder::kJsonName, RunRecorder::kPeriodsName, RunRecorder::kCsvName}) {
        EXPECT_TRUE(Exists(file(name))) << name;
    }
    EXPECT_FALSE(Exists(file(RunRecorder::kPageName)));
    nlohmann::json doc = nlohmann::json::parse(TempDir::Read(file(RunRecorder::kJsonName)));
    EXPECT_EQ(doc["schema_version"], 2);
    EXPECT_EQ(doc["complete"], false);
    EXPECT_EQ(doc["written_at"], "start");
    EXPECT_EQ(doc["periods_file"], RunRecorder::kPeriodsName);
    EXPECT_EQ(doc["periods"].size(), 0u);
    EXPECT_EQ(doc["options"]["keyword"], "k");
    const std::string csvHead = TempDir::Read(file(RunRecorder::kCsvName));

    EXPECT_EQ(recorder.EndPeriod(0, {}), "");
    EXPECT_EQ(recorder.EndPeriod(1, {}), "");
    // Each period lands once in the periods file; the document is not
    // rewritten for it.
    const std::string periods = TempDir::Read(file(RunRecorder::kPeriodsName));
    ASSERT_EQ(Lines(periods), 2u);
    EXPECT_EQ(nlohmann::json::parse(periods.substr(periods.find('\n') + 1))["period"], 1);
    EXPECT_EQ(nlohmann::json::parse(TempDir::Read(file(RunRecorder::kJsonName)))["written_at"], "start");

    recorder.Stop();
    doc = nlohmann::json::parse(TempDir::Read(file(RunRecorder::kJsonName)));
    EXPECT_EQ(doc["written_at"], "stop");
    EXPECT_EQ(doc["complete"], false);
    EXPECT_EQ(doc["periods"].size(), 2u);
    EXPECT_EQ(doc["periods_done"], 2);
    EXPECT_TRUE(Exists(file(RunRecorder::kPageName)));
    // The CSV was only ever appended to: it still opens with its header.
    EXPECT_EQ(TempDir::Read(file(RunRecorder::kCsvName)).substr(0, csvHead.size()), csvHead);

    // The average after a stop changes nothing.
    recorder.EndAverage({});
    EXPECT_EQ(nlohmann::json::parse(TempDir::Read(file(RunRecorder::kJsonName)))["written_at"], "stop");

    recorder.Discard();
    for (const char* name : kAllFiles) {
        EXPECT_FALSE(Exists(file(name))) << name;
    }
    // Nothing comes back after that.
    recorder.Stop();
    EXPECT_FALSE(Exists(file(RunRecorder::kJsonName)));
    EXPECT_TRUE(Exists(results));
}

TEST(RunRecorder, TheEndWritesEveryPeriodIntoTheDocument)
{
    TempDir dir;
    const std::string results = dir.Write("run/perf_info.txt", "");
    RunRecorder recorder;
    recorder.SetOptions({{"bandwidth", true}}, {}, -1, "-1", "", {});
    recorder.Start({}, results, 1, 2);
    recorder.EndPeriod(0, {});
    recorder.EndPeriod(1, {});
    recorder.EndAverage({});
    recorder.Stop();  // after the end: nothing more
    const nlohmann::json doc = nlohmann::json::parse(TempDir::Read(dir.Sub("run/perf_info.json")));
    EXPECT_EQ(doc["written_at"], "end");
    EXPECT_EQ(doc["complete"], true);
    EXPECT_EQ(doc["periods"].size(), 2u);
    EXPECT_TRUE(doc["average"].is_object());
    EXPECT_TRUE(Exists(dir.Sub("run/perf_info.html")));
}

// The tool's own cost, from a footprint whose clocks the test gives: each
// period's figures land in its line of the periods file and in the
// document, the summary of them at the document's end; the average has none.
TEST(RunRecorder, RecordsTheOwnCostOfEveryPeriod)
{
    TempDir dir;
    const std::string results = dir.Write("run/perf_info.txt", "");
    RunRecorder recorder;
    recorder.SetOptions({{"bandwidth", true}}, {}, -1, "-1", "", {});
    recorder.Start({}, results, 1, 2);
    nlohmann::json doc = nlohmann::json::parse(TempDir::Read(dir.Sub("run/perf_info.json")));
    EXPECT_EQ(doc["own_cost_summary"]["periods"], 0);
    EXPECT_TRUE(doc["own_cost_summary"]["cpu_percent_of_one_cpu_mean"].is_null());

    std::vector<FootprintSample> samples = {{1.0, 2.0, 10.0}, {1.003, 2.001, 11.0}, {1.004, 2.005, 13.0}};
    size_t next = 0;
    Footprint footprint([&]() { return samples[next++]; });
    footprint.AddReads(256, 0.0004);
    recorder.EndPeriod(0, {}, 0, &footprint);
    EXPECT_NEAR(recorder.LastOwnCost().userSec, 0.003, 1e-12);
    footprint.AddReads(250, 0.0002);
    footprint.AddReads(10, 0.0001);
    recorder.EndPeriod(1, {}, 0, &footprint);
    recorder.EndAverage({});

    const std::string periods = TempDir::Read(dir.Sub("run/perf_info_periods.jsonl"));
    ASSERT_EQ(Lines(periods), 2u);
    const nlohmann::json first = nlohmann::json::parse(periods.substr(0, periods.find('\n')));
    const nlohmann::json second = nlohmann::json::parse(periods.substr(periods.find('\n') + 1));
    doc = nlohmann::json::parse(TempDir::Read(dir.Sub("run/perf_info.json")));
    EXPECT_EQ(doc["periods"][0]["own_cost"], first["own_cost"]);
    EXPECT_EQ(doc["periods"][1]["own_cost"], second["own_cost"]);
    EXPECT_FALSE(doc["average"].contains("own_cost"));

    const nlohmann::json& cost = first["own_cost"];
    ASSERT_EQ(cost.size(), 5u) << cost;
    EXPECT_NEAR(cost["cpu_user_s"].get<double>(), 0.003, 1e-12);
    EXPECT_NEAR(cost["cpu_system_s"].get<double>(), 0.001, 1e-12);
    EXPECT_NEAR(cost["cpu_percent_of_one_cpu"].get<double>(), 0.4, 1e-9);
    EXPECT_EQ(cost["counters_read"], 256);
    EXPECT_NEAR(cost["read_s"].get<double>(), 0.0004, 1e-12);
    EXPECT_EQ(second["own_cost"]["counters_read"], 260);
    EXPECT_NEAR(second["own_cost"]["cpu_percent_of_one_cpu"].get<double>(), 0.25, 1e-9);

    const nlohmann::json& summary = doc["own_cost_summary"];
    ASSERT_EQ(summary.size(), 5u) << summary;
    EXPECT_EQ(summary["periods"], 2);
    EXPECT_NEAR(summary["cpu_percent_of_one_cpu_mean"].get<double>(), 0.325, 1e-9);
    EXPECT_NEAR(summary["cpu_percent_of_one_cpu_max"].get<double>(), 0.4, 1e-9);
    EXPECT_EQ(summary["counters_read_per_period"], 258);
    EXPECT_NEAR(summary["read_s_per_period_mean"].get<double>(), 0.00035, 1e-12);
}

// Described machines with BIOS changes pending and without: the data files
// and the page say so only for the first.
TEST(RunRecorder, PendingBiosChangesAreRecordedInEveryDataFile)
{
    const struct {
        const char* machine;
        bool pending;
    } cases[] = {{"q60-bios-pending", true}, {"q60-bios-before", false}, {"q60-2s", false}};
    for (const auto& c : cases) {
        ScopedEnv root("QUENDAR_SYSROOT", FixtureMachine(c.machine));
        TempDir dir;
        const std::string results = dir.Write("run/perf_info.txt", "");
        RunRecorder recorder;
        recorder.SetOptions({{"bandwidth", true}}, {}, -1, "-1", "", {});
        recorder.Start({}, results, 1, 1);
        EXPECT_EQ(recorder.BiosChangesPending(), c.pending) << c.machine;
        recorder.EndPeriod(0, {});
        recorder.EndAverage({});
        const nlohmann::json doc = nlohmann::json::parse(TempDir::Read(dir.Sub("run/perf_info.json")));
        EXPECT_EQ(doc["bios_changes_pending"], c.pending) << c.machine;
        EXPECT_EQ(doc.contains("bios_changes_pending_line"), c.pending) << c.machine;
        const std::string line = kBiosChangesPendingLine;
        if (c.pending) {
            EXPECT_EQ(doc["bios_changes_pending_line"], line);
        }
        const std::string csv = TempDir::Read(dir.Sub("run/perf_info.csv"));
        EXPECT_EQ(csv.find("note,") != std::string::npos, c.pending) << c.machine << "\n" << csv;
        EXPECT_EQ(csv.find(line) != std::string::npos, c.pending) << c.machine;
        const std::string page = TempDir::Read(dir.Sub("run/perf_info.html"));
        EXPECT_EQ(page.find(line) != std::string::npos, c.pending) << c.machine;
    }
}

}  // namespace
