// How a figure reads between two groups of runs: the rule on hand-made
// samples, the texts that state it, and how often it errs on generated runs
// with a known spread.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ReplicateChange.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

void ExpectNear(const char* field, std::optional<double> got, std::optional<double> want)
{
    if (!want) {
        EXPECT_FALSE(got) << field << " is " << got.value_or(0);
        return;
    }
    ASSERT_TRUE(got) << field;
    EXPECT_NEAR(*got, *want, 1e-7 * std::max(1.0, std::fabs(*want))) << field;
}

// The intervals are Welch's at 99 %, worked out to ten digits apart from
// this code.
TEST(ReplicateChangeTest, AChangeReadsByItsInterval)
{
    struct Case {
        const char* what;
        std::vector<double> base, other;
        bool doesNotCompare;
        ReadsAs reads;
        std::optional<double> change, percent, ciLow, ciHigh, degreesOfFreedom;
        double largePercent = kLargeChangePercent;  // as a comparison may be asked for another
    };
    const std::nullopt_t none = std::nullopt;
    const std::vector<Case> cases = {
        {"equal samples", {5, 5, 5}, {5, 5, 5}, false, ReadsAs::Same, 0, 0, 0, 0, none},
        {"no spread on either side, a small rise", {10, 10, 10}, {10.2, 10.2, 10.2}, false, ReadsAs::Up,
         0.2, 2, 0.2, 0.2, none},
        {"no spread on either side, a large fall", {10, 10, 10}, {9, 9, 9}, false, ReadsAs::DownLarge, -1, -10,
         -1, -1, none},
        {"a rise of exactly the large threshold", {100, 100, 100}, {105, 105, 105}, false, ReadsAs::UpLarge, 5,
         5, 5, 5, none},
        {"overlapping samples", {100, 102, 98}, {101, 103, 99}, false, ReadsAs::Noise, 1, 1, -6.518455441,
         8.518455441, 4},
        {"the same mean, spread", {1, 2, 3}, {3, 2, 1}, false, ReadsAs::Noise, 0, 0, -3.759227721, 3.759227721,
         4},
        // Ranges that do not overlap, yet three runs of the other side
        // cannot place its mean within 5.
        {"spread on one side only", {100, 100, 100}, {104, 106, 105}, false, ReadsAs::Noise, 5, 5,
         -0.7301108937, 10.73011089, 2},
        {"two runs a side", {100, 100.1}, {150, 150.1}, false, ReadsAs::NotJudged, 50, 49.975012, 49.29820761,
         50.70179239, 2},
        {"one run a side", {100}, {200}, false, ReadsAs::NotJudged, 100, 100, none, none, none},
        {"one equal run a side", {100}, {100}, false, ReadsAs::NotJudged, 0, 0, none, none, none},
        {"unequal group sizes", {100, 101, 99}, {110, 111, 109, 110, 110}, false, ReadsAs::UpLarge, 10, 10,
         6.418770365, 13.58122964, 3.2344498},
        {"three runs against one", {100, 101, 99}, {110}, false, ReadsAs::NotJudged, 10, 10, none, none, none},
        {"a clear rise", {100, 101, 99, 100, 100}, {112, 113, 111, 112, 112}, false, ReadsAs::UpLarge, 12, 12,
         10.49942517, 13.50057483, 8},
        {"a rise under 5 %", {100, 100.5, 99.5, 100, 100}, {103, 103.5, 102.5, 103, 103}, false, ReadsAs::Up, 3,
         3, 2.249712584, 3.750287416, 8},
        {"a fall under 5 %", {100, 101, 99, 100, 100}, {97, 97.5, 96.5, 97, 97}, false, ReadsAs::Down, -3, -3,
         -4.321608014, -1.678391986, 5.8823529},
        {"a large fall", {100, 101, 99, 100, 100}, {80, 81, 79, 80, 80}, false, ReadsAs::DownLarge, -20, -20,
         -21.50057483, -18.49942517, 8},
        {"a base mean of 0", {-1, 0, 1}, {9, 10, 11}, false, ReadsAs::Up, 10, none, 6.240772279, 13.75922772, 4},
        {"a base of 0 without spread", {0, 0, 0}, {1, 1, 1}, false, ReadsAs::Up, 1, none, 1, 1, none},
        {"a negative base", {-100, -101, -99}, {-90, -91, -89}, false, ReadsAs::UpLarge, 10, 10, 6.240772279,
         13.75922772, 4},
        {"a figure that does not compare", {100, 101, 99, 100, 100}, {112, 113, 111, 112, 112}, true,
         ReadsAs::DoesNotCompare, 12, 12, 10.49942517, 13.50057483, 8},
        {"one run a side that does not compare", {100}, {200}, true, ReadsAs::DoesNotCompare, 100, 100, none,
         none, none},
        // The threshold of "large" as asked: the interval still decides
        // whether there is a change at all.
        {"a rise of 3 % against a threshold of 2 %", {100, 100.5, 99.5, 100, 100}, {103, 103.5, 102.5, 103, 103},
         false, ReadsAs::UpLarge, 3, 3, 2.249712584, 3.750287416, 8, 2},
        {"a fall of 20 % against a threshold of 25 %", {100, 101, 99, 100, 100}, {80, 81, 79, 80, 80}, false,
         ReadsAs::Down, -20, -20, -21.50057483, -18.49942517, 8, 25},
        {"noise against a threshold of 0", {100, 102, 98}, {101, 103, 99}, false, ReadsAs::Noise, 1, 1,
         -6.518455441, 8.518455441, 4, 0},
        {"no value in the base", {}, {1, 2, 3}, false, ReadsAs::Unknown, none, none, none, none, none},
        {"no value in the other", {1, 2, 3}, {}, false, ReadsAs::Unknown, none, none, none, none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReplicateChange got = CompareReplicates(c.base, c.other, c.doesNotCompare, c.largePercent);
        EXPECT_STREQ(ReadsAsText(got.reading), ReadsAsText(c.reads));
        EXPECT_EQ(got.base.samples, c.base.size());
        EXPECT_EQ(got.other.samples, c.other.size());
        ExpectNear("change", got.change, c.change);
        ExpectNear("change_percent", got.changePercent, c.percent);
        ExpectNear("ci_low", got.ciLow, c.ciLow);
        ExpectNear("ci_high", got.ciHigh, c.ciHigh);
        ExpectNear("degrees of freedom", got.degreesOfFreedom, c.degreesOfFreedom);
    }
}

TEST(ReplicateChangeTest, EachSideIsSummarisedByItsRunsWithAValue)
{
    // A run without the figure (no number, or one beyond a double) is no sample.
    const ReplicateChange got = CompareReplicates({100, kNaN, 102, 98}, {kInfinity, 110, 111, 109}, false);
    EXPECT_EQ(got.base.samples, 3u);
    EXPECT_EQ(got.other.samples, 3u);
    ExpectNear("base mean", got.base.mean, 100);
    ExpectNear("base standard deviation", got.base.standardDeviation, 2);
    ExpectNear("mean", got.other.mean, 110);
    ExpectNear("standard deviation", got.other.standardDeviation, 1);
    EXPECT_EQ(got.reading, ReadsAs::UpLarge);

    const ReplicateChange one = CompareReplicates({7}, {kNaN}, false);
    ExpectNear("one run's mean", one.base.mean, 7);
    ExpectNear("one run's standard deviation", one.base.standardDeviation, std::nullopt);
    ExpectNear("no run's mean", one.other.mean, std::nullopt);
    EXPECT_EQ(one.reading, ReadsAs::Unknown);

    // Figures too large to sum still read as noise, never as a change.
    const double huge = std::numeric_limits<double>::max();
    EXPECT_EQ(CompareReplicates({huge, -huge, huge}, {-huge, huge, -huge}, false).reading, ReadsAs::Noise);
}

TEST(ReplicateChangeTest, EveryReadingHasANameAPageClassAndAStyle)
{
    const std::vector<ReadsAs> readings = {ReadsAs::Unknown, ReadsAs::DoesNotCompare, ReadsAs::NotJudged,
                                           ReadsAs::Same,    ReadsAs::Noise,          ReadsAs::Up,
                                           ReadsAs::UpLarge, ReadsAs::Down,           ReadsAs::DownLarge};
    std::vector<std::string> names;
    for (const ReadsAs reading : readings) {
        std::string name = ReadsAsText(reading);
        std::string pageClass = ReadsAsClass(reading);
        EXPECT_EQ(std::find(names.begin(), names.end(), name), names.end()) << name << " twice";
        std::replace(name.begin(), name.end(), ' ', '-');
        EXPECT_EQ(pageClass, name);
        EXPECT_NE(std::string(kChangeStyle).find("." + pageClass + "{"), std::string::npos)
            << pageClass << " has no style";
        names.push_back(ReadsAsText(reading));
    }
    // What JSON documents already say keeps its name.
    for (const char* kept : {"same", "noise", "up", "up-large", "down", "down-large", "unknown"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), kept), names.end()) << kept;
    }
}

