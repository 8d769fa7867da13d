/*
 * Tests how RunData records what a collector measured: the machine's facts, each period's reports
 * with per-CPU counts and times, multiplexing notes, and a run average. Each test picks a machine
 * with UseMachine, builds a collector, calls PrepareCounts and then RunData::Start. Each period is
 * fed with FeedPeriod and rendered with GetPrintStr before EndPeriod captures it from
 * RunRecordsOf. For the average, the collector's average counts are put in place and rendered
 * before EndAverage.
 */
#include "RunData.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CollectorFixture.h"
#include "CacheTLBMissRatio.h"
#include "L1CL2CBandWidth.h"
#include "TopDown.h"
#include "ReportRegistry.h"
#include "RunRecordsOf.h"

namespace {

class RunDataTest : public CollectorFixture {};

// Per-CPU rate handed to FeedPeriod: 65536 for the event whose config is 0x04 on CPU 0, and 1000
// for every other event or CPU.
double L1OnCpu0(PerfEvent event, int cpu)
{
    return event.second == 0x04 && cpu == 0 ? 65536.0 : 1000.0;
}

// A 2-second period on 48 CPUs. The count is the per-second rate summed over CPUs, 65536 + 47 ×
// 1000 = 112536, while cpuTimes and total keep the raw value over both seconds.
TEST_F(RunDataTest, APeriodCarriesFiguresCountsAndTimesPerCpu)
{
    UseMachine("q60-2s");
    L1CL2CBandWidth collector(-1, "0-47", {});
    collector.SetKind(ReportRegistry::Find("l1-l2"));
    PrepareCounts(collector);
    RunData data;
    // The first argument comes back as Facts().modes; the other options are not checked here.
    data.SetOptions({"bandwidth"}, {{"exclude_user", 1}}, -1, "0-47", "night", {});
    data.Start(RunShapeOf({&collector}), m_dir.Path(), 2, 3);
    EXPECT_EQ(data.Facts().modes, std::vector<std::string>{"bandwidth"});
    EXPECT_EQ(data.Facts().processorModel, "Q60");
    EXPECT_EQ(data.Facts().dies, 4);
    EXPECT_EQ(data.Facts().cpusPerDie, 24);
    EXPECT_EQ(data.Facts().cpusMeasured, "0-47");

    FeedPeriod(collector, L1OnCpu0, 2);
    // The rendered text is discarded: the test renders only so that the collector's figures exist
    // before EndPeriod reads them.
    collector.GetPrintStr(collector.m_perfEvents, 2);
    const PeriodRecord& period = data.EndPeriod(0, RunRecordsOf({&collector}));
    EXPECT_EQ(period.index, 0);
    EXPECT_FALSE(period.multiplexed);
    EXPECT_EQ(RunData::MultiplexNote(period), "");
    ASSERT_EQ(period.reports.size(), 1u);
    const ReportRecord& report = period.reports[0];
    EXPECT_EQ(report.part, "l1-l2");
    EXPECT_TRUE(report.perSecond);
    EXPECT_TRUE(report.perCpu);
    EXPECT_EQ(report.cpus.size(), 48u);
    EXPECT_EQ(report.figures.size(), 10u);
    ASSERT_EQ(report.events.size(), 2u);
    const EventRecord& l1 = report.events[0];
    EXPECT_EQ(l1.name, "L1D_CACHE");
    EXPECT_EQ(l1.config, 0x04);
    // A rate per second: 65536 on CPU 0 and 1000 on each of the other 47.
    EXPECT_EQ(l1.count, 65536u + 47u * 1000u);
    EXPECT_EQ(l1.cpuCounts[0], 65536u);
    EXPECT_EQ(l1.cpuTimes[0].value, 2u * 65536u);
    EXPECT_EQ(l1.total.value, 2u * (65536u + 47u * 1000u));
    // Each CPU is enabled for 2,000,000,000 over the period, so the total is 48 times that;
    // running equals enabled, which is why the period is not marked multiplexed.
    EXPECT_EQ(l1.total.timeEnabled, 48u * 2000000000ull);
    EXPECT_EQ(l1.total.timeRunning, l1.total.timeEnabled);
}

TEST_F(RunDataTest, MultiplexedPeriodsNameTheLowestShareAndTheAverageSumsTheRun)
{
    UseMachine("q60-2s");
    L1CL2CBandWidth collector(-1, "0-3", {});
    PrepareCounts(collector);
    RunData data;
    data.Start(RunShapeOf({&collector}), m_dir.Path(), 1, 2);

    // The 0.25 argument makes each counter run for a quarter of its enabled time, so the period is
    // multiplexed with 25.00% as its lowest share.
    FeedPeriod(collector, L1OnCpu0, 1, 0.25);
    collector.GetPrintStr(collector.m_perfEvents, 1);
    const PeriodRecord first = data.EndPeriod(0, RunRecordsOf({&collector}));
    EXPECT_TRUE(first.multiplexed);
    EXPECT_DOUBLE_EQ(first.lowestShare, 0.25);
    EXPECT_EQ(RunData::MultiplexNote(first),
              "Counters multiplexed in period 0: lowest running share 25.00% (L1D_CACHE on CPU 0); the figures are "
              "scaled estimates");
    // The count is scaled to the whole second: the rate, not a quarter of it.
    EXPECT_EQ(first.reports[0].events[0].cpuCounts[0], 65536u);

    FeedPeriod(collector, L1OnCpu0, 1);
    collector.GetPrintStr(collector.m_perfEvents, 1);
    const PeriodRecord second = data.EndPeriod(1, RunRecordsOf({&collector}));
    EXPECT_FALSE(second.multiplexed);
    EXPECT_EQ(RunData::MultiplexNote(second), "");

    // Copying the average map into the current map makes GetPrintStr render the run average, which
    // EndAverage then captures.
    collector.m_perfCountResMap = collector.m_perfCountResAverageMap;
    collector.GetPrintStr(collector.m_perfEvents, 1);
    const PeriodRecord& average = data.EndAverage(RunRecordsOf({&collector}));
    // The average carries index -1 and has no multiplex note, even though period 0 was
    // multiplexed.
    EXPECT_EQ(average.index, -1);
    EXPECT_EQ(average.periodsAveraged, 2);
    EXPECT_EQ(RunData::MultiplexNote(average), "");
    const EventRecord& l1 = average.reports[0].events[0];
    // Two 1-second periods on 4 CPUs give 4 × 2,000,000,000 enabled; running adds 250,000,000 from
    // the first period and 1,000,000,000 from the second for each CPU.
    EXPECT_EQ(l1.total.timeEnabled, 4u * 2000000000ull);
    EXPECT_EQ(l1.total.timeRunning, 4u * (250000000ull + 1000000000ull));
    EXPECT_EQ(l1.count, collector.m_perfCountResAverageMap[PerfEvent(4, 0x04)]);
}

// Multiplexing can estimate more L3 misses than references: the data files
// show the misses held at the references, as the report's ratio is, while
// the counts themselves stay as counted, so the average is made from what
// was counted and no report changes what another one or the data files read.
TEST_F(RunDataTest, MissCountsAreShownHeldAtTheirReferencesAndStayAsCounted)
{
    UseMachine("q60-1s2d");
    CacheTLBMissRatio collector(-1, "0-7", {});
    PrepareCounts(collector);
    RunData data;
    data.Start(RunShapeOf({&collector}), m_dir.Path(), 1, 2);
    const PerfEvent miss(4, 0x33);
    const PerfEvent references(4, 0x32);
    // Finds the count of a named event in the period's first report; if the name is absent, it
    // fails the test and returns 0.
    auto countOf = [](const PeriodRecord& period, const std::string& name) {
        for (const EventRecord& event : period.reports.at(0).events) {
            if (event.name == name) {
                return event.count;
            }
        }
        ADD_FAILURE() << "no event " << name;
        return uint64_t{0};
    };

    // 8 CPUs: 2400 misses estimated over 800 references
    FeedPeriod(collector, [&](PerfEvent event, int) { return event == miss ? 300.0 : event == references ? 100.0 : 0.0; },
               1);
    const std::string first = collector.GetPrintStr(collector.m_perfEvents, 1);
    // The rendered ratio is 100.00% because misses are held at their references, not 300%.
    EXPECT_NE(first.find("100.00%"), std::string::npos) << first;
    const PeriodRecord period = data.EndPeriod(0, RunRecordsOf({&collector}));
    EXPECT_EQ(countOf(period, "L3CacheMissCount"), 800u);
    EXPECT_EQ(countOf(period, "L3CacheCount"), 800u);
    // 8 CPUs × 300 = 2400 misses are still in the counts, though the records show 800.
    EXPECT_EQ(collector.m_perfCountResMap[miss], 2400u) << "the report changed the counts";
    EXPECT_EQ(collector.GetPrintStr(collector.m_perfEvents, 1), first) << "a second rendering differs";

    // no misses: the average of 2400 and 0 misses is 1200, held at 800
    FeedPeriod(collector, [&](PerfEvent event, int) { return event == references ? 100.0 : 0.0; }, 1);
    collector.GetPrintStr(collector.m_perfEvents, 1);
    data.EndPeriod(1, RunRecordsOf({&collector}));
    // After UseAverage, the stored misses are the plain mean (2400 + 0) / 2 = 1200, while Count
    // gives the value held at the 800 references.
    collector.UseAverage();
    EXPECT_EQ(collector.m_perfCountResMap[miss], 1200u);
    EXPECT_EQ(collector.Count(miss), 800u);
    collector.GetPrintStr(collector.m_perfEvents, 1);
    EXPECT_EQ(countOf(data.EndAverage(RunRecordsOf({&collector})), "L3CacheMissCount"), 800u);
}

TEST(RunDataNote, SaysWhereTheLowestShareWas)
{
    struct Case {
        std::string device;
        int cpu;
        std::string where;
    };
    // A named device takes the place of the CPU in the note, and CPU -1 reads as "any CPU".
    for (const Case& c : {Case{"", 30, "(Cycles on CPU 30)"}, Case{"", -1, "(Cycles on any CPU)"},
                          Case{"vexa_sccl3_ddrc1", 24, "(Cycles on vexa_sccl3_ddrc1)"}}) {
        PeriodRecord period;
        period.index = 4;
        period.multiplexed = true;
        // 0.4999999 rounds to 50.00% in the note.
        period.lowestShare = 0.4999999;
        period.lowestEvent = "Cycles";
        period.lowestDevice = c.device;
        period.lowestCpu = c.cpu;
        EXPECT_EQ(RunData::MultiplexNote(period), "Counters multiplexed in period 4: lowest running share 50.00% " +
                                                      c.where + "; the figures are scaled estimates");
    }
}

// Only the shape of the text is checked, because the hour and the offset depend on the local time
// zone: the length, the 'T' separator, the ".250" from the 0.25 s fraction, and the colon inside
// the offset.
TEST(RunDataTime, IsoLocalTimeWithMillisecondsAndOffset)
{
    const std::string text = RunData::IsoTime(1700000000.25);
    ASSERT_EQ(text.size(), std::string("2023-11-14T22:13:20.250+00:00").size()) << text;
    EXPECT_EQ(text.substr(19, 4), ".250");
    EXPECT_EQ(text[10], 'T');
    EXPECT_EQ(text[26], ':');
}

}  // namespace
