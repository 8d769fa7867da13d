#include "DieWalk.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Each CPU's figure is 10 * (cpu + 1), looked up through the core list the
// way the collectors look up their per-position counts.
struct SumCase {
    const char* name;
    std::vector<int> cores;
    int dieCount;
    int corePerDie;
    std::vector<int64_t> expected;
};

class DieWalkSums : public ::testing::TestWithParam<SumCase> {};

TEST_P(DieWalkSums, SumsEachDieOverItsCountedCpus)
{
    const SumCase& c = GetParam();
    DieWalk walk(c.cores, c.dieCount, c.corePerDie);
    auto figure = [&](size_t position) { return static_cast<int64_t>(10 * (c.cores.at(position) + 1)); };
    EXPECT_EQ(walk.Sums(figure), c.expected);
    // the same from counts by position, one short of the list: the last
    // position reads 0
    std::vector<uint64_t> counts;
    for (size_t position = 0; position < c.cores.size(); ++position) {
        counts.push_back(static_cast<uint64_t>(figure(position)));
    }
    const std::vector<uint64_t> sums = walk.Sums(counts);
    EXPECT_EQ(std::vector<int64_t>(sums.begin(), sums.end()), c.expected);
    if (!counts.empty() && !c.expected.empty()) {
        const int lastCpu = c.cores.back();
        const bool lastCounted = std::find(c.cores.begin(), c.cores.end() - 1, lastCpu) == c.cores.end() - 1 &&
                                 lastCpu / c.corePerDie < c.dieCount;
        counts.pop_back();
        std::vector<int64_t> expected = c.expected;
        if (lastCounted) {
            expected[static_cast<size_t>(lastCpu / c.corePerDie)] -= 10 * (lastCpu + 1);
        }
        const std::vector<uint64_t> shorter = walk.Sums(counts);
        EXPECT_EQ(std::vector<int64_t>(shorter.begin(), shorter.end()), expected);
    }
}

TEST(DieWalkCpus, EachDieCountsItsCpusOnce)
{
    EXPECT_EQ(DieWalk({2, 2, 6, 0, 9}, 2, 4).CpusPerDie(), (std::vector<uint64_t>{2, 1}));
    EXPECT_EQ(DieWalk({4, 5}, 2, 4).CpusPerDie(), (std::vector<uint64_t>{0, 2}));
    EXPECT_TRUE(DieWalk({-1}, 2, 4).CpusPerDie().empty());
}

TEST(DieWalkCpus, KnowsTheCoreListAndTopologyItWasMadeOf)
{
    const DieWalk walk({0, 1, 2, 3}, 2, 2);
    EXPECT_TRUE(walk.Of({0, 1, 2, 3}, 2, 2));
    EXPECT_FALSE(walk.Of({0, 1, 2}, 2, 2));
    EXPECT_FALSE(walk.Of({3, 2, 1, 0}, 2, 2));
    EXPECT_FALSE(walk.Of({0, 1, 2, 3}, 4, 2));
    EXPECT_FALSE(walk.Of({0, 1, 2, 3}, 2, 1));
}

INSTANTIATE_TEST_SUITE_P(
    Topologies, DieWalkSums,
    ::testing::Values(
        // two dies of 4 CPUs, every CPU: 10+20+30+40, 50+60+70+80
        SumCase{"all_cpus", {0, 1, 2, 3, 4, 5, 6, 7}, 2, 4, {100, 260}},
        // only die 1 selected: die 0 sums to 0
        SumCase{"die1_only", {4, 5, 6, 7}, 2, 4, {0, 260}},
        // out of order gives the same as ascending
        SumCase{"out_of_order", {5, 1}, 2, 4, {20, 60}},
        // a CPU named twice counts once
        SumCase{"duplicate_cpu", {2, 2, 6}, 2, 4, {30, 70}},
        // CPUs beyond the last whole die are not part of any die column
        SumCase{"cpu_beyond_dies", {0, 8, 9}, 2, 4, {10, 0}},
        // four dies of one CPU each: every die is its own CPU
        SumCase{"one_cpu_per_die", {0, 1, 2, 3}, 4, 1, {10, 20, 30, 40}},
        // any-CPU counting: nothing per die
        SumCase{"any_cpu", {-1}, 2, 4, {}},
        // no topology (no die read): nothing per die
        SumCase{"no_core_per_die", {0, 1}, 2, 0, {}},
        SumCase{"no_die", {0, 1}, 0, 0, {}}),
    [](const ::testing::TestParamInfo<SumCase>& info) { return std::string(info.param.name); });

