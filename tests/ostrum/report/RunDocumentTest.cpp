/*
 * Tests that LoadRunDocument reads a run directory's perf_info.json and, when the run ended before
 * writing its periods inline, takes them from the JSONL periods file the document names. It also
 * checks what it refuses: a periods file outside the directory, a link, a damaged line, nesting
 * past 64 levels, and a run too large for the memory budget. With a RunPeriodReader, periods go to
 * the reader one at a time and stay out of the document. Each case writes hand-built JSON text
 * into a fresh TempDir, loads it, and checks document["periods"], "periods_done" or the error
 * text.
 */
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
    // Joins the inline periods with commas; for inlinePeriods 2 this gives
    // {"period":0,"reports":[]},{"period":1,"reports":[]}.
    std::string periods;
    for (int i = 0; i < inlinePeriods; ++i) {
        periods += (i == 0 ? "" : ",") + std::string("{\"period\":") + std::to_string(i) + ",\"reports\":[]}";
    }
    // periods_done equals the inline count, so each case can disagree with the periods file on
    // purpose.
    return "{\"schema_version\":2,\"tool\":{\"name\":\"ostrum\"},\"complete\":false,\"periods_done\":" +
           std::to_string(inlinePeriods) + ",\"written_at\":\"" + writtenAt + "\",\"periods_file\":\"perf_info_periods.jsonl\"," +
           "\"periods\":[" + periods + "],\"average\":null}";
}

std::string PeriodLine(int index)
{
    // Each line ends in a newline, so concatenated calls form a JSONL file of whole periods.
    return "{\"period\":" + std::to_string(index) + ",\"reports\":[{\"report\":\"R\",\"figures\":[]}]}\n";
}

// A reader that keeps every period handed to it.
struct KeptPeriods : RunPeriodReader {
    std::vector<nlohmann::ordered_json> handed;
    void AddPeriod(const nlohmann::ordered_json& period) override { handed.push_back(period); }
    // Reporting 0 keeps this reader from counting toward the memory limit, whatever it holds.
    uint64_t KeptBytes() const override { return 0; }
};

struct PeriodsCase {
    const char* what;
    int inlinePeriods;
    const char* writtenAt;
    std::optional<std::string> lines;  // nothing: no periods file
    // The expected count in the cases below follows whichever source holds more periods: 1 inline
    // with 2 lines gives 2, and 2 inline with 1 line also gives 2.
    size_t periods;                    // what the reader finds
};

