/*
 * Checks the Ostrum collector base through TestCollector, a subclass that registers whatever
 * events a test gives it. The tests cover multiplexing compensation and per-second rates, the
 * running average, per-CPU sums over core ranges, and how CPUs and threads are chosen. They also
 * cover topology readings shared between collectors, uncore device discovery, title layout, and
 * what happens when opening or reading counters fails. Most tests pick a fixture machine, build a
 * collector and feed periods through the fixture. Others set simulation rules and drive OpenPerf,
 * StartPerf and ComputeRes directly, using a forked child process when the measured target must
 * disappear.
 */
#include "Ostrum.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CollectorFixture.h"
#include "Logger.h"
#include "common.h"
#include "NamedThreads.h"

namespace {

// A collector with the events a test gives it.
class TestCollector : public Ostrum {
public:
    // Each event is registered under the group "test" as "event0", "event1" and so on. The
    // descriptor budget is counted only after that, as events × CPUs × threads. For example, 2
    // events on CPUs 0-3 with the single system-wide pid -1 give 8.
    TestCollector(int pid, std::string cpu, ParamMap params, PerfEventVec events, bool bandwidth = false)
        : Ostrum(pid, std::move(cpu), std::move(params))
    {
        for (size_t i = 0; i < events.size(); ++i) {
            InsertEventsMap("test", "event" + std::to_string(i), events[i]);
        }
        // The bandwidth flag is set after the base constructor; the scaling cases show it turns
        // counts into per-second rates.
        m_bwFlag = bandwidth;
        m_fdMaxCount = static_cast<int>(m_perfEvents.size() * m_cpuIntVec.size() * m_pidSet.size());
    }
};

const PerfEvent kL1{4, 0x04};
const PerfEvent kL2{4, 0x16};

class OstrumCore : public CollectorFixture {};

struct ScaleCase {
    const char* name;
    uint64_t value;      // raw count of the period
    uint64_t running;    // its time running, ns
    int interval;        // the nominal period, s
    double lastSeconds;  // 0 for a whole period; else how long the last one lasted before the process ended
    bool bandwidth;
    uint64_t expected;
};

class OstrumScaling : public CollectorFixture, public ::testing::WithParamInterface<ScaleCase> {};

// A whole period is compensated for multiplexing against the interval; the
// last period of an ended process against the time it really lasted.
// Per-second rates as ever.
TEST_P(OstrumScaling, CompensatesMultiplexingAgainstThePeriodsLength)
{
    const ScaleCase& c = GetParam();
    UseMachine("q60b-1s");
    TestCollector collector(-1, "0", {}, {kL1}, c.bandwidth);
    PrepareCounts(collector);
    // The slot holds the counter triple of value, enabled time and running time in ns. Enabled
    // time is fixed at 5 s, so only the running time varies between cases.
    collector.m_countersCurrent[kL1][0] = CounterTriple{c.value, 5000000000ull, c.running};
    // A positive lastSeconds takes the path for an ended process, which must also mark the target
    // gone.
    if (c.lastSeconds > 0) {
        collector.ComputeFinalRes(c.lastSeconds);
        EXPECT_TRUE(collector.TargetGone());
    } else {
        collector.ComputeCounter(c.interval);
    }
    EXPECT_EQ(collector._GetEventsCount(kL1), c.expected);
    EXPECT_EQ(collector.m_perfCoreCountResMap[kL1][0], c.expected);
}

// Worked cases: half_multiplexed is 1000 × 5 / 2.5 = 2000, or 2000 / 5 s = 400 as a rate.
// last_multiplexed_half_second is 1000 × 0.5 / 0.25 = 2000, or 4000 per second.
// last_whole_running_time is 3000 × 0.3 / 1 = 900. A running time of 0 yields 0 in both paths.
INSTANTIATE_TEST_SUITE_P(Periods, OstrumScaling,
                         ::testing::Values(
                             // half of a 5 s period multiplexed: 5 x (1e9 / 2.5e9) x 1000
                             ScaleCase{"half_multiplexed", 1000, 2500000000ull, 5, 0, false, 2000},
                             ScaleCase{"half_multiplexed_per_second", 1000, 2500000000ull, 5, 0, true, 400},
                             ScaleCase{"never_ran", 1000, 0, 5, 0, false, 0},
                             ScaleCase{"full_period", 700, 5000000000ull, 5, 0, false, 700},
                             // the last period lasted 0.5 s, a quarter of a second of it running
                             ScaleCase{"last_multiplexed_half_second", 1000, 250000000, 5, 0.5, false, 2000},
                             ScaleCase{"last_whole_running_time", 3000, 1000000000, 5, 0.3, false, 900},
                             ScaleCase{"last_rate_per_second", 1000, 250000000, 5, 0.5, true, 4000},
                             ScaleCase{"last_never_ran", 1000, 0, 5, 0.5, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OstrumCore, RunningAverageWeighsRecentPeriodsMore)
{
    UseMachine("q60b-1s");
    TestCollector collector(-1, "0", {}, {kL1, kL2});
    PrepareCounts(collector);
    // L1 gets 100, 200 and 300 per period and L2 twice that. The expected 225 and 450 match
    // averaging each new period with the previous average: 100, then 150, then 225.
    for (double total : {100.0, 200.0, 300.0}) {
        FeedPeriod(collector, [total](PerfEvent e, int) { return e == kL1 ? total : 2 * total; }, 1);
    }
    EXPECT_EQ(collector.m_perfCountResAverageMap[kL1], 225u);
    EXPECT_EQ(collector.m_perfCountResAverageMap[kL2], 450u);
    // The period count itself is the latest period only, not the average.
    EXPECT_EQ(collector._GetEventsCount(kL1), 300u) << "the period total is the last period's";
}

TEST_F(OstrumCore, PerCpuCountsFollowTheCoreList)
{
    UseMachine("q60b-1s");
    // The list keeps its given order and drops the second 1, because 1 was already taken from 0-3.
    TestCollector collector(-1, "8,0-3,1", {}, {kL1});
    // CPU 1 is listed twice and opened once.
    ASSERT_EQ(collector.m_cpuIntVec, CoreList({8, 0, 1, 2, 3}));
    PrepareCounts(collector);
    // At 10 × (cpu + 1) per second over 2 s, CPU c counts 20 × (c + 1), so CPU 8 gives 180.
    FeedPeriod(collector, [](PerfEvent, int cpu) { return 10.0 * (cpu + 1); }, 2);

    struct RangeCase {
        int start, end;
        uint64_t expected;
    };
    // Counts over 2 s: CPU c gives 20 x (c + 1); CPU 1 is listed twice and
    // counts once.
    for (const RangeCase& r : std::vector<RangeCase>{{0, 3, 20 + 40 + 60 + 80},
                                                     {4, 7, 0},
                                                     {8, 8, 180},
                                                     {0, 47, 20 + 40 + 60 + 80 + 180},
                                                     {3, 2, 0}}) {
        // Ranges are inclusive CPU numbers. 4-7 holds no listed CPU and 3-2 is reversed, so both
        // give 0.
        EXPECT_EQ(collector._GetCoresAndEventsCount(kL1, r.start, r.end), r.expected) << r.start << "-" << r.end;
    }
    EXPECT_EQ(collector._GetEventsCount(kL1), 20u + 40 + 60 + 80 + 180u) << "the total agrees with the CPUs";
    EXPECT_EQ(collector._GetCoresAndEventsCount(kL2, 0, 47), 0u) << "an event never computed";
    // The vector overload sums its events; kL2 was never fed, so the sum equals kL1 alone.
    EXPECT_EQ(collector._GetEventsCount(PerfEventVec{kL1, kL2}), collector._GetEventsCount(kL1));
}

TEST_F(OstrumCore, SystemWideDefaultsToEveryUsableCpu)
{
    UseMachine("q60-2s");
    TestCollector all(-1, "-1", {}, {kL1});
    // q60-2s has 96 CPUs with 93 and 95 offline, so -1 becomes the 94 usable ones. One event on 94
    // CPUs for the single pid -1 gives 94 descriptors.
    EXPECT_EQ(all.m_cpuStr, "0-92,94");
    EXPECT_EQ(all.m_cpuIntVec.size(), 94u);
    EXPECT_EQ(all.m_pidSet, ThreadSet({-1}));
    EXPECT_EQ(all.m_fdMaxCount, 94);

    TestCollector some(-1, "0-3", {}, {kL1, kL2});
    EXPECT_EQ(some.m_cpuIntVec, CoreList({0, 1, 2, 3}));
    // 2 events × 4 CPUs × 1 pid.
    EXPECT_EQ(some.m_fdMaxCount, 8);
}

TEST_F(OstrumCore, TopologyOfTheDescribedMachine)
{
    UseMachine("q60-2s");
    TestCollector c(-1, "0", {}, {});
    // q60-2s is 2 processors of 2 dies each, with 24 cores per die: 96 cores in 4 dies.
    EXPECT_EQ(c.m_processorCount, 2);
    EXPECT_EQ(c.m_cores, 96);
    EXPECT_EQ(c.m_dieCount, 4);
    EXPECT_EQ(c.m_corePerDie, 24);
    EXPECT_EQ(c.m_diePerProcessor, 2);
    EXPECT_EQ(c.m_clusterPerDie, 6);
    EXPECT_EQ(c.m_sccls, std::vector<int>({1, 3, 5, 7}));
    // 24 cores per SCCL: clusters 0 to 6 are probed, 6 exist.
    EXPECT_EQ(c.m_clusterPerSccl, 6);
    EXPECT_EQ(c.m_processorWidthLong, 30);

    UseMachine("q60b-1s");
    TestCollector plain(-1, "0", {}, {});
    // q60b-1s has no SCCL devices, so no clusters are counted per SCCL.
    EXPECT_TRUE(plain.m_sccls.empty());
    EXPECT_EQ(plain.m_clusterPerSccl, 0);
    // A collector keeps the machine it was made on.
    EXPECT_EQ(c.m_dieCount, 4);
    EXPECT_EQ(c.m_sccls, std::vector<int>({1, 3, 5, 7}));
}

TEST_F(OstrumCore, CollectorsOfOneMachineShareOneReadingAndEachSaysIt)
{
    UseMachine("q60-2s");
    const std::string saved = g_loglevel;
    // The log level is raised so the constructors print what they found, and restored right after
    // the capture.
    g_loglevel = "info";
    testing::internal::CaptureStdout();
    TestCollector first(-1, "0", {}, {});
    TestCollector second(-1, "0-1", {}, {});
    const std::string out = testing::internal::GetCapturedStdout();
    g_loglevel = saved;
    // Both collectors return the same topology object, and m_dieCount refers into it rather than
    // holding a copy.
    EXPECT_EQ(&first.Topology(), &second.Topology()) << "the machine is read once";
    EXPECT_EQ(&first.m_dieCount, &first.Topology().dieCount);
    // Each collector still says what it found, as its log always showed.
    for (const std::string line : {"uncore sccls: 1 3 5 7 ", "get uncore cluster per sccl num: 6"}) {
        size_t seen = 0;
        // Searching again from at + 1 counts every occurrence of the line, one per collector.
        for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) {
            ++seen;
        }
        EXPECT_EQ(seen, 2u) << line << "\n" << out;
    }

    UseMachine("q60-1s2d");
    TestCollector other(-1, "0", {}, {});
    EXPECT_NE(&other.Topology(), &first.Topology()) << "another machine, another reading";
    EXPECT_EQ(other.m_processorCount, 1);
}

TEST_F(OstrumCore, UncoreEventsOfEveryMatchingDevice)
{
    UseMachine("q60-2s");
    TestCollector c(-1, "0", {}, {});
    // The glob matches the four DDR controllers of SCCL 3. Each gives the flux_rd event code and
    // records the CPU mask its counters must be opened on.
    const PerfEventVec events = c.GetUncoreEvents("/sys/bus/event_source/devices/vexa_sccl3_ddrc*", "flux_rd");
    ASSERT_EQ(events.size(), 4u);
    std::set<int32_t> types;
    for (const PerfEvent& e : events) {
        types.insert(e.first);
        EXPECT_EQ(e.second, 0x01);
        // SCCL 3 is die 1 of the fixture: its devices are opened on CPU 24.
        EXPECT_EQ(c.m_uncoreCpuMask[e], "24");
    }
    EXPECT_EQ(types.size(), 4u) << "each device has its own dynamic type";
    // An event name no device has gives an empty list, not a zero event.
    EXPECT_TRUE(c.GetUncoreEvents("/sys/bus/event_source/devices/vexa_sccl3_ddrc*", "no_such_event").empty());

    UseMachine("q60b-1s");
    TestCollector none(-1, "0", {}, {});
    EXPECT_TRUE(none.GetUncoreEvents("/sys/bus/event_source/devices/vexa_sccl*_ddrc*", "flux_rd").empty());
}

struct SingleEventCase {
    const char* name;
    const char* type;
    const char* cpumask;
    const char* event;
    PerfEvent expected;
};

class UncoreSingleEvent : public CollectorFixture, public ::testing::WithParamInterface<SingleEventCase> {};

// A fake sysfs is built under the temporary directory, with CPU 5 offline and CPU 4 online, so the
// cpumask file decides whether the event is usable.
TEST_P(UncoreSingleEvent, ReadsTypeAndCode)
{
    const SingleEventCase& c = GetParam();
    const std::string dev = "root/sys/bus/event_source/devices/vexa_sccl1_ddrc0";
    m_dir.Write(dev + "/type", c.type);
    m_dir.Write(dev + "/cpumask", c.cpumask);
    const std::string eventFile = m_dir.Write(dev + "/events/flux_rd", c.event);
    m_dir.Write("root/sys/devices/system/cpu/cpu5/online", "0\n");
    m_dir.Write("root/sys/devices/system/cpu/cpu4/online", "1\n");
    ScopedEnv root("QUENDAR_SYSROOT", m_dir.Sub("root"));
    TestCollector collector(-1, "0", {}, {});
    EXPECT_EQ(collector.__GetUncoreSingelEvent(m_dir.Sub(dev), eventFile), c.expected);
}

// Both "config=0x12" and a bare "0x12" parse, and a trailing newline is accepted. A mask naming
// offline CPU 5, an empty type or an empty event all give {0, 0}.
INSTANTIATE_TEST_SUITE_P(Files, UncoreSingleEvent,
                         ::testing::Values(SingleEventCase{"config_form", "37\n", "0\n", "config=0x12\n", {37, 0x12}},
                                           SingleEventCase{"bare_code", "37", "4", "0x12", {37, 0x12}},
                                           SingleEventCase{"offline_cpu", "37", "5", "config=0x12", {0, 0}},
                                           SingleEventCase{"empty_type", "", "0", "config=0x12", {0, 0}},
                                           SingleEventCase{"empty_event", "37", "0", "", {0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OstrumCore, TitleOfOneProcessorWithTwoDies)
{
    UseMachine("q60b-1s");
    TestCollector c(-1, "0-47", {}, {});
    // The CPU string is overwritten after construction, and the title shows 0-63 rather than the
    // constructor's 0-47.
    c.m_cpuStr = "0-63";
    const std::string text = " Cache and DDR Bandwidth (pid: -1 cpu: 0-63)";
    // Long layout: 27 + 44 + 27 = 98 columns of title. After an 18-column label, each die cell is
    // 15 wide plus '|', so CPU0 is centred over two dies (14 + 4 + 14) and TOTAL over 15.
    const std::string expectedLong = std::string(27, '#') + text + std::string(27, '#') + "\n" +
                                     std::string(18, ' ') + std::string(14, ' ') + "CPU0" + std::string(14, ' ') +
                                     std::string(5, ' ') + "TOTAL" + std::string(5, ' ') + "\n" +
                                     std::string(18, ' ') + "     Die0      |     Die1      |\n";
    EXPECT_EQ(c.GetPrintTitle("Cache and DDR Bandwidth", true, "TOTAL", ""), expectedLong);

    // Short layout: a 25-column label, die cells 11 wide plus '|' (CPU0 as 10 + 4 + 10), and the
    // title padded as 30 + 44 + 31.
    const std::string expectedShort = std::string(30, '#') + text + std::string(31, '#') + "\n" +
                                      std::string(25, ' ') + std::string(10, ' ') + "CPU0" + std::string(10, ' ') +
                                      "    RD     " + "\n" + std::string(25, ' ') + "   Die0    |   Die1    |\n";
    EXPECT_EQ(c.GetPrintTitle("Cache and DDR Bandwidth", false, "RD", ""), expectedShort);
}

TEST_F(OstrumCore, ThreadsOfAProcessDecideTheCountingMode)
{
    UseMachine("q60b-1s");
    NamedThreads few(3, "oc-few");
    const ParamMap fewKeyword{{"threadKeywords", "^oc-few$"}};
    // Only the keyword's 3 threads are counted, on the 2 listed CPUs: 1 × 2 × 3 = 6 descriptors.
    TestCollector perCpu(getpid(), "0-1", fewKeyword, {kL1});
    EXPECT_EQ(perCpu.m_pidSet, ThreadSet(few.Tids().begin(), few.Tids().end()));
    EXPECT_EQ(perCpu.m_cpuIntVec, CoreList({0, 1}));
    EXPECT_FALSE(perCpu.m_cpuNoneFlag);
    EXPECT_EQ(perCpu.m_fdMaxCount, 6);

    // When no thread matches, the thread set is empty and nothing will be opened.
    TestCollector noMatch(getpid(), "-1", {{"threadKeywords", "^no-thread-has-this-name$"}}, {kL1});
    EXPECT_TRUE(noMatch.m_pidSet.empty());
    EXPECT_EQ(noMatch.m_fdMaxCount, 0);

    const int tid = few.Tids().front();
    TestCollector oneThread(tid, "-1", {}, {kL1});
    EXPECT_EQ(oneThread.m_pidSet, ThreadSet({tid}));
    EXPECT_EQ(oneThread.m_cpuIntVec.size(), 48u) << "a single thread is counted on every usable CPU";
}

// 128 matching threads still use the listed CPUs; one more thread switches to counting on any CPU
// (-1). That makes 1 event × 1 CPU × 129 threads = 129 descriptors.
TEST_F(OstrumCore, MoreThan128ThreadsAreCountedOnAnyCpu)
{
    UseMachine("q60b-1s");
    NamedThreads many(128, "oc-many");
    const ParamMap keyword{{"threadKeywords", "^oc-many$"}};
    TestCollector exactly(getpid(), "0-3", keyword, {kL1});
    EXPECT_EQ(exactly.m_pidSet.size(), 128u);
    EXPECT_EQ(exactly.m_cpuIntVec, CoreList({0, 1, 2, 3}));
    EXPECT_FALSE(exactly.m_cpuNoneFlag);

    many.Add(1, "oc-many");
    TestCollector above(getpid(), "0-3", keyword, {kL1});
    EXPECT_EQ(above.m_pidSet.size(), 129u);
    EXPECT_EQ(above.m_cpuIntVec, CoreList({-1}));
    EXPECT_TRUE(above.m_cpuNoneFlag);
    EXPECT_EQ(above.m_fdMaxCount, 129);
}

// The running value of the average counts the cut-short period as one.
TEST_F(OstrumCore, LastPeriodCountsOnceInTheRunningAverage)
{
    UseMachine("q60b-1s");
    TestCollector collector(-1, "0", {}, {kL1});
    PrepareCounts(collector);
    FeedPeriod(collector, [](PerfEvent, int) { return 100.0; }, 1);
    FeedPeriod(collector, [](PerfEvent, int) { return 200.0; }, 1);
    // 150 more events in half a second of running: 300 over the half second.
    CounterTriple& slot = collector.m_countersCurrent[kL1][0];
    slot = CounterTriple{slot.value + 150, slot.timeEnabled + 500000000ull, slot.timeRunning + 500000000ull};
    collector.ComputeFinalRes(1.0);
    EXPECT_EQ(collector._GetEventsCount(kL1), 300u);
    EXPECT_EQ(collector.m_perfCountResAverageMap[kL1], 225u);
}

TEST_F(OstrumCore, UncoreCountersOpenOnTheirPmuCpu)
{
    UseMachine("q60b-1s");
    // Only CPU 24 accepts the uncore event: any other cpu argument would
    // fail the system-wide open and end the test program.
    UseSimRules("40 0x01 1000 cpu=24\n4 * 1000\n");
    TestCollector c(-1, "0-3", {}, {PerfEvent{40, 0x01}, kL1});
    // The mask is set by hand because this event does not come from a device found in sysfs.
    c.m_uncoreCpuMask[PerfEvent{40, 0x01}] = "24";
    PrepareCounts(c);
    c.OpenPerf({});
    ASSERT_EQ(c.m_fds.size(), 2u);
    // The uncore event is opened once for each of the 4 listed CPUs.
    EXPECT_EQ(c.m_fds[0].size(), 4u) << "once per listed CPU, each time on CPU 24";
    for (int fd : c.m_fds[0]) {
        EXPECT_GE(fd, 0);
    }
}

// The first counter of the whole machine that cannot be opened ends the
// counting: said once, nothing more opened, the failure handed back (the
// program, not the collector, ends with its status).
TEST_F(OstrumCore, FailedOpenOfASystemWideCounterIsFatal)
{
    UseMachine("q60b-1s");
    // Only the L1 event code is known to the simulation, so kL2 fails to open; the message shows
    // its config 0x16 as 22.
    UseSimRules("4 0x04 1000\n");
    TestCollector c(-1, "0-1", {}, {kL1, kL2});
    PrepareCounts(c);
    EXPECT_FALSE(c.Failed());
    ::testing::internal::CaptureStderr();
    c.OpenPerf({});
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(c.Failed());
    EXPECT_EQ(said,
              "Cannot open perf fd!\n__NR_perf_event_open: No such file or directory\n"
              "attr.type: 4 attr.config: 22 pid: -1 cpu: 0 fd_group: -1 flag:0\n");
    // CPU 0's L1D counter (0x04) opened before its L2D one failed; CPU 1's
    // L1D counter would open too, but nothing is opened after the failure.
    ASSERT_EQ(c.m_fds.size(), 2u);
    ASSERT_EQ(c.m_fds[0].size(), 2u);
    EXPECT_GE(c.m_fds[0][0], 0);
    EXPECT_LT(c.m_fds[0][1], 0);
    for (int fd : c.m_fds[1]) {
        EXPECT_LT(fd, 0);
    }
}

// For a single process, an unopened counter stays negative, yet reading still succeeds and the
// event counts 0.
TEST_F(OstrumCore, FailedOpenForAProcessIsTolerated)
{
    UseMachine("q60b-1s");
    UseSimRules("4 0x04 1000\n");
    TestCollector c(getpid(), "0-1", {}, {kL2});
    PrepareCounts(c);
    c.OpenPerf({});
    c.StartPerf();
    ASSERT_EQ(c.m_fds.size(), 1u);
    for (int fd : c.m_fds[0]) {
        EXPECT_LT(fd, 0);
    }
    EXPECT_TRUE(c.ComputeRes(1));
    EXPECT_EQ(c._GetEventsCount(kL2), 0u);
}

TEST_F(OstrumCore, RunningOutOfDescriptorsIsSaidClearly)
{
    UseMachine("q60b-1s");
    UseSimRules("* * 1000\n");
    NamedThreads threads(4, "oc-fd");
    TestCollector c(getpid(), "-1", {{"threadKeywords", "^oc-fd$"}}, {kL1, kL2});
    PrepareCounts(c);
    // In a child: the limit must not stay lowered for the other tests.
    auto openUnderLowLimit = [&c]() {
        rlimit low{};
        low.rlim_cur = low.rlim_max = 64;
        setrlimit(RLIMIT_NOFILE, &low);
        c.OpenPerf(PrivilegeMap());
        std::cerr << (c.Failed() ? "failed" : "went on") << std::endl;
        // _exit: the forked child of a threaded test must not run the
        // process's destructors (the test framework's among them).
        ::_exit(c.Failed() ? 7 : 0);
    };
    EXPECT_EXIT(openUnderLowLimit(), ::testing::ExitedWithCode(7),
                "too many open files.*384 descriptors.*limit is 64[^\n]*\nfailed\n$");
}

TEST_F(OstrumCore, ThreadsStartedDuringTheRunAreFollowed)
{
    UseMachine("q60b-1s");
    // One event per running nanosecond: counts grow between two reads.
    UseSimRules("* * 1e9\n");
    NamedThreads threads(2, "oc-late");
    TestCollector c(getpid(), "0-1", {{"threadKeywords", "^oc-late$"}}, {kL1});
    PrepareCounts(c);
    c.OpenPerf({{"exclude_kernel", 1}});
    c.StartPerf();
    ASSERT_TRUE(c.ComputeRes(1));
    ASSERT_EQ(c.m_fds.size(), 1u);

    // The next ComputeRes finds the new thread, adds it to m_pidAddSet and opens the event again
    // for it alone.
    threads.Add(1, "oc-late");
    ASSERT_TRUE(c.ComputeRes(1));
    EXPECT_EQ(c.m_pidSet.size(), 3u);
    EXPECT_EQ(c.m_pidAddSet, ThreadSet({threads.Tids().back()}));
    ASSERT_EQ(c.m_fds.size(), 2u) << "one more opening of the event";
    EXPECT_EQ(c.m_fds[1].size(), 2u) << "one counter per CPU for the new thread";
    // Every (CPU, thread) has its own slot, and the new ones count on CPU 0 and 1.
    std::set<int> slots;
    for (const auto& list : c.Counters().Slots()) {
        slots.insert(list.begin(), list.end());
    }
    // 3 threads × 2 CPUs give 6 distinct slots; Slots()[1] belongs to the second opening, so its
    // two slots are on CPUs 0 and 1.
    EXPECT_EQ(slots.size(), 6u);
    EXPECT_EQ(c.Counters().SlotCpus(kL1)[c.Counters().Slots()[1][0]], 0);
    EXPECT_EQ(c.Counters().SlotCpus(kL1)[c.Counters().Slots()[1][1]], 1);
    EXPECT_EQ(c.m_countersCurrent[kL1].size(), 6u);

    ASSERT_TRUE(c.ComputeRes(1));
    EXPECT_GT(c.m_perfCoreCountResMap[kL1][0], 0u);
    EXPECT_GT(c.m_perfCoreCountResMap[kL1][1], 0u);
}

// A child process to measure, ended on demand.
class Child {
public:
    // The child waits in pause() until killed; if fork fails, m_pid stays negative and End does
    // nothing.
    Child()
    {
        m_pid = fork();
        if (m_pid == 0) {
            pause();
            _exit(0);
        }
    }
    ~Child() { End(); }
    void End()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            // Negating the pid makes End run at most once, while Pid still returns the old number
            // for messages.
            m_pid = -m_pid;
        }
    }
    int Pid() const { return m_pid < 0 ? -m_pid : m_pid; }

private:
    int m_pid = -1;
};

TEST_F(OstrumCore, ProcessGoneBeforeTheFirstReadIsFatal)
{
    UseMachine("q60b-1s");
    UseSimRules("* * 1000\n");
    Child child;
    TestCollector c(child.Pid(), "0", {}, {kL1});
    PrepareCounts(c);
    c.OpenPerf({});
    // The child is killed after opening but before any read, so the first read must fail.
    child.End();
    // The message is shown on standard output.
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(c.ReadPerfRes());
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(c.Failed());
    EXPECT_NE(said.find("pid " + std::to_string(child.Pid()) + " is not found, please check it"), std::string::npos)
        << said;
    // Once Failed() is set, ComputeRes returns false without reading.
    EXPECT_FALSE(c.ComputeRes(1)) << "nothing is read once the counting has ended";
}

TEST_F(OstrumCore, ProcessGoneLaterKeepsTheLastCounts)
{
    UseMachine("q60b-1s");
    Child child;
    TestCollector c(child.Pid(), "0", {}, {kL1});
    PrepareCounts(c);
    // 50 per second over 2 s gives the 100 kept as the last count after the child ends.
    FeedPeriod(c, [](PerfEvent, int) { return 50.0; }, 2);
    ASSERT_TRUE(c.ReadPerfRes());
    child.End();
    // ComputeRes returns false for the ended process but marks the target gone and keeps the last
    // period's count.
    EXPECT_FALSE(c.ComputeRes(2));
    EXPECT_TRUE(c.TargetGone());
    EXPECT_EQ(c._GetEventsCount(kL1), 100u);
}

}  // namespace
