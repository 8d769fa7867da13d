#include "RunRecorder.h"

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TempDir.h"

namespace {

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(RunRecorder, WritesTheDataFilesFromTheStartAndDiscardsThemWithTheRun)
{
    TempDir dir;
    const std::string results = dir.Write("run/perf_info.txt", "");
    RunRecorder recorder;
    recorder.SetOptions({{"bandwidth", true}}, {}, -1, "-1", "k", {});
    recorder.Start({}, results, 1, 3);
    for (const char* name : {RunRecorder::kJsonName, RunRecorder::kCsvName, RunRecorder::kPageName}) {
        EXPECT_TRUE(Exists(dir.Sub(std::string("run/") + name))) << name;
    }
    // Before the first period ends the document is already whole.
    nlohmann::json doc = nlohmann::json::parse(TempDir::Read(dir.Sub("run/perf_info.json")));
    EXPECT_EQ(doc["complete"], false);
    EXPECT_EQ(doc["options"]["keyword"], "k");
    EXPECT_EQ(recorder.EndPeriod(0, {}), "");
    doc = nlohmann::json::parse(TempDir::Read(dir.Sub("run/perf_info.json")));
    EXPECT_EQ(doc["periods"].size(), 1u);

    recorder.Discard();
    for (const char* name : {RunRecorder::kJsonName, RunRecorder::kCsvName, RunRecorder::kPageName}) {
        EXPECT_FALSE(Exists(dir.Sub(std::string("run/") + name))) << name;
    }
    // Nothing comes back after that.
    recorder.EndAverage({});
    EXPECT_FALSE(Exists(dir.Sub("run/perf_info.json")));
    EXPECT_TRUE(Exists(results));
}

}  // namespace