// The texts of a row of cells.
std::vector<std::string> Texts(const std::vector<FigureCell>& cells)
{
    std::vector<std::string> texts;
    for (const FigureCell& cell : cells) {
        texts.push_back(cell.text);
    }
    return texts;
}

TEST(DieWalkShareCells, DieCellsAreSharesOfTheSystemDenominator)
{
    DieWalk walk({0, 1, 2, 3, 4, 5, 6, 7}, 2, 4);
    auto figure = [](size_t position) { return static_cast<int64_t>(position < 4 ? 25 : 50); };
    const auto cells = walk.ShareCells(figure, 400.0);
    EXPECT_EQ(Texts(cells), (std::vector<std::string>{"25.00%", "50.00%"}));
    // each cell holds the number it prints
    ASSERT_TRUE(cells[1].value.known);
    EXPECT_EQ(cells[1].value.number, 50.0);
}

TEST(DieWalkShareCells, ADieBelowZeroIsNoHits)
{
    // a difference of estimated counts (all hits minus remote hits)
    DieWalk walk({0, 4}, 2, 4);
    auto figure = [](size_t position) { return static_cast<int64_t>(position == 0 ? -30 : 30); };
    EXPECT_EQ(Texts(walk.ShareCells(figure, 60.0)), (std::vector<std::string>{"0.00%", "50.00%"}));
}

TEST(DieWalkShareCells, AnyCpuCountingLeavesEveryDieCellSlash)
{
    DieWalk walk({-1}, 3, 4);
    const auto cells = walk.ShareCells([](size_t) { return int64_t{7}; }, 10.0);
    EXPECT_EQ(Texts(cells), (std::vector<std::string>{"/", "/", "/"}));
    for (const FigureCell& cell : cells) {
        EXPECT_FALSE(cell.value.known);
    }
}

// Each die's own ratio: the die's figures over the die's references, not
// over the references of every CPU.
struct RatioCase {
    const char* what;
    std::vector<int> cores;
    std::vector<int64_t> figures;     // per position of the core list
    std::vector<int64_t> references;  // per position of the core list
    bool capAtReference;
    std::vector<std::string> expected;  // die0, die1
};

TEST(DieWalkRatioCells, EachDieIsItsFiguresOverItsOwnReferences)
{
    const RatioCase cases[] = {
        // die 0: 10 of 100; die 1: 30 of 50 (the share of the total 200
        // would be 5.00% and 15.00%)
        {"own ratios", {0, 1, 4, 5}, {5, 5, 15, 15}, {50, 50, 25, 25}, false, {"10.00%", "60.00%"}},
        // a die with no CPU selected: 0 of 0
        {"unselected die", {4, 5}, {15, 15}, {25, 25}, false, {"nan%", "60.00%"}},
        // more misses than references (multiplexing): held at 100 % on request
        {"capped", {0, 4}, {30, 30}, {20, 20}, true, {"100.00%", "100.00%"}},
        {"not capped", {0, 4}, {30, 30}, {20, 20}, false, {"150.00%", "150.00%"}},
        // a difference of estimates below zero counts as no hits
        {"negative figure", {0, 4}, {-5, 5}, {10, 10}, false, {"0.00%", "50.00%"}},
        {"any CPU", {-1}, {5}, {10}, false, {"/", "/"}},
    };
    for (const RatioCase& c : cases) {
        const DieWalk walk(c.cores, 2, 4);
        auto at = [](const std::vector<int64_t>& values) {
            return [list = &values](size_t position) { return list->at(position); };
        };
        const auto cells = walk.RatioCells(at(c.figures), at(c.references), c.capAtReference);
        EXPECT_EQ(Texts(cells), c.expected) << c.what;
    }
}

}  // namespace
