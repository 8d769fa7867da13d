#include "TopDownFlags.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A tree of the report's shape: a root, two children, the second with two
// children of its own, then a second root without children.
const std::vector<TopDownRow> kTree = {
    {0, "Root:", "Root"}, {1, "A:", "A"}, {1, "B:", "B"}, {2, "B1:", "B1"}, {2, "B2:", "B2"}, {0, "Other:", "Other"},
};

struct FlagCase {
    const char* what;
    TopDownModel shown;      // after the clamp, as printed
    TopDownModel unclamped;  // empty: the same as shown
    // "<label><kind>" of every flag, in tree order
    std::vector<std::string> expected;
};

TEST(TopDownFlags, FlagsChildrenAboveTheirParentAndValuesOutsideTheSlots)
{
    const TopDownModel fine = {{"Root", 0.5}, {"A", 0.2}, {"B", 0.3}, {"B1", 0.1}, {"B2", 0.2}, {"Other", 0.5}};
    auto with = [&fine](const TopDownModel& changes) {
        TopDownModel model = fine;
        for (const auto& [key, value] : changes) {
            model[key] = value;
        }
        return model;
    };
    const std::vector<FlagCase> cases = {
        {"children that add up to their parent", fine, {}, {}},
        {"children below their parent", with({{"A", 0.1}}), {}, {}},
        // 0.2 + 0.30005 is 0.005 percentage point over: rounding, not a fault
        {"children over by 0.005 point", with({{"B", 0.30005}, {"B1", 0.10005}}), {}, {}},
        {"children over by 0.02 point", with({{"B", 0.3002}, {"B1", 0.1002}}), {}, {"Root:children_exceed"}},
        // a grandchild does not count towards the root: B1 + B2 over B only
        {"grandchildren over their parent", with({{"B2", 0.25}}), {}, {"B:children_exceed"}},
        {"above 100 %", with({{"Other", 1.2}}), {}, {"Other:above_100"}},
        // the report printed 0.00%; before the clamp it was negative, and the
        // children (clamped as printed) are more than the 0 shown
        {"below 0 % before the clamp", with({{"Root", 0}, {"A", 0}, {"B", 0}, {"B1", 0}, {"B2", 0}}),
         with({{"Root", -0.05}, {"A", 0}, {"B", 0}, {"B1", 0}, {"B2", 0}}), {"Root:below_0"}},
        {"a NaN is left to the report's nan%", with({{"Root", NAN}, {"A", NAN}}), {}, {}},
    };
    for (const FlagCase& c : cases) {
        const auto flags = TopDownFlags::Of(kTree, c.shown, c.unclamped.empty() ? c.shown : c.unclamped);
        ASSERT_EQ(flags.size(), kTree.size()) << c.what;
        std::vector<std::string> got;
        for (size_t i = 0; i < kTree.size(); ++i) {
            for (const FigureFlag& flag : flags[i]) {
                got.push_back(std::string(kTree[i].label) + flag.kind);
                EXPECT_FALSE(flag.reason.empty()) << c.what;
            }
        }
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(TopDownFlags, AFlagGivesTheNumberBehindIt)
{
    const TopDownModel shown = {{"Root", 0.096}, {"A", 0.05}, {"B", 0.0524}, {"B1", 0.03}, {"B2", 0.0224},
                                {"Other", 0}};
    TopDownModel unclamped = shown;
    unclamped["Other"] = -0.032;
    const auto flags = TopDownFlags::Of(kTree, shown, unclamped);
    ASSERT_EQ(flags[0].size(), 1u);
    EXPECT_NEAR(flags[0][0].percent, 10.24, 1e-9);
    EXPECT_EQ(flags[0][0].reason, "its children add up to 10.24 %, more than its 9.60 %");
    ASSERT_EQ(flags[5].size(), 1u);
    EXPECT_NEAR(flags[5][0].percent, -3.2, 1e-9);
    EXPECT_EQ(flags[5][0].reason, "below 0 % of the slots: -3.20 %, printed as 0.00% by the report");
}

}  // namespace