TEST(RunDocument, PeriodsOfARunKilledBeforeItsEndAreReadFromThePeriodsFile)
{
    // A last line cut short by the kill is dropped rather than refused, so two whole lines plus a
    // fragment still give 2.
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
        // The reference is bound before loading and read after it, so it sees every period the
        // load hands over.
        const std::vector<nlohmann::ordered_json>& handed = reader.handed;
        RunDocument streamed;
        ASSERT_TRUE(LoadRunDocument(dir.Sub("run"), streamed, error, &reader)) << c.what << ": " << error;
        // The document keeps no periods here, yet periods_done below still counts those handed to
        // the reader.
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
    // 23 is the length of "perf_info_periods.jsonl", so the whole name is replaced by one that
    // climbs out of the run directory.
    outside.replace(outside.find("perf_info_periods.jsonl"), 23, "../elsewhere.jsonl");
    const Case cases[] = {
        {"a name outside the directory", outside, false, "not a file name of the run directory"},
        {"a link", StartDocument(), true, "symbolic link"},
        {"a damaged line", StartDocument(), false, "line 2 is not a period"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("run/perf_info.json", c.document);
        // elsewhere.jsonl sits outside the run directory. The loader can reach it only through the
        // outside name or the link.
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

// A document written at the end, with `context` as the value of its
// context, of `periods` periods each holding `reports` (empty objects).
std::string EndDocument(size_t periods, const std::string& context = "null", size_t reports = 0)
{
    std::string empty;
    for (size_t i = 0; i < reports; ++i) {
        empty += i == 0 ? "{}" : ",{}";
    }
    std::string text = "{\"schema_version\":2,\"tool\":{\"name\":\"ostrum\"},\"context\":" + context +
                       ",\"written_at\":\"end\",\"periods\":[";
    for (size_t i = 0; i < periods; ++i) {
        text += (i == 0 ? "" : ",") + std::string("{\"period\":") + std::to_string(i) + ",\"reports\":[" + empty +
                "]}";
    }
    return text + "],\"average\":null}";
}

TEST(RunDocument, ARunPastTheLimitsOfEveryDocumentFromAHostIsRefusedWithTheFileAndTheLimit)
{
    struct Case {
        const char* what;
        std::string document;
        std::optional<std::string> periodsFile;
        const char* file;
        const char* says;
    };
    // 100,000 opening brackets then as many closing, far past the 64-level limit.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    std::string deepLine = PeriodLine(1);
    // Inserting with length 0 places the deep array at the reports value of a second periods-file
    // line.
    deepLine.replace(deepLine.find("[{"), 0, deep + ",");
    std::string deepPeriod = EndDocument(1);
    // Adding 10 skips "reports": and points at its empty [], which the deep array replaces.
    deepPeriod.replace(deepPeriod.find("\"reports\":[]") + 10, 2, deep);
    const Case cases[] = {
        {"a context nested 100,000 deep", EndDocument(1, deep), std::nullopt, "run/perf_info.json",
         "nested deeper than 64 levels (at byte "},
        {"a period nested 100,000 deep", deepPeriod, std::nullopt, "run/perf_info.json",
         "nested deeper than 64 levels (at byte "},
        {"a line of the periods file nested 100,000 deep", StartDocument(), PeriodLine(0) + deepLine,
         "run/perf_info_periods.jsonl", "line 2 nested deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("run/perf_info.json", c.document);
        if (c.periodsFile) {
            dir.Write("run/perf_info_periods.jsonl", *c.periodsFile);
        }
        RunDocument run;
        std::string error;
        EXPECT_FALSE(LoadRunDocument(dir.Sub("run"), run, error)) << c.what;
        // The error must start with the offending file's full path and ": ". For the line case,
        // that is the periods file, not the document.
        EXPECT_NE(error.find(dir.Sub(c.file) + ": "), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        // The error must stay on one line, whatever the nesting.
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what << ": one line";
    }
}

TEST(RunDocument, ALongRunHandedToAReaderHoldsOnlyWhatTheReaderKeeps)
{
    // 4,000 periods of 64 empty objects, under 1 MB: held whole they take
    // more than the 16 MiB a budget allows at least; handed on one at a
    // time, one period's worth beyond what the reader keeps.
    const std::string document = EndDocument(4000, "null", 64);
    // The text stays under 1 MiB on disk. The 16 MiB limit tested below comes from the parsed
    // size, not the file size.
    ASSERT_LT(document.size(), 1u << 20);
    struct CountingReader : RunPeriodReader {
        size_t periods = 0;
        uint64_t perPeriod = 0;
        void AddPeriod(const nlohmann::ordered_json&) override { ++periods; }
        // The reader reports a fixed cost per period kept. At 8 bytes, 4000 periods report 32,000
        // bytes. At 8192 bytes they report 32,768,000, about 31 MiB, which is past the 16 MiB
        // budget.
        uint64_t KeptBytes() const override { return periods * perPeriod; }
    };
    struct Case {
        const char* what;
        bool withReader;
        uint64_t keptPerPeriod;
        bool read;
    };
    // Only the frugal reader loads. The document kept whole and the costly reader both cross the
    // budget.
    const Case cases[] = {
        {"kept in the document", false, 0, false},
        {"handed to a reader that keeps little of each", true, 8, true},
        {"handed to a reader that keeps much of each", true, 8192, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("run/perf_info.json", document);
        CountingReader reader;
        reader.perPeriod = c.keptPerPeriod;
        RunDocument run;
        std::string error;
        // The load must succeed exactly when c.read says so.
        EXPECT_EQ(LoadRunDocument(dir.Sub("run"), run, error, c.withReader ? &reader : nullptr), c.read)
            << c.what << ": " << error;
        if (c.read) {
            EXPECT_EQ(reader.periods, 4000u) << c.what;
            // A successful streamed load passes all 4000 periods to the reader and leaves the
            // document's periods empty.
            EXPECT_TRUE(run.document["periods"].empty()) << c.what;
        } else {
            // Both refusals report the same memory limit against perf_info.json.
            EXPECT_NE(error.find("perf_info.json: would take more than 16 MiB of memory to read"), std::string::npos)
                << c.what << ": " << error;
        }
    }
}

}  // namespace
