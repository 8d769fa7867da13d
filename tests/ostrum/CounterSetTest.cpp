#include "CounterSet.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CollectorFixture.h"
#include "ScopedEnv.h"

namespace {

const PerfEvent kAccess{4, 0x04};
const PerfEvent kRefill{4, 0x05};
const PerfEvent kUnmatched{4, 0x06};

class CounterSetTest : public CollectorFixture {};

TEST(CounterSetAttr, IsTheOneSetUpOfACounter)
{
    struct Case {
        const char* name;
        PerfEvent event;
        unsigned user, kernel, hv;
        bool inherit;
        uint64_t config;
        unsigned excludeUser, excludeKernel, excludeHv;
    };
    const Case cases[] = {
        {"raw core event", {4, 0x04}, 0, 0, 0, false, 0x04, 0, 0, 0},
        {"levels left out by their lowest bit", {4, 0x11}, 1, 3, 2, false, 0x11, 1, 1, 0},
        {"a negative code is sign-extended", {4, -1}, 0, 0, 0, true, UINT64_MAX, 0, 0, 0},
        {"uncore type", {37, 0x12}, 0, 1, 0, false, 0x12, 0, 1, 0},
    };
    for (const Case& c : cases) {
        const perf_event_attr attr = CounterSet::Attr(c.event, c.user, c.kernel, c.hv, c.inherit);
        EXPECT_EQ(attr.type, static_cast<uint32_t>(c.event.first)) << c.name;
        EXPECT_EQ(attr.config, c.config) << c.name;
        EXPECT_EQ(attr.size, 112u) << c.name;
        EXPECT_EQ(attr.read_format, static_cast<uint64_t>(PERF_FORMAT_TOTAL_TIME_ENABLED | PERF_FORMAT_TOTAL_TIME_RUNNING))
            << c.name;
        EXPECT_EQ(attr.disabled, 1u) << c.name;
        EXPECT_EQ(attr.exclude_user, c.excludeUser) << c.name;
        EXPECT_EQ(attr.exclude_kernel, c.excludeKernel) << c.name;
        EXPECT_EQ(attr.exclude_hv, c.excludeHv) << c.name;
        EXPECT_EQ(attr.inherit, c.inherit ? 1u : 0u) << c.name;
        EXPECT_EQ(attr.sample_period, 0u) << c.name;
        EXPECT_EQ(attr.pinned, 0u) << c.name;
    }
}

// The counter set stands on its own: opened, read and computed without a
// collector around it.
TEST_F(CounterSetTest, CountsPerCpuAndInTotalWithoutACollector)
{
    UseSimRules("4 0x04 1000 cpu=0\n4 0x04 2000 cpu=1 running=0.5\n4 0x05 4000\n");
    const CoreList cpus = {0, 1};
    const PerfEventVec events = {kAccess, kRefill};
    CounterSet set;
    set.Prepare(events, cpus.size(), 1);
    CounterOpening opening;
    opening.cpus = &cpus;
    opening.threads = {-1};
    EXPECT_EQ(set.Open(events, opening), 0u);
    ASSERT_FALSE(set.Failed());
    set.ActFrom(PERF_EVENT_IOC_ENABLE, 0);
    usleep(100000);
    set.Read();
    set.Compute(events, cpus, 1.0, true);

    // Per second of running time: the half-time counter is scaled back up.
    const std::vector<uint64_t>& perCpu = set.PerCpu().at(kAccess);
    EXPECT_NEAR(static_cast<double>(perCpu[0]), 1000, 100);
    EXPECT_NEAR(static_cast<double>(perCpu[1]), 2000, 200);
    EXPECT_EQ(set.Total(kAccess), perCpu[0] + perCpu[1]);
    EXPECT_EQ(set.CpuRangeSum(kAccess, cpus, 1, 1), perCpu[1]);
    EXPECT_EQ(set.CpuRangeSum(kAccess, cpus, 2, 9), 0u) << "no CPU of the list in the range";
    EXPECT_EQ(set.PeriodCpuTimes().at(kAccess).size(), 2u);

    // A count held at its bound, the counts as counted left alone.
    ASSERT_GT(set.Total(kRefill), set.Total(kAccess));
    set.Bound(kRefill, kAccess);
    EXPECT_EQ(set.Count(kRefill), set.Total(kAccess));
    EXPECT_GT(set.Totals().at(kRefill), set.Total(kAccess));

    // The first period starts every average; the averages become the counts.
    const uint64_t first = set.Total(kRefill);
    EXPECT_EQ(set.Averages().at(kRefill), first);
    set.UseAverage();
    EXPECT_EQ(set.Total(kRefill), first);

    const CounterSet::ReadCost cost = set.TakeReadCost();
    EXPECT_EQ(cost.counters, 4u);
    EXPECT_EQ(set.TakeReadCost().counters, 0u) << "the tally starts again";
}

TEST_F(CounterSetTest, ACounterThatCannotBeOpenedEndsOnlyAWholeMachineCount)
{
    UseSimRules("4 0x04 1000\n");
    const CoreList cpus = {0};
    const PerfEventVec events = {kAccess, kUnmatched};
    for (bool tolerate : {false, true}) {
        CounterSet set;
        set.Prepare(events, cpus.size(), 1);
        CounterOpening opening;
        opening.cpus = &cpus;
        opening.threads = {-1};
        opening.tolerateFailures = tolerate;
        testing::internal::CaptureStderr();
        set.Open(events, opening);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(set.Failed(), !tolerate);
        EXPECT_EQ(said.find("Cannot open perf fd!") != std::string::npos, !tolerate) << said;
        if (tolerate) {
            // Set aside: read as nothing, counted as 0.
            set.ActFrom(PERF_EVENT_IOC_ENABLE, 0);
            set.Read();
            set.Compute(events, cpus, 1.0, false);
            EXPECT_EQ(set.Total(kUnmatched), 0u);
        }
    }
}

// A miss ratio whose two events take turns with the workload's phases: on
// their own each is scaled from a different slice, so their ratio is wrong;
// as one group both count in the same slice and give the true ratio. The
// true ratio of the rules below is (1+3)/(10+30) = 10 %.
TEST_F(CounterSetTest, AGroupKeepsARatioTrueUnderMultiplexing)
{
    const CoreList cpus = {0, 1};
    const PerfEventVec events = {kRefill, kAccess};
    const std::string trace = m_dir.Path() + "/trace.txt";
    struct Case {
        const char* name;
        bool grouped;
        double ratio;
    };
    // Ungrouped: refills seen in slice 0 only (1e8/s), accesses in slice 1
    // only (3e9/s).
    const Case cases[] = {{"ungrouped", false, 100.0 / 3000.0}, {"grouped", true, 0.1}};
    for (const Case& c : cases) {
        ScopedEnv traced("QUENDAR_PMU_SIM_TRACE", trace.c_str());
        UseSimRules("4 0x05 1e8,3e8 running=0.5 slice=0\n4 0x04 1e9,3e9 running=0.5 slice=1\n");
        CounterSet set;
        set.Prepare(events, cpus.size(), 1);
        CounterOpening opening;
        opening.cpus = &cpus;
        opening.threads = {-1};
        if (c.grouped) {
            EXPECT_EQ(set.OpenGroups({events}, opening), 0u) << c.name;
            EXPECT_EQ(set.Groups(), std::vector<PerfEventVec>({events})) << c.name;
        } else {
            set.Open(events, opening);
        }
        ASSERT_FALSE(set.Failed()) << c.name;
        set.ActFrom(PERF_EVENT_IOC_ENABLE, 0);
        usleep(50000);
        set.Read();
        set.Compute(events, cpus, 1.0, true);
        const double ratio = static_cast<double>(set.Total(kRefill)) / static_cast<double>(set.Total(kAccess));
        EXPECT_NEAR(ratio, c.ratio, 0.002) << c.name;
        // Every member of a group shares its running share.
        for (size_t ci = 0; ci < cpus.size(); ++ci) {
            const CounterTriple& refill = set.PeriodCpuTimes().at(kRefill)[ci];
            const CounterTriple& access = set.PeriodCpuTimes().at(kAccess)[ci];
            EXPECT_NEAR(static_cast<double>(refill.timeRunning) / static_cast<double>(refill.timeEnabled), 0.5, 0.001)
                << c.name << ": half the time";
            if (c.grouped) {
                EXPECT_EQ(refill.timeRunning, access.timeRunning) << c.name;
                EXPECT_EQ(refill.timeEnabled, access.timeEnabled) << c.name;
            }
        }
        // One read per group and CPU, or one per counter.
        EXPECT_EQ(set.TakeReadCost().counters, c.grouped ? 2u : 4u) << c.name;
        std::ifstream in(trace);
        std::string line;
        std::vector<std::string> reads;
        while (std::getline(in, line)) {
            if (line.rfind("read ", 0) == 0) {
                reads.push_back(line.substr(0, line.rfind(' ')));
            }
        }
        EXPECT_EQ(reads.size(), c.grouped ? 2u : 4u) << c.name;
        std::remove(trace.c_str());
    }
}

TEST_F(CounterSetTest, AGroupOpensWholeOrNotAtAll)
{
    // The member has no rule: the group's leader is closed again.
    const std::string trace = m_dir.Path() + "/open-trace.txt";
    ScopedEnv traced("QUENDAR_PMU_SIM_TRACE", trace.c_str());
    const CoreList cpus = {0};
    const PerfEventVec group = {kAccess, kUnmatched};
    for (bool tolerate : {false, true}) {
        UseSimRules("4 0x04 1000\n");
        CounterSet set;
        set.Prepare(group, cpus.size(), 1);
        CounterOpening opening;
        opening.cpus = &cpus;
        opening.threads = {-1};
        opening.tolerateFailures = tolerate;
        testing::internal::CaptureStderr();
        set.OpenGroups({group}, opening);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(set.Failed(), !tolerate);
        EXPECT_EQ(said.find("Cannot open perf fd!") != std::string::npos, !tolerate) << said;
        std::ifstream in(trace);
        std::string call;
        std::string rest;
        std::map<std::string, int> calls;
        while (in >> call && std::getline(in, rest)) {
            ++calls[call + (rest.rfind(" -1 ", 0) == 0 ? " failed" : "")];
        }
        EXPECT_EQ(calls["open"], 1) << "tolerate " << tolerate;
        EXPECT_EQ(calls["open failed"], 1) << "tolerate " << tolerate;
        EXPECT_EQ(calls["close"], 1) << "the leader is closed again; tolerate " << tolerate;
        std::remove(trace.c_str());
        set.Read();
        EXPECT_EQ(set.TakeReadCost().counters, 0u) << "nothing left to read";
    }
}

// The reports of a period are read in one pass over the CPUs: each CPU's
// counters of every set are read together, and each set's next Read() takes
// those readings instead of reading again.
TEST_F(CounterSetTest, SetsReadTogetherVisitEachCpuOnce)
{
    const CoreList cpus = {0, 1};
    const std::string trace = m_dir.Path() + "/together.txt";
    ScopedEnv traced("QUENDAR_PMU_SIM_TRACE", trace.c_str());
    UseSimRules("4 0x04 1e9\n4 0x05 1e8\n");
    CounterSet first;
    CounterSet second;
    CounterOpening opening;
    opening.cpus = &cpus;
    opening.threads = {-1};
    first.Prepare({kAccess}, cpus.size(), 1);
    first.Open({kAccess}, opening);
    second.Prepare({kRefill}, cpus.size(), 1);
    second.OpenGroups({{kRefill, kAccess}}, opening);
    ASSERT_FALSE(first.Failed());
    ASSERT_FALSE(second.Failed());
    first.ActFrom(PERF_EVENT_IOC_ENABLE, 0);
    second.ActFrom(PERF_EVENT_IOC_ENABLE, 0);

    // The CPUs of the reads recorded since the last look.
    size_t seen = 0;
    const auto boundCpusOfReads = [&] {
        std::ifstream in(trace);
        std::string call;
        int fd = 0;
        int bound = 0;
        int from = 0;
        std::vector<int> bounds;
        for (size_t record = 0; in >> call >> fd >> bound >> from; ++record) {
            if (record >= seen && call == "read") {
                bounds.push_back(bound);
            }
            seen = std::max(seen, record + 1);
        }
        return bounds;
    };
    boundCpusOfReads();
    CounterSet::ReadTogether({&first, &second});
    // A counter per CPU of the first set, a group per CPU of the second: CPU
    // 0's two reads, then CPU 1's.
    EXPECT_EQ(boundCpusOfReads(), std::vector<int>({0, 0, 1, 1}));
    EXPECT_EQ(first.TakeReadCost().counters, 2u);
    EXPECT_EQ(second.TakeReadCost().counters, 2u);

    first.Read();
    second.Read();
    EXPECT_TRUE(boundCpusOfReads().empty()) << "the readings of the pass are taken, not read again";
    first.Compute({kAccess}, cpus, 1.0, true);
    second.Compute({kRefill, kAccess}, cpus, 1.0, true);
    for (size_t ci = 0; ci < cpus.size(); ++ci) {
        EXPECT_GT(first.CpuCounts(kAccess)[ci], 0u) << "CPU " << cpus[ci];
        EXPECT_GT(second.CpuCounts(kRefill)[ci], 0u) << "CPU " << cpus[ci];
    }

    first.Read();
    EXPECT_EQ(boundCpusOfReads(), std::vector<int>({0, 1})) << "a later period reads again";
}

// An event two groups hold is counted by each in its own slices of time: a
// group's figures take its copy (GroupTotal), while the event's own total
// pools both copies. Refills lead a group in slice 0, where accesses run at
// 1e9/s; the other group runs in slice 1, where they run at 3e9/s.
TEST_F(CounterSetTest, AGroupKeepsItsOwnCountOfASharedEvent)
{
    const CoreList cpus = {0, 1};
    const PerfEventVec events = {kRefill, kUnmatched, kAccess};
    UseSimRules("4 0x05 1e8,3e8 running=0.5 slice=0\n4 0x06 2e8,2e8 running=0.5 slice=1\n4 0x04 1e9,3e9\n");
    CounterSet set;
    set.Prepare(events, cpus.size(), 1);
    CounterOpening opening;
    opening.cpus = &cpus;
    opening.threads = {-1};
    set.OpenGroups({{kRefill, kAccess}, {kUnmatched, kAccess}}, opening);
    ASSERT_FALSE(set.Failed());
    set.ActFrom(PERF_EVENT_IOC_ENABLE, 0);
    usleep(50000);
    set.Read();
    set.Compute(events, cpus, 1.0, true);

    EXPECT_TRUE(set.SharedByGroups(kAccess));
    EXPECT_FALSE(set.SharedByGroups(kRefill));
    const double cpuCount = static_cast<double>(cpus.size());
    EXPECT_NEAR(static_cast<double>(set.GroupTotal(0, kAccess)), cpuCount * 1e9, cpuCount * 1e7);
    EXPECT_NEAR(static_cast<double>(set.GroupTotal(1, kAccess)), cpuCount * 3e9, cpuCount * 3e7);
    EXPECT_NEAR(static_cast<double>(set.Total(kAccess)), cpuCount * 2e9, cpuCount * 2e7) << "both copies pooled";
    // The miss ratio of the refills' group is the true one of slice 0.
    EXPECT_NEAR(static_cast<double>(set.Total(kRefill)) / static_cast<double>(set.GroupTotal(0, kAccess)), 0.1, 0.002);
    EXPECT_EQ(set.GroupTotal(0, kRefill), set.Total(kRefill)) << "held by one group only";
    EXPECT_EQ(set.GroupTotal(1, kRefill), set.Total(kRefill)) << "a group without the event";

    set.UseAverage();
    EXPECT_EQ(set.GroupTotal(0, kAccess), set.Total(kAccess)) << "the average is the event's, over its copies";
}

}  // namespace
