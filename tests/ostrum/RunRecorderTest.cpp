#include "RunRecorder.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CollectorFixture.h"
#include "Fixtures.h"
#include "L1CL2CBandWidth.h"
#include "MachineContext.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "RunRecordsOf.h"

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
    recorder.SetOptions({"bandwidth"}, {}, -1, "-1", "k", {});
    recorder.Start(RunShape(), results, 1, 3);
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
    recorder.SetOptions({"bandwidth"}, {}, -1, "-1", "", {});
    recorder.Start(RunShape(), results, 1, 2);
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
    recorder.SetOptions({"bandwidth"}, {}, -1, "-1", "", {});
    recorder.Start(RunShape(), results, 1, 2);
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
        recorder.SetOptions({"bandwidth"}, {}, -1, "-1", "", {});
        recorder.Start(RunShape(), results, 1, 1);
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

// The lines of a text, without their line ends (a last line without one
// is left out, as a reader of the periods file leaves it).
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t begin = 0, end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
        lines.push_back(text.substr(begin, end - begin));
    }
    return lines;
}

// The document laid out around these periods as it always was: its head up
// to the periods' array, then each period on a line of its own (after a
// comma from the second on), then the line that closes the array and the
// rest. Empty when the document has no periods' array where it should.
std::string FramedAround(const std::string& document, const std::vector<std::string>& periods)
{
    const std::string open = ",\n\"periods\": [";
    const std::string close = "\n],\n\"average\": ";
    const size_t head = document.find(open);
    const size_t tail = head == std::string::npos ? head : document.find(close, head);
    if (tail == std::string::npos) {
        return std::string();
    }
    std::string framed = document.substr(0, head + open.size());
    for (size_t i = 0; i < periods.size(); ++i) {
        framed += (i == 0 ? "\n" : ",\n") + periods[i];
    }
    return framed + document.substr(tail);
}

class RunRecorderPeriods : public CollectorFixture {
protected:
    // One period of the collector, its figures printed and recorded.
    static void Period(RunRecorder& recorder, L1CL2CBandWidth& collector, int index)
    {
        FeedPeriod(collector, [index](PerfEvent, int cpu) { return 1000.0 * (index + 1) + cpu; }, 1);
        collector.GetPrintStr(collector.m_perfEvents, 1);
        recorder.EndPeriod(index, RunRecordsOf({&collector}));
    }
    static void Average(RunRecorder& recorder, L1CL2CBandWidth& collector)
    {
        collector.m_perfCountResMap = collector.m_perfCountResAverageMap;
        collector.GetPrintStr(collector.m_perfEvents, 1);
        recorder.EndAverage(RunRecordsOf({&collector}));
    }
};

