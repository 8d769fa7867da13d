/*
 * Checks how runs are compared. Each run is an in-memory RunDocument whose JSON holds periods of
 * reports of figures and an optional average. Tests group runs by position, pass them to
 * CompareRuns or NotReplicates, and read the resulting RunComparison directly, as JSON from
 * ComparisonJsonText, or as the HTML page from ComparisonPageText. Period, MakeRun, Context and
 * Runs build alike documents, and each test then alters one run's options, machine, context or
 * periods to bring about a single reading. In the expectations shown, the first group, or the
 * first run when no groups are given, is the base the others are measured against.
 */
#include "RunComparison.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ComparisonJson.h"
#include "ComparisonPage.h"
#include "HtmlText.h"

namespace {

using Json = nlohmann::ordered_json;

// One figure per period (null: not known that period), in one report.
Json Period(const std::string& report, const std::optional<double>& value)
{
    // Row, column and unit are fixed, so every period of every run built here carries the same
    // figure and the runs line up on it.
    Json figure{{"row", "L3 Cache BW"}, {"column", "total"}, {"unit", "MB/s"}};
    // An empty optional becomes a JSON null, the figure's value not being known that period.
    figure["value"] = value ? Json(*value) : Json();
    // A single report, under the part "l3-ddr", holding the single figure.
    return Json{{"reports", Json::array({Json{{"report", report}, {"part", "l3-ddr"}, {"figures", {figure}}}})}};
}

// Builds a run whose periods hold the given values in order; the average is null unless given, and
// the report name defaults so that all runs built with it share the figure.
RunDocument MakeRun(const std::vector<std::optional<double>>& values, const std::optional<double>& average = std::nullopt,
                const std::string& report = "Cache and DDR Bandwidth")
{
    RunDocument run;
    run.directory = "run";
    // The periods array starts empty so that each value below is appended as its own period.
    run.document = Json{{"schema_version", 1}, {"tool", {{"name", "ostrum"}}}, {"periods", Json::array()}};
    for (const std::optional<double>& value : values) {
        run.document["periods"].push_back(Period(report, value));
    }
    // The average is built in the same shape as a period; the second test expects it to be ignored
    // in favour of the periods' mean.
    run.document["average"] = average ? Period(report, average) : Json();
    // No context is set here, only this problem text, so a run built by MakeRun alone has nothing
    // to compare in its context until a test assigns one.
    run.contextProblem = "records no machine context";
    return run;
}

// A machine context differing only where the tests need it: the sysctl vm.swappiness, the pending
// flag of the "bios" interface and its HwPrefetcher attribute, which the refusals name as
// sysctls.vm.swappiness and firmware_attributes.bios.attributes.HwPrefetcher.
MachineContext Context(const std::string& prefetcher, bool pending, const std::string& swappiness)
{
    MachineContext context;
    context.hostName = "lab";
    context.sysctls = {{"vm.swappiness", swappiness}};
    context.firmwareInterfaces = {FirmwareInterface{"bios", pending, {{"HwPrefetcher", prefetcher}}}};
    return context;
}

using Periods = std::vector<std::optional<double>>;

// Groups of runs, each run its periods' values.
std::vector<RunDocument> Runs(const std::vector<Periods>& periods)
{
    std::vector<RunDocument> runs;
    for (const Periods& run : periods) {
        runs.push_back(MakeRun(run));
    }
    return runs;
}

// One case of the group test: the base and other groups as runs of periods, the expected reading
// of the other group, its expected change in percent (none when the base mean is zero or unknown)
// and the threshold for a large change.
struct GroupCase {
    const char* what;
    std::vector<Periods> base;   // a run's periods each
    std::vector<Periods> other;
    const char* reads;
    std::optional<double> percent;
    double minChange = kLargeChangePercent;
};

// Group readings are taken from one sample per run, the mean of its periods. In "periods that
// overlap", the base runs' means are 10, 10 and 10 and the other runs' are 12, 12 and 12, so the
// change is +20 % and reads up-large even though single periods overlap.
TEST(RunComparison, AGroupReadsByTheMeansOfItsRunsNeverByTheirPeriods)
{
    const std::optional<double> none;
    // Worked values: "flat periods, runs that scatter" gives base means of 10, 12 and 8 (mean 10)
    // and other means of 11, 13 and 9 (mean 11), so +10 % reads noise. "A small rise" is 10.2
    // against 10, or +2 %. With minChange 2 the 10.3 against 10 (+3 %) reads up-large. As these
    // cases stand, three runs a side are judged and one or two are not.
    const GroupCase cases[] = {
        {"equal groups", {{10, 10}, {10, 10}, {10, 10}}, {{10, 10}, {10, 10}, {10}}, "same", 0.0},
        {"one run a side: shown, not judged", {{10, 10}}, {{12, 12}}, "not judged", 20.0},
        {"two runs a side", {{10}, {10}}, {{12}, {12}}, "not judged", 20.0},
        // The periods of each run spread widely and overlap the other
        // side's, yet every run's mean rose by a fifth.
        {"periods that overlap, runs that do not", {{5, 15}, {6, 14}, {4, 16}}, {{7, 17}, {8, 16}, {6, 18}},
         "up-large", 20.0},
        // Flat periods in each run, runs that scatter: inside the noise.
        {"flat periods, runs that scatter", {{10, 10}, {12, 12}, {8, 8}}, {{11, 11}, {13, 13}, {9, 9}}, "noise",
         10.0},
        {"a small rise", {{10}, {10.01}, {9.99}}, {{10.2}, {10.21}, {10.19}}, "up", 2.0},
        {"a large fall", {{10}, {10.1}, {9.9}}, {{8}, {8.1}, {7.9}}, "down-large", -20.0},
        {"a rise from zero: no percentage, never large", {{0}, {0}, {0}}, {{1}, {1}, {1}}, "up", none},
        {"a small rise, large by the threshold asked", {{10}, {10.01}, {9.99}}, {{10.3}, {10.31}, {10.29}},
         "up-large", 3.0, 2.0},
        {"no value in the base", {{none}, {none}, {none}}, {{1}, {1}, {1}}, "unknown", none},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RunDocument> runs = Runs(c.base);
        std::vector<std::vector<size_t>> groups(2);
        // The base runs take positions 0 to n-1 in the combined list, forming group 0.
        for (size_t i = 0; i < runs.size(); ++i) {
            groups[0].push_back(i);
        }
        for (RunDocument& run : Runs(c.other)) {
            // The index is taken before the push, so it is the position the run is about to
            // occupy.
            groups[1].push_back(runs.size());
            runs.push_back(std::move(run));
        }
        const RunComparison comparison = CompareRuns(runs, groups, c.minChange);
        ASSERT_EQ(comparison.figures.size(), 1u);
        const FigureComparison& figure = comparison.figures[0];
        ASSERT_EQ(figure.groups.size(), 2u);
        EXPECT_STREQ(ReadsAsText(figure.groups[1].reading), c.reads);
        // The sample count is the number of runs, not of periods: the overlap case has six periods
        // but three samples.
        EXPECT_EQ(figure.groups[1].other.samples, c.other.size());
        // A change percent must be present exactly when the case expects one, so a zero base or
        // unknown base yields none.
        ASSERT_EQ(figure.groups[1].changePercent.has_value(), c.percent.has_value());
        if (c.percent) {
            EXPECT_NEAR(*figure.groups[1].changePercent, *c.percent, 1e-9);
        }
        // Each run of the other group, against the base group's mean.
        const FigureInRun& last = figure.runs.back();
        ASSERT_TRUE(last.value);
        if (figure.groups[0].other.mean) {
            EXPECT_NEAR(*last.change, *last.value - *figure.groups[0].other.mean, 1e-12);
        }
        // Runs of the base group carry no change at all, not even zero.
        EXPECT_FALSE(figure.runs.front().change) << "a run of the base group has no change";
    }
}

TEST(RunComparison, ARunsValueIsTheMeanOfItsPeriodsNeverTheRunningAverage)
{
    // The running average of a complete run weighs its last period as much
    // as all before it (17.5 for 10 and 20); a run's sample is the mean of
    // its periods, as its periods_summary gives it, stopped or complete.
    const RunComparison comparison = CompareRuns({MakeRun({10, 20}, 17.5), MakeRun({10, 20, std::nullopt}),
                                                  MakeRun({12, 22, 5})});
    const FigureInRun& complete = comparison.figures.at(0).runs[0];
    const FigureInRun& stopped = comparison.figures.at(0).runs[1];
    const FigureInRun& rising = comparison.figures.at(0).runs[2];
    EXPECT_EQ(complete.value, 15.0);
    EXPECT_EQ(complete.min, 10.0);
    EXPECT_EQ(complete.max, 20.0);
    EXPECT_EQ(stopped.value, 15.0);
    EXPECT_EQ(stopped.periodsWithValue, 2);
    EXPECT_TRUE(stopped.withinSpread);
    // 15 against the first run's 15.
    EXPECT_EQ(stopped.change, 0.0);
    EXPECT_EQ(rising.value, 13.0);
    EXPECT_TRUE(rising.withinSpread);
    // Its range over the periods meets the base's, shown beside a reading
    // that one run a side cannot give.
    EXPECT_EQ(comparison.figures.at(0).groups[2].reading, ReadsAs::NotJudged);
}

TEST(RunComparison, AGroupOfRunsNotTakenAlikeIsRefusedWithTheFieldThatDiffers)
{
    // The options every run shares before a case alters the fourth run.
    const Json options = {{"modes", {"bandwidth"}}, {"interval_s", 1}, {"periods", 2}, {"cpu", "-1"},
                          {"pid", -1},           {"keyword", "a"},   {"thread_keywords", ""},
                          {"privileges", {{"exclude_kernel", 0}}}};
    struct Case {
        const char* what;
        void (*change)(RunDocument&);
        // When the field is null, the four runs must still count as replicates. A different
        // keyword or host name is expected to leave them alike.
        const char* field;  // named in the refusal; nullptr: replicates
    };
    const std::vector<Case> cases = {
        {"runs alike", [](RunDocument&) {}, nullptr},
        {"another keyword: only the directory's name", [](RunDocument& r) { r.document["options"]["keyword"] = "b"; },
         nullptr},
        {"another host set alike", [](RunDocument& r) { r.context->hostName = "lab-02"; }, nullptr},
        {"other modes", [](RunDocument& r) { r.document["options"]["modes"] = {"bandwidth", "topdown"}; },
         "options.modes"},
        {"another CPU list", [](RunDocument& r) { r.document["options"]["cpu"] = "0-3"; }, "options.cpu"},
        {"another interval", [](RunDocument& r) { r.document["options"]["interval_s"] = 5; }, "options.interval_s"},
        {"other privilege levels",
         [](RunDocument& r) { r.document["options"]["privileges"]["exclude_kernel"] = 1; }, "options.privileges"},
        {"a process against the whole system", [](RunDocument& r) { r.document["options"]["pid"] = 4242; },
         "options.pid"},
        {"another machine's shape", [](RunDocument& r) { r.document["machine"]["dies"] = 4; }, "machine.dies"},
        {"a BIOS setting", [](RunDocument& r) { r.context = Context("Disabled", false, "10"); },
         "firmware_attributes.bios.attributes.HwPrefetcher"},
        {"a sysctl", [](RunDocument& r) { r.context = Context("Enabled", false, "60"); }, "sysctls.vm.swappiness"},
        {"no context recorded", [](RunDocument& r) { r.context.reset(); }, "context"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Four alike runs, with directories run0 to run3, the same options, the same machine shape
        // and the same context; only run3 is then changed.
        std::vector<RunDocument> runs = {MakeRun({1}), MakeRun({1}), MakeRun({1}), MakeRun({1})};
        for (size_t i = 0; i < runs.size(); ++i) {
            runs[i].directory = "run" + std::to_string(i);
            runs[i].document["options"] = options;
            runs[i].document["machine"] = Json{{"dies", 2}};
            runs[i].context = Context("Enabled", false, "10");
        }
        c.change(runs[3]);
        const std::vector<const RunDocument*> documents = {&runs[0], &runs[1], &runs[2], &runs[3]};
        // Run3 shares group 2 with runs 1 and 2, and the refusal names it against run1, the first
        // run of its group; groups in the text are counted from 1.
        const std::optional<std::string> refusal = NotReplicates(documents, {{0}, {1, 2, 3}});
        if (c.field == nullptr) {
            // Google Test builds the failure message only when the assertion fails, so the refusal
            // is dereferenced only when it holds a value.
            EXPECT_FALSE(refusal) << *refusal;
            continue;
        }
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->find("group 2 holds runs not taken alike: run3 differs from run1 in " + std::string(c.field) +
                                " ("),
                  0u)
            << *refusal;
        // The same runs as groups of their own compare.
        EXPECT_FALSE(NotReplicates(documents, {{0}, {1}, {2}, {3}}));
    }
}

TEST(RunComparison, ProcessesOfOneCommandAreReplicatesWhateverTheirIds)
{
    // A command (-e) gets a new process id each run.
    std::vector<RunDocument> runs = {MakeRun({1}), MakeRun({1}), MakeRun({1})};
    for (size_t i = 0; i < runs.size(); ++i) {
        // Both the pid option and the process id differ on every run; only the command is expected
        // to matter.
        runs[i].document["options"] = Json{{"pid", 100 + static_cast<int>(i)}};
        runs[i].document["process"] = Json{{"pid", 100 + static_cast<int>(i)}, {"command", "stream -n 4"}};
    }
    EXPECT_FALSE(NotReplicates({&runs[0], &runs[1], &runs[2]}, {{0, 1, 2}}));
    runs[2].document["process"]["command"] = "stream -n 8";
    const std::optional<std::string> refusal = NotReplicates({&runs[0], &runs[1], &runs[2]}, {{0, 1, 2}});
    ASSERT_TRUE(refusal);
    // The differing value comes first, followed by the value it is measured against.
    EXPECT_NE(refusal->find("process.command (stream -n 8 against stream -n 4)"), std::string::npos) << *refusal;
}

TEST(RunComparison, TheJsonHoldsTheGroupsTheirReadingsAndEveryRunAsBefore)
{
    // Six runs with one period each: a base of 10, 10.1 and 9.9 (mean 10) and an other group of
    // 12, 12.1 and 11.9 (mean 12).
    std::vector<RunDocument> runs = Runs({{10}, {10.1}, {9.9}, {12}, {12.1}, {11.9}});
    for (size_t i = 0; i < runs.size(); ++i) {
        runs[i].directory = "run" + std::to_string(i);
    }
    // The change of +20 % exceeds the 7.5 % threshold, so the group reads up-large and the rule
    // text quotes that threshold.
    const Json json = Json::parse(ComparisonJsonText(CompareRuns(runs, {{0, 1, 2}, {3, 4, 5}}, 7.5)));
    EXPECT_EQ(json["comparison_version"], 2);
    EXPECT_EQ(json["min_change_percent"], 7.5);
    EXPECT_NE(json["reading_rule"].get<std::string>().find("at least 7.5 %"), std::string::npos);
    EXPECT_EQ(json["groups"], Json::parse(R"([{"runs": ["run0", "run1", "run2"]}, {"runs": ["run3", "run4", "run5"]}])"));
    // Groups in the JSON are numbered from 0, unlike the page text.
    EXPECT_EQ(json["runs"][4]["group"], 1);
    const Json& figure = json["figures"][0];
    const Json& base = figure["groups"][0];
    EXPECT_EQ(base["samples"], 3);
    EXPECT_NEAR(base["mean"].get<double>(), 10, 1e-12);
    EXPECT_FALSE(base.contains("reads_as"));
    const Json& other = figure["groups"][1];
    EXPECT_EQ(other["values"], Json({12, 12.1, 11.9}));
    EXPECT_EQ(other["reads_as"], "up-large");
    // The interval of the mean difference of 2 must lie above zero and contain 2.
    EXPECT_LT(other["ci_low"].get<double>(), 2.0);
    EXPECT_GT(other["ci_low"].get<double>(), 0.0);
    EXPECT_GT(other["ci_high"].get<double>(), 2.0);
    // The runs as version 1 had them: a run of the base group has no
    // change; every other carries its group's reading.
    EXPECT_FALSE(figure["runs"][1].contains("reads_as"));
    EXPECT_EQ(figure["runs"][3]["reads_as"], "up-large");
    // The fourth run's change is 12 - 10, against the base group's mean.
    EXPECT_NEAR(figure["runs"][3]["change"].get<double>(), 2, 1e-9);
    EXPECT_EQ(figure["runs"][3]["within_spread"], false);
}

TEST(RunComparison, ThePageStatesTheRuleTheEvidenceAndWhatIsNotJudged)
{
    std::vector<RunDocument> runs = Runs({{10}, {10.1}, {9.9}, {12}, {12.1}, {11.9}});
    // The page labels runs from 1 and marks the base group. Its cell shows the value, the change
    // with its percentage, the 99 % interval and the samples on each side.
    const std::string grouped = ComparisonPageText(CompareRuns(runs, {{0, 1, 2}, {3, 4, 5}}));
    for (const std::string& said :
         {std::string("<th>group 1: runs 1, 2, 3 (base)</th><th>group 2: runs 4, 5, 6</th>"),
          std::string("not the running Total Average"), HtmlEscape(ReadingRuleText()),
          std::string("data-reads-as=\"up-large\">12.00<br>+2.00 (+20.0 %), 99 % interval [+1.62, +2.38], n = 3 "
                      "against 3<br><span class=\"reading\">up-large</span>"),
          std::string("runs: 12.00, 12.10, 11.90")}) {
        EXPECT_NE(grouped.find(said), std::string::npos) << said;
    }
    // When every group can be judged, the page omits the not-judged section.
    EXPECT_EQ(grouped.find("id=\"not-judged\""), std::string::npos);

    // One run a side: the change shown, not judged, and how to take runs
    // that can be.
    const std::string single = ComparisonPageText(CompareRuns({runs[0], runs[3]}));
    EXPECT_NE(single.find("<th>run 1 (base)</th><th>run 2</th>"), std::string::npos);
    EXPECT_NE(single.find("data-reads-as=\"not judged\">12.00<br>+2.00 (+20.0 %), n = 1 against 1"),
              std::string::npos);
    EXPECT_NE(single.find("id=\"not-judged\">" + HtmlEscape(NotJudgedText())), std::string::npos);
}

TEST(RunComparison, ContextChangesOfEveryRunAgainstTheFirstStandInOneTable)
{
    std::vector<RunDocument> runs = {MakeRun({1}), MakeRun({1}), MakeRun({1}), MakeRun({1})};
    // Against run 0, run 1 changes only the sysctl, run 2 changes the BIOS setting and marks it
    // pending, and run 3 keeps MakeRun's empty context.
    runs[0].context = Context("Enabled", false, "10");
    runs[1].context = Context("Enabled", false, "60");   // a sysctl only
    runs[2].context = Context("Disabled", true, "10");   // the BIOS, waiting for a restart
    // runs[3] records no context: named, and its values are not guessed.
    const RunComparison comparison = CompareRuns(runs);

    using Values = std::vector<std::optional<std::string>>;
    // Each field that differs in any run is a single row listing every run's value, in the order
    // sysctls, pending reboot, then the BIOS attribute; a run without context gets an empty value
    // rather than a guessed one.
    ASSERT_EQ(comparison.contextChanges.size(), 3u);
    EXPECT_EQ(comparison.contextChanges[0].field, "sysctls.vm.swappiness");
    EXPECT_EQ(comparison.contextChanges[0].values, (Values{"10", "60", "10", std::nullopt}));
    EXPECT_EQ(comparison.contextChanges[1].field, "firmware_attributes.bios.pending_reboot");
    EXPECT_EQ(comparison.contextChanges[1].values, (Values{"false", "false", "true", std::nullopt}));
    EXPECT_EQ(comparison.contextChanges[2].field, "firmware_attributes.bios.attributes.HwPrefetcher");
    EXPECT_EQ(comparison.contextChanges[2].values, (Values{"Enabled", "Enabled", "Disabled", std::nullopt}));
    // The run without context is also listed apart, by index.
    ASSERT_EQ(comparison.contextMissing.size(), 1u);
    EXPECT_EQ(comparison.contextMissing[0].first, 3u);

    const Json json = Json::parse(ComparisonJsonText(comparison));
    // In the JSON, the unknown value of the run without context appears as null.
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
    // The copy has the same report, row and column, so the two figures differ only by instance
    // number: 0 for the first and 1 for the copy.
    two.document["periods"][0]["reports"].push_back(second);
    const RunComparison comparison = CompareRuns({one, two});
    // Only instance 0 is in both runs and is compared; instance 1 is listed as not shared, present
    // in the second run only.
    ASSERT_EQ(comparison.figures.size(), 1u);
    EXPECT_EQ(comparison.figures[0].key.instance, 0);
    ASSERT_EQ(comparison.notShared.size(), 1u);
    EXPECT_EQ(comparison.notShared[0].key.instance, 1);
    EXPECT_FALSE(comparison.notShared[0].runs[0].present);
    EXPECT_TRUE(comparison.notShared[0].runs[1].present);

    const std::string page = ComparisonPageText(comparison);
    EXPECT_NE(page.find("1 figure only in run 2"), std::string::npos);
    const Json json = Json::parse(ComparisonJsonText(comparison));
    // In the JSON, runs are numbered from 0, so the second run is 1.
    EXPECT_EQ(json["not_shared"][0]["in_runs"], Json({1}));
    EXPECT_EQ(json["not_shared"][0]["instance"], 1);
}

TEST(RunComparison, OptionsThatDifferAreListedWithEveryRunsValue)
{
    std::vector<RunDocument> runs = {MakeRun({1}), MakeRun({1}), MakeRun({1})};
    // Run 1 differs from run 0 in interval, and run 2 differs in modes and CPU list.
    runs[0].document["options"] = Json{{"modes", {"bandwidth"}}, {"interval_s", 1}, {"cpu", "-1"}};
    runs[1].document["options"] = Json{{"modes", {"bandwidth"}}, {"interval_s", 5}, {"cpu", "-1"}};
    runs[2].document["options"] = Json{{"modes", {"bandwidth", "topdown"}}, {"interval_s", 1}, {"cpu", "0-3"}};
    const RunComparison comparison = CompareRuns(runs);
    std::vector<std::string> fields;
    for (const FieldChange& change : comparison.optionChanges) {
        fields.push_back(change.field);
    }
    // The expected order of the changed fields is modes, cpu, interval_s, which is not the order
    // the options were written in.
    EXPECT_EQ(fields, (std::vector<std::string>{"options.modes", "options.cpu", "options.interval_s"}));
    // A list option is shown joined with commas, and a number as text.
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
    // The periods hold a bare number, reports that are not an array, and figures that are a number
    // or an object with neither row nor column and a text value.
    damaged.document["periods"] = Json::array(
        {1, Json{{"reports", 3}}, Json{{"reports", Json::array({Json{{"figures", Json::array({7, Json{{"die", 1e300}, {"value", "x"}}})}}})}}});
    // The expectation is that none of this throws: no figure is compared, two are listed as not
    // shared, fields of the wrong type come out as null, and the page is still written through to
    // its end.
    const RunComparison comparison = CompareRuns({MakeRun({1}), damaged});
    EXPECT_TRUE(comparison.figures.empty());
    EXPECT_EQ(comparison.notShared.size(), 2u);
    const Json json = Json::parse(ComparisonJsonText(comparison));
    EXPECT_TRUE(json["runs"][1]["started"].is_null());
    EXPECT_TRUE(json["runs"][1]["complete"].is_null());
    EXPECT_NE(ComparisonPageText(comparison).find("</html>"), std::string::npos);
}

}  // namespace
