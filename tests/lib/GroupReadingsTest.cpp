// A figure across groups of runs: each group's samples summarised, every
// group after the base read against it, written as the comparisons' JSON
// and shown with its evidence.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "GroupReadings.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(GroupReadingsTest, EveryGroupReadsAgainstTheBase)
{
    const std::vector<std::vector<double>> samples = {
        {100, 101, 99},       // the base
        {100, 101, 99},       // alike: noise
        {110, 111, 109},      // a large rise
        {120},                // one run: not judged
        {kNaN, kNaN, kNaN},   // no value
    };
    // false keeps the figure comparable, and the result has one entry per group, the base
    // included. Group 2 moves from mean 100 to 110, which is +10 %; it reads UpLarge here and only
    // Up against a threshold of 15.
    const std::vector<ReplicateChange> groups = CompareGroups(samples, false, kLargeChangePercent);
    ASSERT_EQ(groups.size(), samples.size());
    // The base keeps its summary, and no reading of its own.
    EXPECT_EQ(groups[0].other.samples, 3u);
    EXPECT_EQ(groups[0].other.mean, 100.0);
    EXPECT_FALSE(groups[0].change);
    EXPECT_EQ(groups[0].reading, ReadsAs::Unknown);
    // These are the expected readings for groups 1 to 4, hence reads[g - 1]. The one-run group is
    // not judged, and the all-NaN group has no value to compare.
    const std::vector<ReadsAs> reads = {ReadsAs::Noise, ReadsAs::UpLarge, ReadsAs::NotJudged, ReadsAs::Unknown};
    for (size_t g = 1; g < groups.size(); ++g) {
        SCOPED_TRACE(g);
        // Compared as text so that a failure prints the reading's name rather than an enum number.
        EXPECT_EQ(ReadsAsText(groups[g].reading), std::string(ReadsAsText(reads[g - 1])));
        EXPECT_EQ(groups[g].base.samples, 3u);
    }
    // The threshold asked decides what is large; a figure that does not
    // compare reads so in every group.
    EXPECT_EQ(CompareGroups(samples, false, 15)[2].reading, ReadsAs::Up);
    // true marks the figure as one that does not compare, and that overrides every group's reading
    // whatever its numbers.
    const std::vector<ReplicateChange> marked = CompareGroups(samples, true, 5);
    for (size_t g = 1; g < marked.size(); ++g) {
        EXPECT_EQ(marked[g].reading, ReadsAs::DoesNotCompare) << g;
    }
    EXPECT_TRUE(CompareGroups({}, false, 5).empty());
}

TEST(GroupReadingsTest, TheJsonHoldsEachGroupsSamplesAndEveryOtherGroupsReading)
{
    const std::vector<std::vector<double>> samples = {{10, 10, 10}, {11, kNaN, 11, 11}};
    // NaN samples stay in values as null but are not counted, so 3 of 4 values are counted. The
    // change 11 - 10 = 1.0 is 10 % of the base mean, and with no spread in either group the
    // interval shrinks to [1.0, 1.0]. The base entry carries no change fields.
    const nlohmann::ordered_json json = GroupsJson(CompareGroups(samples, false, 5), samples);
    EXPECT_EQ(json.dump(),
              R"([{"samples":3,"mean":10.0,"values":[10.0,10.0,10.0]},)"
              R"({"samples":3,"mean":11.0,"values":[11.0,null,11.0,11.0],"change":1.0,"change_percent":10.0,)"
              R"("ci_low":1.0,"ci_high":1.0,"reads_as":"up-large"}])");
    // A group of only NaN has zero samples, so its mean, change, percentage and interval are all
    // null and it reads unknown.
    const std::vector<std::vector<double>> none = {{1}, {kNaN}};
    EXPECT_EQ(GroupsJson(CompareGroups(none, false, 5), none)[1].dump(),
              R"({"samples":0,"mean":null,"values":[null],"change":null,"change_percent":null,"ci_low":null,)"
              R"("ci_high":null,"reads_as":"unknown"})");
}

TEST(GroupReadingsTest, ARunAgainstTheBaseIsItsChangeFromTheBaseMeanAndWhetherTheRangesMeet)
{
    const std::optional<double> none;
    struct Case {
        const char* what;
        std::optional<double> value, min, max, baseMean, baseMin, baseMax;
        std::optional<double> change, percent;
        bool within;
    };
    const std::vector<Case> cases = {
        {"ranges apart", 110, 108, 112, 100, 95, 105, 10, 10, false},
        {"ranges that meet at an end", 104, 103, 105, 100, 95, 103, 4, 4, true},
        {"one range inside the other", 99, 98, 100, 100, 90, 110, -1, -1, true},
        {"a base mean of 0: no percentage", 2, 2, 2, 0, -1, 1, 2, none, false},
        {"a single count: no range", 7, none, none, 5, none, none, 2, 40, false},
        {"no value in the run", none, none, none, 5, 4, 6, none, none, false},
        {"no base mean", 5, 4, 6, none, none, none, none, none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // change is value minus baseMean, and the percentage is change over baseMean, so 7 against
        // 5 gives 2 and 40 %. withinSpread needs both ranges and holds when they overlap with
        // their ends included, as 103 meets 103. A base mean of 0 yields a change but no
        // percentage.
        const RunAgainstBase got = CompareRunToBase(c.value, c.min, c.max, c.baseMean, c.baseMin, c.baseMax);
        EXPECT_EQ(got.change, c.change);
        EXPECT_EQ(got.changePercent, c.percent);
        EXPECT_EQ(got.withinSpread, c.within);
    }
}

TEST(GroupReadingsTest, TheEvidenceNamesTheChangeItsIntervalAndTheRuns)
{
    struct Case {
        const char* what;
        std::vector<double> base, other;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"a rise with its interval", {100, 101, 99}, {110, 111, 109},
         "+10.00 (+10.0 %), 99 % interval [+6.24, +13.76], n = 3 against 3"},
        {"one run a side: no interval", {100}, {90}, "-10.00 (-10.0 %), n = 1 against 1"},
        {"a base of 0: no percentage", {0, 0, 0}, {1, 1, 1}, "+1.00, 99 % interval [+1.00, +1.00], n = 3 against 3"},
        {"no value on a side", {1, 2}, {kNaN}, "no change known, n = 2 against 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case's interval equals 10 ± 4.604 × 0.816. That is the standard error of two
        // groups of three runs, each with standard deviation 1, times the 99 % t value at 4
        // degrees of freedom.
        EXPECT_EQ(ChangeEvidenceText(CompareReplicates(c.base, c.other, false), 2), c.shown);
    }
}

}  // namespace
