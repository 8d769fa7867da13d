#include "TopDownEvaluator.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace {

// A description small enough to follow by hand: events A, B, C (codes 1, 2,
// 3); each test fills the group it runs.
TopDownDescription Describe(std::vector<TopDownStep> steps)
{
    TopDownDescription d{"Test", {{"A", 0x1}, {"B", 0x2}, {"C", 0x3}}, {{"K", 2}}, {}, {}};
    d.groups[kFrontEndGroup] = std::move(steps);
    return d;
}

TopDownStep Formula(const char* key, const char* text) { return {TopDownStep::Formula, key, text, {}, {}}; }

const TopDownModel kCounts = {{"0x0001", 1}, {"0x0002", 3}, {"0x0003", 0}};

TEST(TopDownEvaluator, RunsTheStepsInOrderAndReturnsTheFirstMetric)
{
    // later formulas read what earlier ones wrote, negative values included
    const TopDownDescription d = Describe({
        Formula("bound", "A / (A + B)"),          // 0.25
        Formula("negative", "{bound} - 1"),       // -0.75, kept
        Formula("uses_negative", "{negative} * K"),  // -1.5
    });
    TopDownModel model;
    EXPECT_EQ(TopDownEvaluator(d).Run(kFrontEndGroup, kCounts, model), 0.25);
    EXPECT_EQ(model["negative"], -0.75);
    EXPECT_EQ(model["uses_negative"], -1.5);
}

TEST(TopDownEvaluator, AGroupWithoutStepsReturnsNan)
{
    const TopDownDescription d = Describe({});
    TopDownModel model;
    EXPECT_TRUE(std::isnan(TopDownEvaluator(d).Run(kBackEndGroup, kCounts, model)));
}

struct SplitCase {
    const char* name;
    TopDownStep::Kind kind;
    double a, b;           // the counts weighing the two shares
    double first, second;  // expected shares of a parent of 0.5
};

class TopDownEvaluatorSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(TopDownEvaluatorSplit, SharesTheParentByTheCounts)
{
    const SplitCase& c = GetParam();
    const TopDownDescription d =
        Describe({Formula("parent", "K / 4"), {c.kind, "", "{parent}", {{"first", "A"}, {"second", "B"}}, {}}});
    TopDownModel model;
    TopDownEvaluator(d).Run(kFrontEndGroup, {{"0x0001", c.a}, {"0x0002", c.b}}, model);
    for (const auto& [key, expected] : {std::pair<const char*, double>{"first", c.first}, {"second", c.second}}) {
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(model[key])) << key;
        } else {
            EXPECT_EQ(model[key], expected) << key;
        }
    }
}

const double kNan = std::nan("");

