#include "RunRecorder.h"

#include <sys/stat.h>

#include <string>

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
