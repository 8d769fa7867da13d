#include "RunDocument.h"

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"

namespace {

// A document as Ostrum writes it when the run starts: no periods yet, the
// periods file named beside it.
std::string StartDocument(int inlinePeriods = 0, const std::string& writtenAt = "start")
{
    std::string periods;
    for (int i = 0; i < inlinePeriods; ++i) {
        periods += (i == 0 ? "" : ",") + std::string("{\"period\":") + std::to_string(i) + ",\"reports\":[]}";
    }
    return "{\"schema_version\":2,\"tool\":{\"name\":\"ostrum\"},\"complete\":false,\"periods_done\":" +
           std::to_string(inlinePeriods) + ",\"written_at\":\"" + writtenAt + "\",\"periods_file\":\"perf_info_periods.jsonl\"," +
           "\"periods\":[" + periods + "],\"average\":null}";
}

std::string PeriodLine(int index)
{
    return "{\"period\":" + std::to_string(index) + ",\"reports\":[{\"report\":\"R\",\"figures\":[]}]}\n";
}

// A reader that keeps every period handed to it.
struct KeptPeriods : RunPeriodReader {
    std::vector<nlohmann::ordered_json> handed;
    void AddPeriod(const nlohmann::ordered_json& period) override { handed.push_back(period); }
    uint64_t KeptBytes() const override { return 0; }
};

struct PeriodsCase {
    const char* what;
    int inlinePeriods;
    const char* writtenAt;
    std::optional<std::string> lines;  // nothing: no periods file
    size_t periods;                    // what the reader finds
};

TEST(RunDocument, PeriodsOfARunKilledBeforeItsEndAreReadFromThePeriodsFile)
{
    const PeriodsCase cases[] = {
        {"two whole periods", 0, "start", PeriodLine(0) + PeriodLine(1), 2},
        {"a last line cut short by the kill", 0, "start", PeriodLine(0) + PeriodLine(1) + "{\"period\":2,\"rep", 2},
        {"no period yet", 0, "start", "", 0},
        {"a document written at the end, copied alone", 2, "end", std::nullopt, 2},
        {"a document written at a stop, beside its periods", 1, "stop", PeriodLine(0), 1},
        {"a document written at the start with fewer periods than its file", 1, "start",
         PeriodLine(0) + PeriodLine(1), 2},
        {"a document written at the start with more periods than its file", 2, "start", PeriodLine(0), 2},
    };
    for (const PeriodsCase& c : cases) {
        TempDir dir;
        dir.Write("run/perf_info.json", StartDocument(c.inlinePeriods, c.writtenAt));
        if (c.lines) {
            dir.Write("run/perf_info_periods.jsonl", *c.lines);
        }
        RunDocument run;
        std::string error;
        ASSERT_TRUE(LoadRunDocument(dir.Sub("run"), run, error)) << c.what << ": " << error;
        ASSERT_EQ(run.document["periods"].size(), c.periods) << c.what;
        EXPECT_EQ(run.document["periods_done"], c.periods) << c.what;
        for (size_t i = 0; i < c.periods; ++i) {
            EXPECT_EQ(run.document["periods"][i]["period"], i) << c.what;
        }
        // A reader handed the periods one at a time gets these very
        // periods, once each and in order, and the document keeps none.
        KeptPeriods reader;
        const std::vector<nlohmann::ordered_json>& handed = reader.handed;
        RunDocument streamed;
        ASSERT_TRUE(LoadRunDocument(dir.Sub("run"), streamed, error, &reader)) << c.what << ": " << error;
        EXPECT_TRUE(streamed.document["periods"].empty()) << c.what;
        ASSERT_EQ(handed.size(), c.periods) << c.what;
        for (size_t i = 0; i < c.periods; ++i) {
            EXPECT_EQ(handed[i], run.document["periods"][i]) << c.what << ", period " << i;
        }
        EXPECT_EQ(streamed.document["periods_done"], c.periods) << c.what;
    }
}

TEST(RunDocument, APeriodsFileThatIsNotTheRunsOwnIsRefused)
{
    struct Case {
        const char* what;
        std::string document;
        bool link;
        const char* says;
    };
    std::string outside = StartDocument();
    outside.replace(outside.find("perf_info_periods.jsonl"), 23, "../elsewhere.jsonl");
    const Case cases[] = {
        {"a name outside the directory", outside, false, "not a file name of the run directory"},
        {"a link", StartDocument(), true, "symbolic link"},
        {"a damaged line", StartDocument(), false, "line 2 is not a period"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("run/perf_info.json", c.document);
        dir.Write("elsewhere.jsonl", PeriodLine(0));
        if (c.link) {
            ASSERT_EQ(::symlink(dir.Sub("elsewhere.jsonl").c_str(), dir.Sub("run/perf_info_periods.jsonl").c_str()), 0);
        } else {
            dir.Write("run/perf_info_periods.jsonl", PeriodLine(0) + "not json\n");
        }
        RunDocument run;
        std::string error;
        EXPECT_FALSE(LoadRunDocument(dir.Sub("run"), run, error)) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    }
}

}  // namespace
