/*
 * Tests the prefetch hit-rate report. Each test picks a simulated machine layout, builds a
 * PrefetchHits collector for a pid and CPU list, prepares its counters and feeds one period of
 * per-CPU event rates through the fixture. GetPrintStr then renders the rows, fills
 * m_prefetchResMap and m_prefetchGoodRatio, and ends the report with advice chosen from the
 * good-to-all ratio. The tests cover the per-die and total share arithmetic, advice carried across
 * periods where nothing is counted, the "/" die cells when threads are followed on any CPU, and
 * the event list the collector opens.
 */
#include "PrefetchHits.h"

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CollectorFixture.h"
#include "ReportsLayoutTest.h"

namespace {

using reports_test::Lines;
using reports_test::RowCells;
using reports_test::ThreadCrowd;

using Cells = std::vector<std::string>;
// code -> per-CPU rate on each die
using DieRates = std::map<int, std::vector<double>>;

const std::string kEnable = "\nSuggestion: Set CPU prefetch enable is good for performance\n";
const std::string kDisable = "\nSuggestion: Set CPU prefetch disable is good for performance\n";
const std::string kWarning = "\nWARNING: CPU Prefetch is Disable, need open prefetch to get prefetch hit rate\n";

// The prefetch events of the Q60, whose description gives their codes.
int Code(const char* name)
{
    // Resolves an event name to its code through the model description the fixture's machines use,
    // so no test writes a code by hand.
    return ModelCode("Q60", name);
}

const char* const kRows[] = {"L1D Cache Miss Prefetch :", "SMS Good Prefetch :", "MOP Good Prefetch :",
                             "Total Good Prefetch :"};

class PrefetchHitsTest : public CollectorFixture {
protected:
    // Feeds one period in which each event's per-CPU rate is looked up by code and by die, then
    // returns the printed report. Events absent from the map count as zero.
    static std::string Period(PrefetchHits& c, const DieRates& rates, int interval)
    {
        const int corePerDie = c.m_corePerDie;
        FeedPeriod(
            c,
            [&](PerfEvent event, int cpu) {
                const auto it = rates.find(event.second);
                if (it == rates.end()) {
                    return 0.0;
                }
                // A CPU's die is cpu / corePerDie, so with 4 CPUs per die, CPUs 0-3 take the first
                // rate and 4-7 the second. A CPU of -1 takes the first die's rate.
                return it->second.at(cpu < 0 ? 0 : static_cast<size_t>(cpu / corePerDie));
            },
            interval);
        return c.GetPrintStr(c.m_perfEvents, interval);
    }