// The document written at the end or at a stop holds the periods the file
// holds, byte for byte in the layout readers have always had, whatever
// their number.
TEST_F(RunRecorderPeriods, TheLastDocumentHoldsThePeriodsFilesLinesInItsLayout)
{
    UseMachine("q60-2s");
    const struct {
        const char* what;
        int periods;
        bool stopped;
    } cases[] = {
        {"no period, ended", 0, false}, {"no period, stopped", 0, true}, {"one period, ended", 1, false},
        {"one period, stopped", 1, true}, {"four periods, ended", 4, false}, {"four periods, stopped", 4, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string results = dir.Write("run/perf_info.txt", "");
        L1CL2CBandWidth collector(-1, "0-47", {});
        PrepareCounts(collector);
        RunRecorder recorder;
        recorder.SetOptions({"bandwidth"}, {}, -1, "0-47", "", {});
        recorder.Start(RunShapeOf({&collector}), results, 1, 4);
        for (int i = 0; i < c.periods; ++i) {
            Period(recorder, collector, i);
        }
        if (c.stopped) {
            recorder.Stop();
        } else {
            Average(recorder, collector);
        }
        const std::vector<std::string> periods = LinesOf(TempDir::Read(dir.Sub("run/perf_info_periods.jsonl")));
        ASSERT_EQ(periods.size(), static_cast<size_t>(c.periods)) << c.what;
        const std::string document = TempDir::Read(dir.Sub("run/perf_info.json"));
        EXPECT_EQ(document, FramedAround(document, periods)) << c.what;
        const nlohmann::json doc = nlohmann::json::parse(document);
        EXPECT_EQ(doc["periods_done"], c.periods) << c.what;
        EXPECT_EQ(doc["written_at"], c.stopped ? "stop" : "end") << c.what;
        EXPECT_EQ(doc["complete"], !c.stopped) << c.what;
        for (size_t i = 0; i < periods.size(); ++i) {
            EXPECT_EQ(doc["periods"][i]["period"], i) << c.what;
            EXPECT_EQ(doc["periods"][i]["reports"][0]["events"][0]["per_cpu"]["cpu"].size(), 48u) << c.what;
        }
    }
}

// A period the periods file could not take (here: the file size limit
// stands in for a full disk, so the write stops part way) is not in the
// file, not even in part, and the document does not claim it; the periods
// before and after it are in both. A periods file that could not be made
// at all leaves a document without periods.
TEST_F(RunRecorderPeriods, APeriodThePeriodsFileCouldNotTakeIsNotClaimed)
{
    UseMachine("q60-2s");
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const struct {
        const char* what;
        bool noFile;  // a directory stands where the periods file goes
        int failing;  // the period whose line does not fit, -1 for none
        std::vector<int> kept;
        const char* said;  // what standard error names
    } cases[] = {
        {"the second period does not fit", false, 1, {0, 2}, "perf_info_periods.jsonl: cannot write: File too large"},
        {"no periods file", true, -1, {}, "perf_info_periods.jsonl: cannot create a temporary file"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string results = dir.Write("run/perf_info.txt", "");
        if (c.noFile) {
            ASSERT_EQ(::mkdir(dir.Sub("run/perf_info_periods.jsonl").c_str(), 0700), 0);
        }
        L1CL2CBandWidth collector(-1, "0-47", {});
        PrepareCounts(collector);
        RunRecorder recorder;
        recorder.SetOptions({"bandwidth"}, {}, -1, "0-47", "", {});
        testing::internal::CaptureStderr();
        recorder.Start(RunShapeOf({&collector}), results, 1, 3);
        for (int i = 0; i < 3; ++i) {
            if (i == c.failing) {
                // Room for a few bytes of the line: a part of it lands.
                struct stat st {};
                EXPECT_EQ(::stat(dir.Sub("run/perf_info_periods.jsonl").c_str(), &st), 0);
                struct rlimit small = saved;
                small.rlim_cur = static_cast<rlim_t>(st.st_size) + 100;
                EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
            }
            Period(recorder, collector, i);
            ::setrlimit(RLIMIT_FSIZE, &saved);
        }
        Average(recorder, collector);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.said), std::string::npos) << c.what << ": " << said;

        const std::string document = TempDir::Read(dir.Sub("run/perf_info.json"));
        const nlohmann::json doc = nlohmann::json::parse(document);
        EXPECT_EQ(doc["complete"], true) << c.what;
        EXPECT_EQ(doc["periods_done"], c.kept.size()) << c.what;
        ASSERT_EQ(doc["periods"].size(), c.kept.size()) << c.what;
        for (size_t i = 0; i < c.kept.size(); ++i) {
            EXPECT_EQ(doc["periods"][i]["period"], c.kept[i]) << c.what;
        }
        if (!c.noFile) {
            const std::string file = TempDir::Read(dir.Sub("run/perf_info_periods.jsonl"));
            const std::vector<std::string> periods = LinesOf(file);
            ASSERT_EQ(periods.size(), c.kept.size()) << c.what << ":\n" << file;
            EXPECT_EQ(file.back(), '\n') << c.what;
            for (size_t i = 0; i < periods.size(); ++i) {
                EXPECT_EQ(nlohmann::json::parse(periods[i], nullptr, false)["period"], c.kept[i]) << c.what;
            }
            EXPECT_EQ(document, FramedAround(document, periods)) << c.what;
        }
    }
    ::sigaction(SIGXFSZ, &previous, nullptr);
}

}  // namespace
