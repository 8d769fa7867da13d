#include "RunComparison.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ComparisonJson.h"
#include "ComparisonPage.h"

namespace {

using Json = nlohmann::ordered_json;

// One figure per period (null: not known that period), in one report.
Json Period(const std::string& report, const std::optional<double>& value)
{
    Json figure{{"row", "L3 Cache BW"}, {"column", "total"}, {"unit", "MB/s"}};
    figure["value"] = value ? Json(*value) : Json();
    return Json{{"reports", Json::array({Json{{"report", report}, {"part", "l3-ddr"}, {"figures", {figure}}}})}};
}

RunDocument MakeRun(const std::vector<std::optional<double>>& values, const std::optional<double>& average = std::nullopt,
                const std::string& report = "Cache and DDR Bandwidth")
{
    RunDocument run;
    run.directory = "run";
    run.document = Json{{"schema_version", 1}, {"tool", {{"name", "ostrum"}}}, {"periods", Json::array()}};
    for (const std::optional<double>& value : values) {
        run.document["periods"].push_back(Period(report, value));
    }
    run.document["average"] = average ? Period(report, average) : Json();
    run.contextProblem = "records no machine context";
    return run;
}

MachineContext Context(const std::string& prefetcher, bool pending, const std::string& swappiness)
{
    MachineContext context;
    context.hostName = "lab";
    context.sysctls = {{"vm.swappiness", swappiness}};
    context.firmwareInterfaces = {FirmwareInterface{"bios", pending, {{"HwPrefetcher", prefetcher}}}};
    return context;
}

struct ChangeCase {
    const char* what;
    std::vector<std::optional<double>> first;
    std::vector<std::optional<double>> other;
    const char* reads;
    std::optional<double> percent;
};

TEST(RunComparison, AChangeReadsByItsDirectionSizeAndTheSpreadOverThePeriods)
{
    const ChangeCase cases[] = {
        {"equal", {10, 10}, {10, 10}, "same", 0.0},
        {"inside the ranges over the periods", {10, 12}, {11.5, 13}, "noise", 100.0 * 1.25 / 11},
        {"small rise", {10, 10}, {10.2, 10.2}, "up", 2.0},
        {"large rise", {10, 10}, {12, 12}, "up-large", 20.0},
        {"small fall", {10, 10}, {9.8, 9.8}, "down", -2.0},
        {"large fall", {10, 12}, {5, 6}, "down-large", -50.0},
        {"from zero: no percent, large", {0, 0}, {1, 1}, "up-large", std::nullopt},
        {"no value in the first run", {std::nullopt}, {1}, "unknown", std::nullopt},
    };
    for (const ChangeCase& c : cases) {
        const RunComparison comparison = CompareRuns({MakeRun(c.first), MakeRun(c.other)});
        ASSERT_EQ(comparison.figures.size(), 1u) << c.what;
        const FigureInRun& other = comparison.figures[0].runs[1];
        EXPECT_EQ(ChangeClass(other), c.reads) << c.what;
        ASSERT_EQ(other.changePercent.has_value(), c.percent.has_value()) << c.what;
        if (c.percent) {
            EXPECT_NEAR(*other.changePercent, *c.percent, 1e-9) << c.what;
        }
    }
}

TEST(RunComparison, TheAverageStandsForTheRunAndTheMeanOnlyForARunStoppedBeforeIt)
{
    // The average of a complete run weighs its last period more than the
    // mean does; the periods still give the spread.
    const RunComparison comparison = CompareRuns({MakeRun({10, 20}, 17.5), MakeRun({10, 20, std::nullopt})});
    const FigureInRun& complete = comparison.figures.at(0).runs[0];
    const FigureInRun& stopped = comparison.figures.at(0).runs[1];
    EXPECT_EQ(complete.value, 17.5);
    EXPECT_EQ(complete.min, 10.0);
    EXPECT_EQ(complete.max, 20.0);
    EXPECT_EQ(stopped.value, 15.0);
    EXPECT_EQ(stopped.periodsWithValue, 2);
    EXPECT_TRUE(stopped.withinSpread);
}

TEST(RunComparison, ContextChangesOfEveryRunAgainstTheFirstStandInOneTable)
{
    std::vector<RunDocument> runs = {MakeRun({1}), MakeRun({1}), MakeRun({1}), MakeRun({1})};
    runs[0].context = Context("Enabled", false, "10");
    runs[1].context = Context("Enabled", false, "60");   // a sysctl only
    runs[2].context = Context("Disabled", true, "10");   // the BIOS, waiting for a restart
    // runs[3] records no context: named, and its values are not guessed.
    const RunComparison comparison = CompareRuns(runs);

    using Values = std::vector<std::optional<std::string>>;
    ASSERT_EQ(comparison.contextChanges.size(), 3u);
    EXPECT_EQ(comparison.contextChanges[0].field, "sysctls.vm.swappiness");
    EXPECT_EQ(comparison.contextChanges[0].values, (Values{"10", "60", "10", std::nullopt}));
    EXPECT_EQ(comparison.contextChanges[1].field, "firmware_attributes.bios.pending_reboot");
    EXPECT_EQ(comparison.contextChanges[1].values, (Values{"false", "false", "true", std::nullopt}));
    EXPECT_EQ(comparison.contextChanges[2].field, "firmware_attributes.bios.attributes.HwPrefetcher");
    EXPECT_EQ(comparison.contextChanges[2].values, (Values{"Enabled", "Enabled", "Disabled", std::nullopt}));
    ASSERT_EQ(comparison.contextMissing.size(), 1u);
    EXPECT_EQ(comparison.contextMissing[0].first, 3u);

    const Json json = Json::parse(ComparisonJsonText(comparison));
    EXPECT_EQ(json["context_changes"][2]["values"], Json({"Enabled", "Enabled", "Disabled", nullptr}));
    EXPECT_EQ(json["runs"][2]["bios_changes_pending"], true);
    EXPECT_EQ(json["runs"][3]["context_recorded"], false);
    EXPECT_EQ(json["context_not_compared"][0]["run"], 3);
}

TEST(RunComparison, FiguresOnlySomeRunsHoldAreNamedNotCompared)
{
    // A report of one process, then of two: the second process's report is
    // only in the second run.
    RunDocument one = MakeRun({5});
    RunDocument two = MakeRun({6});
    Json second = two.document["periods"][0]["reports"][0];
    two.document["periods"][0]["reports"].push_back(second);
    const RunComparison comparison = CompareRuns({one, two});
    ASSERT_EQ(comparison.figures.size(), 1u);
    EXPECT_EQ(comparison.figures[0].key.instance, 0);
    ASSERT_EQ(comparison.notShared.size(), 1u);
    EXPECT_EQ(comparison.notShared[0].key.instance, 1);
    EXPECT_FALSE(comparison.notShared[0].runs[0].present);
    EXPECT_TRUE(comparison.notShared[0].runs[1].present);

    const std::string page = ComparisonPageText(comparison);
    EXPECT_NE(page.find("1 figure only in run 2"), std::string::npos);
    const Json json = Json::parse(ComparisonJsonText(comparison));
    EXPECT_EQ(json["not_shared"][0]["in_runs"], Json({1}));
    EXPECT_EQ(json["not_shared"][0]["instance"], 1);
}

TEST(RunComparison, OptionsThatDifferAreListedWithEveryRunsValue)
{
    std::vector<RunDocument> runs = {MakeRun({1}), MakeRun({1}), MakeRun({1})};
    runs[0].document["options"] = Json{{"modes", {"bandwidth"}}, {"interval_s", 1}, {"cpu", "-1"}};
    runs[1].document["options"] = Json{{"modes", {"bandwidth"}}, {"interval_s", 5}, {"cpu", "-1"}};
    runs[2].document["options"] = Json{{"modes", {"bandwidth", "topdown"}}, {"interval_s", 1}, {"cpu", "0-3"}};
    const RunComparison comparison = CompareRuns(runs);
    std::vector<std::string> fields;
    for (const FieldChange& change : comparison.optionChanges) {
        fields.push_back(change.field);
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"options.modes", "options.cpu", "options.interval_s"}));
    EXPECT_EQ(comparison.optionChanges[0].values[2], "bandwidth,topdown");
    EXPECT_EQ(comparison.optionChanges[2].values[1], "5");
}

}  // namespace