TEST(ReplicateChangeTest, TheTextsStateTheRuleThatIsApplied)
{
    char confidence[32];
    char large[32];
    std::snprintf(confidence, sizeof(confidence), "%g %%", kChangeConfidence * 100);
    std::snprintf(large, sizeof(large), "%g %%", kLargeChangePercent);
    const std::string fewest = std::to_string(kFewestJudgedRuns) + " runs";
    const std::string rule = ReadingRuleText();
    for (const std::string& said : {std::string(confidence), std::string(large), fewest, std::string("Welch")}) {
        EXPECT_NE(rule.find(said), std::string::npos) << said << " not in: " << rule;
    }
    const std::string asked = ReadingRuleText(2.5);
    EXPECT_NE(asked.find("at least 2.5 % of the base mean"), std::string::npos) << asked;
    const std::string notJudged = NotJudgedText();
    for (const std::string& said : {fewest, std::string("--group RUN [RUN...]")}) {
        EXPECT_NE(notJudged.find(said), std::string::npos) << said << " not in: " << notJudged;
    }
}

// Runs drawn the same way on every machine and library: splitmix64 for the
// bits, Box and Muller for the normal deviate.
class RunGenerator {
public:
    explicit RunGenerator(uint64_t seed) : state_(seed) {}

    // n runs whose means scatter normally around `mean` with a coefficient
    // of variation `spread`.
    std::vector<double> Runs(size_t n, double mean, double spread)
    {
        std::vector<double> runs;
        for (size_t i = 0; i < n; ++i) {
            runs.push_back(mean * (1 + spread * Normal()));
        }
        return runs;
    }

private:
    uint64_t Next()
    {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    double Uniform()  // in (0, 1), never 0
    {
        return (static_cast<double>(Next() >> 11) + 0.5) / 9007199254740992.0;
    }

    double Normal()
    {
        const double radius = std::sqrt(-2 * std::log(Uniform()));
        return radius * std::cos(2 * 3.14159265358979323846 * Uniform());
    }

    uint64_t state_;
};

// How often 10,000 pairs of groups of five runs, each run with a 3 %
// spread, read as `reading`, the groups' means `change` apart.
double Rate(double change, bool (*reading)(ReadsAs))
{
    constexpr int kPairs = 10000;
    RunGenerator generator(20240611);
    int counted = 0;
    for (int i = 0; i < kPairs; ++i) {
        const std::vector<double> base = generator.Runs(5, 100, 0.03);
        const std::vector<double> other = generator.Runs(5, 100 * (1 + change), 0.03);
        counted += reading(CompareReplicates(base, other, false).reading) ? 1 : 0;
    }
    return 100.0 * counted / kPairs;
}

TEST(ReplicateChangeTest, RunsAlikeRarelyReadAsAChange)
{
    const double wrong = Rate(0, [](ReadsAs r) { return r != ReadsAs::Noise && r != ReadsAs::Same; });
    RecordProperty("percent_read_as_a_change", std::to_string(wrong));
    EXPECT_LE(wrong, 2.0);
    // At 99 % confidence about 1 % of such pairs read as a change; far
    // fewer would mean intervals wider than the rule states, hiding changes.
    EXPECT_GE(wrong, 0.5);
}

TEST(ReplicateChangeTest, ARealChangeWellBeyondTheNoiseIsFound)
{
    const double found = Rate(0.12, [](ReadsAs r) { return r == ReadsAs::UpLarge; });
    RecordProperty("percent_read_as_up_large", std::to_string(found));
    EXPECT_GE(found, 95.0);
}

}  // namespace