INSTANTIATE_TEST_SUITE_P(Splits, TopDownEvaluatorSplit,
                         ::testing::Values(SplitCase{"by_counts", TopDownStep::Split, 1, 3, 0.125, 0.375},
                                           SplitCase{"guarded_by_counts", TopDownStep::SplitGuarded, 1, 3, 0.125, 0.375},
                                           // 0 / 0: NaN, unless the split is guarded
                                           SplitCase{"zero_sum", TopDownStep::Split, 0, 0, kNan, kNan},
                                           SplitCase{"guarded_zero_sum", TopDownStep::SplitGuarded, 0, 0, 0, 0}),
                         [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(TopDownEvaluator, RescaleTakesTheSumOnceBeforeRewriting)
{
    // 2 : 1 : 1 of a parent of 0.2; a sum taken again after x is rewritten would
    // give y and z other values
    const TopDownDescription d = Describe({
        Formula("parent", "0.2"),
        Formula("x", "0.02"),
        Formula("y", "0.01"),
        Formula("z", "0.01"),
        {TopDownStep::Rescale, "", "{parent}", {}, {"x", "y", "z"}},
    });
    TopDownModel model;
    TopDownEvaluator(d).Run(kFrontEndGroup, kCounts, model);
    EXPECT_DOUBLE_EQ(model["x"], 0.1);
    EXPECT_DOUBLE_EQ(model["y"], 0.05);
    EXPECT_DOUBLE_EQ(model["z"], 0.05);
}

TEST(TopDownEvaluator, RescaleOfAZeroSumGivesZero)
{
    const TopDownDescription d = Describe({
        Formula("parent", "0.2"),
        Formula("x", "C"),
        Formula("y", "C"),
        {TopDownStep::Rescale, "", "{parent}", {}, {"x", "y"}},
    });
    TopDownModel model;
    TopDownEvaluator(d).Run(kFrontEndGroup, kCounts, model);
    EXPECT_EQ(model["x"], 0);
    EXPECT_EQ(model["y"], 0);
}

TEST(TopDownEvaluator, DoesNotClamp)
{
    // the clamp belongs after all four groups (TopDownEngine::Clamp)
    const TopDownDescription d = Describe({Formula("m", "A - B")});
    TopDownModel model;
    TopDownEvaluator(d).Run(kFrontEndGroup, kCounts, model);
    EXPECT_EQ(model["m"], -2);
}

// Whether the counts of the model stay as filled through every group: the
// collector then runs the groups on the model itself instead of a copy per
// group. A description that writes, or reads as a metric, a key counts are
// read under keeps the copies.
TEST(TopDownEvaluatorCounts, StayAsFilledUnlessAStepTouchesACountsKey)
{
    struct Case {
        const char* what;
        std::vector<TopDownStep> steps;
        bool stay;
    };
    const Case cases[] = {
        {"metrics alone", {Formula("m", "A + B"), Formula("n", "{m} * K")}, true},
        {"a metric named like no event's count", {Formula("0x0004", "A"), Formula("n", "{0x0005}")}, true},
        {"a formula writes a count", {Formula("0x0002", "A")}, false},
        {"a formula reads a count as a metric", {Formula("m", "{0x0001} + A")}, false},
        {"a split writes a count", {Formula("p", "K"), {TopDownStep::Split, "", "{p}", {{"0x0003", "A"}}, {}}}, false},
        {"a rescale writes a count", {Formula("p", "K"), {TopDownStep::Rescale, "", "{p}", {}, {"m", "0x0001"}}},
         false},
    };
    for (const Case& c : cases) {
        const TopDownDescription d = Describe(c.steps);
        EXPECT_EQ(TopDownEvaluator(d).CountsStayAsFilled(), c.stay) << c.what;
    }
    // every model's description: its collectors run without the copies
    for (const TopDownDescription& d : kTopDownDescriptions) {
        EXPECT_TRUE(TopDownEvaluator(d).CountsStayAsFilled()) << d.className;
    }
}

TEST(TopDownEvaluator, ASplitReadsEachShareCountFromTheCopy)
{
    // the counts of the shares come from the copy taken before the group; an
    // event the description does not list weighs NaN
    const TopDownDescription d = Describe({Formula("parent", "1"),
                                           {TopDownStep::Split, "", "{parent}", {{"a", "A"}, {"c", "C"}}, {}},
                                           {TopDownStep::Split, "", "{parent}", {{"x", "A"}, {"y", "Nothing"}}, {}}});
    TopDownModel model = {{"0x0001", 99}};
    TopDownEvaluator(d).Run(kFrontEndGroup, {{"0x0001", 1}, {"0x0003", 3}}, model);
    EXPECT_EQ(model["a"], 0.25);
    EXPECT_EQ(model["c"], 0.75);
    EXPECT_TRUE(std::isnan(model["x"]));
    EXPECT_TRUE(std::isnan(model["y"]));
}

TEST(TopDownDescriptionLookup, EveryDescribedClassIsFoundAndOthersAreRefused)
{
    ASSERT_FALSE(kTopDownDescriptions.empty());
    for (const TopDownDescription& d : kTopDownDescriptions) {
        EXPECT_EQ(&TopDownDescriptionOf(d.className), &d);
    }
    EXPECT_THROW(TopDownDescriptionOf("TopDownNoSuchModel"), std::out_of_range);
}

// With grouped counters a step reads the counts its own group took in place
// of the copy's; the other steps, and the copy itself, are left as they were.
TEST(TopDownEvaluator, AStepReadsTheCountsOfItsOwnGroup)
{
    const TopDownDescription d = Describe({
        Formula("pooled", "A / B"),                                // 1 / 3
        Formula("own", "A / B"),                                   // 1 / 4 with its own B
        {TopDownStep::Split, "", "{own}", {{"first", "A"}, {"second", "B"}}, {}},  // weighed by its own B too
    });
    const TopDownModel ownB = {{"0x0002", 4}};
    TopDownModel model;
    TopDownEvaluator(d).Run(kFrontEndGroup, kCounts, model, [&](size_t group, size_t step) {
        EXPECT_EQ(group, static_cast<size_t>(kFrontEndGroup));
        return step == 0 ? nullptr : &ownB;
    });
    EXPECT_DOUBLE_EQ(model["pooled"], 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(model["own"], 0.25);
    EXPECT_DOUBLE_EQ(model["first"], 0.25 * 1.0 / 5.0);
    EXPECT_DOUBLE_EQ(model["second"], 0.25 * 4.0 / 5.0);
}

}  // namespace