    static bool EndsWith(const std::string& text, const std::string& end)
    {
        // The size check comes first, so compare never gets a start position past the end of text.
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }
};

TEST_F(PrefetchHitsTest, OneSocketTwoDiesSharesOfAllPrefetches)
{
    UseMachine("q60-1s2d");
    PrefetchHits c(-1, "0-7", {});
    PrepareCounts(c);
    // 4 CPUs per die, 1 second: good SMS 80 + 40, MOP 100 + 100; bad SMS 40 + 0,
    // MOP 0 + 40 (all prefetches: 400); requests 200, of them L1D misses 40 + 60
    const std::string report = Period(c,
                                      {{Code("SMS Good Prefetch"), {20, 10}},
                                       {Code("MOP Good Prefetch"), {25, 25}},
                                       {Code("SMS Bad Prefetch"), {10, 0}},
                                       {Code("MOP Bad Prefetch"), {0, 10}},
                                       {Code("Prefetch Request"), {25, 25}},
                                       {Code("L1D Cache Miss Prefetch"), {10, 15}}},
                                      1);
    // Every share here divides by all prefetches, 320 good + 80 bad = 400, except the L1D row,
    // which divides by the 200 requests. So SMS on die 0 is 80 / 400 = 20.00%, and L1D on die 1 is
    // 60 / 200 = 30.00%.
    const std::map<std::string, Cells> expected = {
        {"L1D Cache Miss Prefetch :", {"20.00%", "30.00%", "50.00%", "100"}},
        {"SMS Good Prefetch :", {"20.00%", "10.00%", "30.00%", "120"}},
        {"MOP Good Prefetch :", {"25.00%", "25.00%", "50.00%", "200"}},
        {"Total Good Prefetch :", {"45.00%", "35.00%", "80.00%", "320"}},
    };
    for (const auto& [label, cells] : expected) {
        EXPECT_EQ(RowCells(report, label), cells) << label << "\n" << report;
    }
    // the rows in report order, right after the three header lines
    const std::vector<std::string> lines = Lines(report);
    ASSERT_GE(lines.size(), 7u) << report;
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[3 + i].compare(0, std::string(kRows[i]).size(), kRows[i]), 0) << lines[3 + i];
    }
    // 0.8 of all prefetches were good
    EXPECT_TRUE(EndsWith(report, kEnable)) << report;
    EXPECT_EQ(c.m_prefetchGoodRatio, 0.8);

    // each line's map holds the texts printed
    const std::map<std::string, std::string> total = {
        {"die0", "45.00%"}, {"die1", "35.00%"}, {"system", "80.00%"}, {"counts", "320"}};
    EXPECT_EQ(c.m_prefetchResMap.at("Total Good Prefetch"), total);
    EXPECT_EQ(c.m_prefetchResMap.at("SMS Good Prefetch").at("die0"), "20.00%");
    // one line from its names and its denominator gives the same cells
    EXPECT_EQ(c._GetSubSection("Total Good Prefetch :", {"SMS Good Prefetch", "MOP Good Prefetch"}, 400), total);
    EXPECT_EQ(c.GetEventCountSum({"SMS Good Prefetch", "MOP Good Prefetch"}), 320u);
}

TEST_F(PrefetchHitsTest, TwoSocketsFourDies)
{
    UseMachine("q60-2s");
    PrefetchHits c(-1, "0,24,48,72", {});
    // CPUs 0, 24, 48 and 72 span four dies, with one measured CPU each.
    ASSERT_EQ(c.m_dieCount, 4);
    PrepareCounts(c);
    // one CPU per die, 2 seconds: SMS good 20, 40, 60, 80; SMS bad 200 on die 0
    const std::string report =
        Period(c, {{Code("SMS Good Prefetch"), {10, 20, 30, 40}}, {Code("SMS Bad Prefetch"), {100, 0, 0, 0}}, {Code("Prefetch Request"), {0, 0, 0, 0}}}, 2);
    // Over 2 seconds the good counts are 20, 40, 60 and 80, and the bad count is 200, so all
    // prefetches total 400. Die 0 is 20 / 400 = 5.00%, and the system is 200 / 400 = 50.00%.
    EXPECT_EQ(RowCells(report, "SMS Good Prefetch :"), (Cells{"5.00%", "10.00%", "15.00%", "20.00%", "50.00%", "200"}))
        << report;
    EXPECT_EQ(RowCells(report, "MOP Good Prefetch :"), (Cells{"0.00%", "0.00%", "0.00%", "0.00%", "0.00%", "0"}));
    // no prefetch request at all: the L1D share has a zero denominator
    EXPECT_EQ(RowCells(report, "L1D Cache Miss Prefetch :"), (Cells{"nan%", "nan%", "nan%", "nan%", "nan%", "0"}));
    // exactly half of the prefetches were good: not above 0.5
    EXPECT_TRUE(EndsWith(report, kDisable)) << report;
}

// One period of the advice test: the rates fed, whether the four data rows should print, and the
// text the report must end with.
struct PeriodCase {
    const char* what;
    DieRates rates;
    bool rows;            // data lines printed
    std::string advice;   // how the report ends
};