namespace {

TEST(RunComparison, ADamagedDocumentComparesOnWhatItHoldsWithoutFailing)
{
    // A document of tool ostrum whose fields have the wrong types or
    // nonsense values: what can be read is compared, the rest is not there.
    RunDocument damaged = MakeRun({});
    damaged.document["started"] = Json{{"not", "text"}};
    damaged.document["complete"] = "yes";
    damaged.document["periods_done"] = "two";
    damaged.document["options"] = Json::array({1, 2});
    damaged.document["machine"] = 5;
    damaged.document["average"] = Json::array();
    damaged.document["periods"] = Json::array(
        {1, Json{{"reports", 3}}, Json{{"reports", Json::array({Json{{"figures", Json::array({7, Json{{"die", 1e300}, {"value", "x"}}})}}})}}});
    const RunComparison comparison = CompareRuns({MakeRun({1}), damaged});
    EXPECT_TRUE(comparison.figures.empty());
    EXPECT_EQ(comparison.notShared.size(), 2u);
    const Json json = Json::parse(ComparisonJsonText(comparison));
    EXPECT_TRUE(json["runs"][1]["started"].is_null());
    EXPECT_TRUE(json["runs"][1]["complete"].is_null());
    EXPECT_NE(ComparisonPageText(comparison).find("</html>"), std::string::npos);
}

}  // namespace