TEST_F(PrefetchHitsTest, AdviceFollowsTheLatestWorkingPeriod)
{
    UseMachine("q60-1s2d");
    PrefetchHits c(-1, "0-7", {});
    PrepareCounts(c);
    // Periods with no bad prefetches print no rows. The first two give only the warning, and once
    // a period has produced a ratio, later rowless periods repeat that ratio's advice instead.
    const std::vector<PeriodCase> periods = {
        {"nothing counted yet: looks switched off", {}, false, kWarning},
        {"good without bad also looks switched off", {{Code("SMS Good Prefetch"), {5, 5}}}, false, kWarning},
        {"90% good", {{Code("SMS Good Prefetch"), {9, 9}}, {Code("MOP Bad Prefetch"), {1, 1}}, {Code("Prefetch Request"), {1, 1}}}, true, kEnable},
        // the last ratio's advice replaces the warning
        {"switched off again", {}, false, kEnable},
        {"40% good", {{Code("MOP Good Prefetch"), {4, 4}}, {Code("SMS Bad Prefetch"), {6, 6}}, {Code("Prefetch Request"), {1, 1}}}, true, kDisable},
        {"switched off once more", {{Code("MOP Bad Prefetch"), {3, 3}}}, false, kDisable},
    };
    for (const auto& period : periods) {
        const std::string report = Period(c, period.rates, 1);
        const std::vector<std::string> lines = Lines(report);
        EXPECT_EQ(RowCells(report, "Total Good Prefetch :").empty(), !period.rows) << period.what << "\n" << report;
        EXPECT_TRUE(EndsWith(report, period.advice)) << period.what << "\n" << report;
        // three header lines, then the rows or nothing, then the advice
        EXPECT_EQ(report.find("Prefetch Hit Rate Evaluation"), report.find(' ', report.find('#')) + 1) << period.what;
        // Three header lines, plus the four rows when they print, plus two more because the advice
        // text begins with a line break.
        EXPECT_EQ(lines.size(), (period.rows ? 7u : 3u) + 2u) << period.what << "\n" << report;
    }
}

TEST_F(PrefetchHitsTest, ProcessOfMoreThan128ThreadsLeavesDieCellsSlash)
{
    UseMachine("q60-1s2d");
    ThreadCrowd crowd(130);
    // 130 threads in this process exceed the 128 the test name gives. With CPU "-1", the collector
    // therefore sets m_cpuNoneFlag and leaves the die cells as "/".
    PrefetchHits c(static_cast<int>(::getpid()), "-1", {});
    ASSERT_TRUE(c.m_cpuNoneFlag);
    PrepareCounts(c);
    // Every counter reads as CPU -1 and gets the first die's rates, so 3 good to 1 bad gives
    // 75.00% in the system cell.
    const std::string report = Period(c, {{Code("SMS Good Prefetch"), {3, 3}}, {Code("SMS Bad Prefetch"), {1, 1}}, {Code("Prefetch Request"), {1, 1}}}, 1);
    const Cells cells = RowCells(report, "Total Good Prefetch :");
    // Four cells: two dies, the system share and the count.
    ASSERT_EQ(cells.size(), 4u) << report;
    EXPECT_EQ(cells[0], "/");
    EXPECT_EQ(cells[1], "/");
    EXPECT_EQ(cells[2], "75.00%");
}

TEST_F(PrefetchHitsTest, WithoutCountsReportsNothing)
{
    UseMachine("q60-1s2d");
    PrefetchHits c(-1, "0-7", {});
    ::testing::internal::CaptureStderr();
    // Without PrepareCounts there are no counts, so the report is empty and the only output is the
    // message on stderr.
    EXPECT_EQ(c.GetPrintStr(c.m_perfEvents, 1), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "perf count is empty\n");
}

TEST_F(PrefetchHitsTest, CountsTheSixPrefetchEventsInNameOrder)
{
    UseMachine("q60-1s2d");
    PrefetchHits c(-1, "0-7", {});
    // The six events are listed alphabetically by name, each with type 4.
    const PerfEventVec expected = {{4, Code("L1D Cache Miss Prefetch")}, {4, Code("MOP Bad Prefetch")}, {4, Code("MOP Good Prefetch")},
                                   {4, Code("Prefetch Request")}, {4, Code("SMS Bad Prefetch")}, {4, Code("SMS Good Prefetch")}};
    EXPECT_EQ(c.m_perfEvents, expected);
    // One counter per event on each of the 8 CPUs in "0-7": 6 × 8 = 48.
    EXPECT_EQ(c.m_fdMaxCount, 6 * 8);
}

}  // namespace
