// The parsers of the run page on captured outputs of the carried tools (see
// fixtures/capture.sh), including a CPU going offline, a device and an
// interface appearing during the run, and empty or foreign text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "IostatParse.h"
#include "MpstatParse.h"
#include "NumastatParse.h"
#include "PerfStatParse.h"
#include "PidstatParse.h"
#include "ReportText.h"
#include "SarNetParse.h"
#include "SysstatTables.h"
#include "VmstatParse.h"

namespace {

// Reads a captured tool output whole from the directory named by the WELBRIN_REPORT_FIXTURES
// macro. A missing file fails the test through EXPECT_TRUE but still returns, with empty text, so
// the calling test goes on and fails on its own expectations instead of stopping here.
std::string Fixture(const std::string& name)
{
    std::ifstream in(std::string(WELBRIN_REPORT_FIXTURES) + "/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The output of the last command block of a result-file fixture.
std::string LastOutput(const std::string& name)
{
    ReportText::Block block;
    // LastBlock returns false when the content has no block header, as ResultFileBlocks shows. The
    // block then stays default-constructed, so the output passed on is empty.
    EXPECT_TRUE(ReportText::LastBlock(Fixture(name), block)) << name;
    return block.output;
}

// Finite values as numbers, gaps as -1, for whole-series comparisons.
std::vector<double> Shape(const std::vector<double>& values)
{
    std::vector<double> out;
    for (const double v : values) {
        // Rounding to two decimals lets whole vectors be compared exactly despite floating-point
        // noise: 98.3249 becomes round(9832.49) / 100 = 98.32. The tests expect -1 wherever an
        // entity had no row, so those gaps are stored as non-finite values.
        out.push_back(std::isfinite(v) ? std::round(v * 100) / 100 : -1);
    }
    return out;
}

// In the fixture, CPU 1 reports only in the first of three intervals. Its series keeps all three
// slots with gaps after the first, so every name's series lines up with Labels().
TEST(ReportParseTest, MpstatKeepsEachCpuAndLeavesGapsWhereACpuWentOffline)
{
    const MpstatData data = ParseMpstat(Fixture("mpstat-cpu-offline.txt"));
    EXPECT_EQ(data.busy.Labels(), (std::vector<std::string>{"12:37:56", "12:37:57", "12:37:58"}));
    EXPECT_EQ(data.busy.Names(), (std::vector<std::string>{"all", "0", "1"}));
    // Busy is 100 minus %idle; TablesOfEntitiesThatComeAndGo shows this with idle 90 giving busy
    // 10. A gap therefore means the CPU had no row at all, not that it was idle.
    EXPECT_EQ(Shape(data.busy.Values("1")), (std::vector<double>{100, -1, -1}));
    EXPECT_EQ(Shape(data.busy.Values("0")), (std::vector<double>{100, 100, 98.32}));
    // The interrupt table that follows each report is no CPU utilisation.
    EXPECT_FALSE(data.busy.Has("intr/s"));
    // The split series are looked up by plain category names such as "system", "user" and "nice",
    // not by mpstat's %-prefixed column headers.
    EXPECT_EQ(Shape(data.split.Values("system")), (std::vector<double>{34.59, 50.41, 51.26}));
}

TEST(ReportParseTest, MpstatInsideWelbrinsSamplingLoop)
{
    // Load average, pressure and banner lines stand between the reports.
    const MpstatData data = ParseMpstat(LastOutput("run-system_cpu_load.txt"));
    // Only two intervals are found even though other lines stand between the reports, so those
    // lines add no samples.
    EXPECT_EQ(data.busy.Labels(), (std::vector<std::string>{"12:34:50", "12:34:52"}));
    EXPECT_EQ(Shape(data.split.Values("user")), (std::vector<double>{65.00, 57.71}));
    EXPECT_EQ(Shape(data.split.Values("nice")), (std::vector<double>{27.50, 23.88}));
}

TEST(ReportParseTest, MpstatTextVariants)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<double> cpu1;  // busy of CPU 1 per sample, -1 for a gap
    };
    // The expected values trace as follows. An all-zero row (idle 0) is treated as offline, giving
    // a gap instead of 100 busy. The AM suffix adds a word, yet CPU 1 is still found and busy is
    // 100 - 75 = 25. A row cut short, empty text and a shell error each give no value at all.
    const std::vector<Case> cases = {
        {"older mpstat: an offline CPU as a row of zeros",
         "10:00:00     CPU    %usr   %nice    %sys %iowait    %irq   %soft  %steal  %guest  %gnice   %idle\n"
         "10:00:01     all   10.00    0.00    5.00    0.00    0.00    0.00    0.00    0.00    0.00   85.00\n"
         "10:00:01       1    0.00    0.00    0.00    0.00    0.00    0.00    0.00    0.00    0.00    0.00\n",
         {-1}},
        {"12-hour clock",
         "10:00:00 AM  CPU    %usr   %nice    %sys %iowait    %irq   %soft  %steal  %guest  %gnice   %idle\n"
         "10:00:01 AM    1   20.00    0.00    5.00    0.00    0.00    0.00    0.00    0.00    0.00   75.00\n",
         {25}},
        {"a truncated row is left out",
         "10:00:00     CPU    %usr   %nice    %sys %iowait    %irq   %soft  %steal  %guest  %gnice   %idle\n"
         "10:00:01       1   20.00    0.00\n",
         {}},
        {"empty output", "", {}},
        {"an error instead of a report", "bash: mpstat: command not found\n", {}},
    };
    for (const Case& c : cases) {
        const MpstatData data = ParseMpstat(c.text);
        // For an unknown name, Values returns an empty vector, which is what the last three cases
        // expect.
        EXPECT_EQ(Shape(data.busy.Values("1")), c.cpu1) << c.what;
    }
}

TEST(ReportParseTest, IostatDeviceAppearingDuringTheRun)
{
    const IostatData data = ParseIostat(Fixture("iostat-device-appears.txt"));
    EXPECT_EQ(data.util.Labels(), (std::vector<std::string>{"12:38:00", "12:38:01", "12:38:02"}));
    // loop7 first reports in the second interval, so its first slot is a gap while vda has values
    // in all three.
    EXPECT_EQ(Shape(data.readKBs.Values("loop7")), (std::vector<double>{-1, 400, 1000}));
    EXPECT_EQ(Shape(data.writeKBs.Values("loop7")), (std::vector<double>{-1, 200, 500}));
    EXPECT_EQ(Shape(data.readKBs.Values("vda")), (std::vector<double>{8, 28, 7196}));
    EXPECT_EQ(Shape(data.readAwait.Values("vda")), (std::vector<double>{0.5, 0.14, 0.88}));
    // Empty input yields a table with no names rather than a failure.
    EXPECT_TRUE(ParseIostat("").util.Names().empty());
}

TEST(ReportParseTest, IostatOlderColumnNames)
{
    // sysstat before 12: "Device:", one await column, avgqu-sz.
    const IostatData data = ParseIostat(
        "Device:         rrqm/s   wrqm/s     r/s     w/s    rkB/s    wkB/s avgrq-sz avgqu-sz   await r_await "
        "w_await  svctm  %util\n"
        "sda               0.00     1.00    2.00    3.00    16.00    24.00     8.00     0.10    1.50    1.00    "
        "2.00   0.50   4.00\n");
    // A single report with no time stamp still counts as one sample. Values are picked by column:
    // %util 4.00, avgqu-sz 0.10 as the queue and w_await 2.00 as the write await, even with the
    // extra "await" column present.
    EXPECT_EQ(Shape(data.util.Values("sda")), (std::vector<double>{4}));
    EXPECT_EQ(Shape(data.queue.Values("sda")), (std::vector<double>{0.1}));
    EXPECT_EQ(Shape(data.writeAwait.Values("sda")), (std::vector<double>{2}));
}

TEST(ReportParseTest, SarInterfaceAppearingDuringTheRun)
{
    const SarNetData data = ParseSarNet(Fixture("sar-interface-appears.txt"));
    // Three intervals: the "Average:" summaries are no interval.
    EXPECT_EQ(data.rxKBs.Samples(), 3u);
    EXPECT_EQ(Shape(data.rxKBs.Values("lo")), (std::vector<double>{0, 0, 0}));
    const std::vector<double> veth = Shape(data.rxKBs.Values("veth0"));
    ASSERT_EQ(veth.size(), 3u);
    EXPECT_EQ(veth[0], -1);
    // Only the sum of the later two slots is checked, so the test holds whatever traffic the
    // capture saw on veth0.
    EXPECT_GT(veth[1] + veth[2], 0);
    // The errors table gets the same first-interval gap as rxKBs, so a new interface is absent
    // from each table until it appears.
    EXPECT_EQ(Shape(data.errors.Values("veth0"))[0], -1);
    // The TCP table is keyed by column name, such as retrans/s, not by interface.
    EXPECT_EQ(Shape(data.tcp.Values("retrans/s")), (std::vector<double>{0, 0, 0}));
}

TEST(ReportParseTest, SarInWelbrinsResultFile)
{
    const SarNetData data = ParseSarNet(LastOutput("run-network_sar.txt"));
    // Every interface in the result file becomes one series, in this order.
    EXPECT_EQ(data.rxKBs.Names(), (std::vector<std::string>{"lo", "ifb0", "ifb1", "eth0"}));
    EXPECT_EQ(data.drops.Samples(), 2u);
    EXPECT_EQ(data.tcp.Names().size(), 3u);
}

TEST(ReportParseTest, VmstatRunQueueMemoryAndSwap)
{
    // Here the vmstat samples sit inside a result-file block whose time-stamp lines give the
    // labels 12:34:49 and 12:34:51.
    const VmstatData data = ParseVmstat(LastOutput("run-memory_load.txt"));
    EXPECT_EQ(data.runQueue.Labels(), (std::vector<std::string>{"12:34:49", "12:34:51"}));
    EXPECT_EQ(Shape(data.runQueue.Values("runnable")), (std::vector<double>{6, 14}));
    EXPECT_EQ(Shape(data.memoryMiB.Values("free")),
              (std::vector<double>{std::round(20587676 / 1024.0 * 100) / 100, std::round(20558896 / 1024.0 * 100) / 100}));
    EXPECT_EQ(Shape(data.memoryMiB.Values("available")),
              (std::vector<double>{std::round(23691716 / 1024.0 * 100) / 100, std::round(23783596 / 1024.0 * 100) / 100}));
    EXPECT_EQ(Shape(data.swap.Values("swap out")), (std::vector<double>{0, 0}));
}

TEST(ReportParseTest, VmstatWithoutTimeStampsAndWithMissingColumns)
{
    // Plain vmstat output (an older procps without the "gu" column).
    const VmstatData data = ParseVmstat(
        " r  b   swpd   free   buff  cache   si   so    bi    bo   in   cs us sy id wa st\n"
        " 1  0      0 102400   2048  40960    0    0     0     0   10   20  1  1 98  0  0\n"
        " 3  1      0 101376   2048  40960    4    8     0     0   10   20  1  1 98  0  0\n"
        "this line is no sample\n");
    // With no time stamps, the labels are sample ordinals counted from "1". The line that is no
    // sample neither adds a label nor stops the parse.
    EXPECT_EQ(data.runQueue.Labels(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Shape(data.runQueue.Values("blocked")), (std::vector<double>{0, 1}));
    // free 102400 KiB / 1024 = 100 MiB and 101376 / 1024 = 99 MiB. The header without the gu
    // column is still accepted.
    EXPECT_EQ(Shape(data.memoryMiB.Values("free")), (std::vector<double>{100, 99}));
    EXPECT_EQ(Shape(data.swap.Values("swap in")), (std::vector<double>{0, 4}));
    EXPECT_TRUE(ParseVmstat("").runQueue.Names().empty());
}

TEST(ReportParseTest, PidstatBusiestProcessesAndThreads)
{
    const PidstatData data = ParsePidstat(LastOutput("run-pidstat.txt"));
    ASSERT_GE(data.processes.size(), 3u);
    // Processes are ordered by mean CPU, highest first, as the loop below checks, so index 0 is
    // the busiest.
    EXPECT_EQ(data.processes[0].command, "ostrum");
    EXPECT_EQ(data.processes[0].pid, 16666);
    for (size_t i = 1; i < data.processes.size(); ++i) {
        EXPECT_GE(data.processes[i - 1].meanCpu, data.processes[i].meanCpu);
    }
    // Threads carry their own id and their process's, without pidstat's "|__".
    bool found = false;
    for (const TaskLoad& t : data.threads) {
        if (t.tid == 14575) {
            found = true;
            EXPECT_EQ(t.pid, 14572);
            // The thread's command has pidstat's "|__" prefix removed, while tid and pid stay
            // separate fields.
            EXPECT_EQ(t.command.find("|__"), std::string::npos);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(data.busiestCpu.Samples(), 2u);
    // busiestCpu series are named "command (pid)", so two processes with one command name stay
    // apart.
    EXPECT_EQ(data.busiestCpu.Names().front(), "ostrum (16666)");
}

TEST(ReportParseTest, PidstatCommandsWithSpacesAndTasksMissingFromASample)
{
    // The Command column comes last and may hold spaces, so "Web Content" must be read as one
    // name, not as the word "Content".
    const std::string header =
        "# Time        UID      TGID       TID    %usr %system  %guest   %wait    %CPU   CPU  minflt/s  majflt/s     "
        "VSZ     RSS   %MEM   kB_rd/s   kB_wr/s kB_ccwr/s iodelay   cswch/s nvcswch/s prio policy  Command\n";
    const std::string row1 =
        "10:00:01        0      4242         -   40.00   10.00    0.00    0.00   50.00     1      0.00      0.00   "
        "1000    2048   0.01      0.00      0.00      0.00       0      1.00      1.00    0 NORMAL  Web Content\n";
    const std::string row2 =
        "10:00:02        0      4242         -   80.00   10.00    0.00    0.00   90.00     1      0.00      0.00   "
        "1000    4096   0.01      0.00      0.00      0.00       0      1.00      1.00    0 NORMAL  Web Content\n"
        "10:00:02        0        77         -    5.00    5.00    0.00    0.00   10.00     1      0.00      0.00   "
        "1000    4096   0.01      0.00      0.00      0.00       0      1.00      1.00    0 NORMAL  late\n";
    const PidstatData data = ParsePidstat(header + row1 + row2);
    ASSERT_EQ(data.processes.size(), 2u);
    EXPECT_EQ(data.processes[0].command, "Web Content");
    // The mean is (50 + 90) / 2 = 70, the peak is the larger value, 90, and the mean RSS is (2048
    // + 4096) / 2 = 3072 KiB.
    EXPECT_DOUBLE_EQ(data.processes[0].meanCpu, 70);
    EXPECT_DOUBLE_EQ(data.processes[0].peakCpu, 90);
    EXPECT_DOUBLE_EQ(data.processes[0].meanRssKiB, 3072);
    // Seen in one of two samples: half its CPU on average.
    EXPECT_DOUBLE_EQ(data.processes[1].meanCpu, 5);
    // Unlike mpstat's gaps, pidstat's series hold 0 in an interval where the task was absent.
    EXPECT_EQ(Shape(data.busiestCpu.Values("late (77)")), (std::vector<double>{0, 10}));
    // With empty text, no header is found and the list stays empty.
    EXPECT_TRUE(ParsePidstat("").processes.empty());
}

TEST(ReportParseTest, NumastatBeforeAndAfter)
{
    const NumastatData data = ParseNumastat(LastOutput("run-numastat.txt"));
    ASSERT_TRUE(data.hasBefore);
    ASSERT_TRUE(data.hasAfter);
    // Tables are found by their title without the trailing colon. Each snapshot, before and after,
    // is searched separately.
    const NumaTable* before = data.before.Find("Per-node numastat info (in MBs)");
    const NumaTable* after = data.after.Find("Per-node numastat info (in MBs)");
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(before->columns, (std::vector<std::string>{"Node 0", "Total"}));
    EXPECT_EQ(before->rows.at("Numa_Hit"), (std::vector<double>{141804, 141804}));
    EXPECT_EQ(after->rows.at("Numa_Hit"), (std::vector<double>{141882, 141882}));
    // numastat's complaints between title and table are no rows.
    const NumaTable* memory = data.before.Find("Per-node system memory usage (in MBs)");
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->rows.at("MemFree"), (std::vector<double>{20105, 20105}));
    // "Token" comes from a complaint line printed under the title; it must not become a row.
    EXPECT_EQ(memory->rows.count("Token"), 0u);
}

TEST(ReportParseTest, NumastatTwoNodesAndProcessTables)
{
    // The title appears twice, once without and once with a colon, yet only one table results. The
    // dashed lines are skipped, and the closing Total line is kept as a row after Heap and Stack.
    const NumaSnapshot snapshot = ParseNumaSnapshot(
        "Per-node process memory usage (in MBs) for PID 1234 (java)\n"
        "Per-node process memory usage (in MBs) for PID 1234 (java):\n"
        "                           Node 0          Node 1           Total\n"
        "                  --------------- --------------- ---------------\n"
        "Heap                         1.00           10.50           11.50\n"
        "Stack                        0.10            0.00            0.10\n"
        "                  --------------- --------------- ---------------\n"
        "Total                        1.10           10.50           11.60\n");
    ASSERT_EQ(snapshot.tables.size(), 1u);
    EXPECT_EQ(snapshot.tables[0].columns, (std::vector<std::string>{"Node 0", "Node 1", "Total"}));
    EXPECT_EQ(snapshot.tables[0].rowOrder, (std::vector<std::string>{"Heap", "Stack", "Total"}));
    // With only a "before" section, hasAfter stays false. With empty text, neither flag is set.
    const NumastatData onlyBefore = ParseNumastat("\n------------ numastat before: ------------\n\n"
                                                  "Per-node numastat info (in MBs):\n"
                                                  "                Node 0\n                ------\n"
                                                  "Numa_Hit          10\n");
    EXPECT_TRUE(onlyBefore.hasBefore);
    EXPECT_FALSE(onlyBefore.hasAfter);
    EXPECT_FALSE(ParseNumastat("").hasBefore);
}

TEST(ReportParseTest, PerfStatLastRunWithMultiplexedCounters)
{
    // The fixture holds two perf runs, and LastOutput keeps only the second, so Sum and the ratios
    // describe one run.
    const PerfStatData data = ParsePerfStat(LastOutput("perf-stat-two-runs.txt"));
    double cycles = 0;
    ASSERT_TRUE(data.Sum("cycles", cycles));
    EXPECT_DOUBLE_EQ(cycles, 40211557310.0);
    EXPECT_TRUE(data.multiplexed);
    EXPECT_EQ(data.target, "system wide");
    EXPECT_TRUE(data.hasElapsed);
    EXPECT_DOUBLE_EQ(data.elapsedSeconds, 2.005879203);
    struct Expect {
        const char* ratio;
        bool known;
        double value;
    };
    // IPC is 60317335965 / 40211557310 = 1.5 exactly. Branch misses come to about 2 percent and L1
    // data misses to about 5 percent, each a miss count over its base count times 100. Hence the
    // 1e-9 tolerance below.
    const std::vector<Expect> expected = {
        {"IPC (instructions per cycle)", true, 60317335965.0 / 40211557310.0},
        {"Branch misses", true, 224091020.0 / 11204551020.0 * 100},
        {"Cache misses", false, 0},
        {"L1 data cache load misses", true, 750061728.0 / 15001234567.0 * 100},
        {"Last-level cache load misses", true, 25},
        {"L1 instruction cache load misses", false, 0},  // loads not supported
        {"Instruction TLB load misses", false, 0},       // loads not counted
    };
    for (const Expect& e : expected) {
        bool seen = false;
        for (const PerfRatio& r : data.ratios) {
            if (r.name == e.ratio) {
                seen = true;
                EXPECT_EQ(r.known, e.known) << e.ratio;
                if (e.known) {
                    EXPECT_NEAR(r.value, e.value, 1e-9) << e.ratio;
                }
            }
        }
        // Each named ratio must be present even when unknown, so the report can always list the
        // full set.
        EXPECT_TRUE(seen) << e.ratio;
    }
    bool notSupported = false;
    for (const PerfCounter& c : data.counters) {
        if (c.event == "L1-icache-loads") {
            // An unsupported event is kept as a counter, with counted false and the status text
            // perf printed.
            notSupported = !c.counted && c.status == "<not supported>";
        }
        if (c.event == "cycles") {
            // The running share is taken from the trailing "(30.71%)" of the cycles row.
            EXPECT_DOUBLE_EQ(c.runningPercent, 30.71);
        }
        if (c.event == "cpu-clock") {
            EXPECT_EQ(c.unit, "msec");
            // The unit is stored apart from the count, and the count drops its thousands
            // separators.
            EXPECT_DOUBLE_EQ(c.value, 16043.09);
        }
    }
    EXPECT_TRUE(notSupported);
}

TEST(ReportParseTest, PerfStatHybridPmusModifiersAndUnsupportedMachines)
{
    const PerfStatData hybrid = ParsePerfStat(LastOutput("perf-stat-hybrid.txt"));
    ASSERT_FALSE(hybrid.ratios.empty());
    EXPECT_TRUE(hybrid.ratios[0].known);
    // Counts of one event on the cpu_core and cpu_atom PMUs are summed before dividing, so IPC is
    // 8e9 / 4e9 = 2. Index 0 is IPC and index 2 is cache misses, in the order the previous test
    // lists.
    EXPECT_DOUBLE_EQ(hybrid.ratios[0].value, 2.0);  // (6e9 + 2e9) / (3e9 + 1e9)
    EXPECT_DOUBLE_EQ(hybrid.ratios[2].value, 10.0);  // cache-misses:u / cache-references:u
    // The hybrid capture is not multiplexed, so a true value in the two-run test comes from its
    // partial running shares.
    EXPECT_FALSE(hybrid.multiplexed);

    // This machine's perf: software counters only.
    const PerfStatData vm = ParsePerfStat(LastOutput("run-perf_stat.txt"));
    double switches = 0;
    // On a machine with only software counters, the software events are still summed, while every
    // ratio stays unknown.
    EXPECT_TRUE(vm.Sum("context-switches", switches));
    EXPECT_DOUBLE_EQ(switches, 3635);
    for (const PerfRatio& r : vm.ratios) {
        EXPECT_FALSE(r.known) << r.name;
    }
    EXPECT_FALSE(vm.multiplexed);
    EXPECT_TRUE(ParsePerfStat("").counters.empty());
    // Empty text and a shell error both give no counters, not an error.
    EXPECT_TRUE(ParsePerfStat("perf: command not found\n").counters.empty());
}

// perf prints a status in place of the count, and keeps the unit column
// where the event has a unit: the event is still the last word.
TEST(ReportParseTest, PerfStatRowsWithoutACountKeepTheirEventNames)
{
    // Each row below has a status in place of the count. The expected event is the last word, and
    // base strips a PMU wrapper ("cpu_core/…/") and a ":u" modifier.
    struct Case {
        const char* line;
        const char* event;
        const char* base;
        const char* status;
        const char* unit;
    };
    const std::vector<Case> cases = {
        {"     <not counted> msec task-clock                                                  ", "task-clock",
         "task-clock", "<not counted>", "msec"},
        {"   <not supported> msec cpu-clock", "cpu-clock", "cpu-clock", "<not supported>", "msec"},
        {"     <not counted>      context-switches                                            ", "context-switches",
         "context-switches", "<not counted>", ""},
        {"   <not supported>      cycles                                                      ", "cycles", "cycles",
         "<not supported>", ""},
        {"     <not counted>      cpu_core/instructions/                                        (0.00%)",
         "cpu_core/instructions/", "instructions", "<not counted>", ""},
        {"   <not supported>      branch-misses:u", "branch-misses:u", "branch-misses", "<not supported>", ""},
    };
    for (const Case& c : cases) {
        // A one-line run under a header is given, so exactly one counter is expected.
        const PerfStatData data = ParsePerfStat(std::string(" Performance counter stats for 'system wide':\n\n") +
                                                c.line + "\n");
        ASSERT_EQ(data.counters.size(), 1u) << c.line;
        const PerfCounter& counter = data.counters[0];
        EXPECT_EQ(counter.event, c.event) << c.line;
        EXPECT_EQ(counter.base, c.base) << c.line;
        EXPECT_EQ(counter.status, c.status) << c.line;
        // "msec" is kept as the unit even without a count, and a row without a unit gives an empty
        // unit.
        EXPECT_EQ(counter.unit, c.unit) << c.line;
        EXPECT_FALSE(counter.counted) << c.line;
    }
}

// An idle process under -p on a machine without hardware counters: perf
// counts nothing, and each ratio says what perf printed for its events.
TEST(ReportParseTest, PerfStatOfAnIdleProcessCountsNothingAndSaysWhy)
{
    const PerfStatData idle = ParsePerfStat(LastOutput("perf-stat-idle-process.txt"));
    EXPECT_EQ(idle.target, "process id '4242'");
    // All 20 rows have a status and no count. Checking that no event is "msec" shows the unit was
    // not taken for the event name.
    ASSERT_EQ(idle.counters.size(), 20u);
    for (const PerfCounter& c : idle.counters) {
        EXPECT_FALSE(c.counted) << c.event;
        EXPECT_NE(c.event, "msec");
    }
    EXPECT_EQ(idle.counters[0].event, "task-clock");
    // StatusOf returns the status text that perf printed for the event.
    EXPECT_EQ(idle.StatusOf("task-clock"), "<not counted>");
    EXPECT_EQ(idle.StatusOf("cycles"), "<not supported>");

    struct Expect {
        const char* what;
        std::string text;
        const char* ratio;
        const char* unknownAs;
    };
    // unknownAs tells why a ratio is unknown. It is "not supported" or "not counted" from perf's
    // statuses, "not counted" also when the rows are absent, "divisor 0" for a zero base, and
    // empty when the ratio is known.
    const std::vector<Expect> expected = {
        {"idle process, no hardware counters", LastOutput("perf-stat-idle-process.txt"),
         "IPC (instructions per cycle)", "not supported"},
        {"rows perf did not print", LastOutput("perf-stat-two-runs.txt"), "Cache misses", "not counted"},
        {"one of two events not counted", LastOutput("perf-stat-two-runs.txt"), "Instruction TLB load misses",
         "not counted"},
        {"a divisor of nothing", "             0      cycles\n         5,000      instructions\n",
         "IPC (instructions per cycle)", "divisor 0"},
        {"counted", LastOutput("perf-stat-hybrid.txt"), "IPC (instructions per cycle)", ""},
    };
    for (const Expect& e : expected) {
        bool seen = false;
        for (const PerfRatio& r : ParsePerfStat(e.text).ratios) {
            if (r.name == e.ratio) {
                seen = true;
                // known is true exactly when unknownAs is empty, in every case listed.
                EXPECT_EQ(r.known, std::string(e.unknownAs).empty()) << e.what;
                EXPECT_EQ(r.unknownAs, e.unknownAs) << e.what;
            }
        }
        EXPECT_TRUE(seen) << e.what;
    }

    // The events that leave ratios unknown, grouped by what perf said.
    // perf stat -ddd has no cache-references row: that ratio lacks rows.
    const auto groups = UncountedRatioEvents(idle);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].status, "<not supported>");
    // The first group holds the 14 events with perf's "<not supported>" status, in the order their
    // ratios need them, starting with instructions.
    EXPECT_EQ(groups[0].events.size(), 14u);
    EXPECT_EQ(groups[0].events[0], "instructions");
    EXPECT_EQ(groups[1].status, "");
    // The empty status groups events that perf printed no row for.
    EXPECT_EQ(groups[1].events, (std::vector<std::string>{"cache-misses", "cache-references"}));
    // The hybrid capture has no cache and TLB rows at all: one group of
    // events perf printed nothing for, the counted ones not among them.
    const auto absent = UncountedRatioEvents(ParsePerfStat(LastOutput("perf-stat-hybrid.txt")));
    ASSERT_EQ(absent.size(), 1u);
    EXPECT_EQ(absent[0].status, "");
    EXPECT_EQ(absent[0].events.size(), 10u);
    // Only events missing from the output appear here; cycles, which was counted, is left out.
    EXPECT_EQ(std::count(absent[0].events.begin(), absent[0].events.end(), "cycles"), 0);
}

TEST(ReportParseTest, ResultFileBlocks)
{
    struct Case {
        const char* what;
        std::string content;
        size_t blocks;
        std::string lastCommand;
        std::string lastOutput;
    };
    // A block header is ten '>' followed by the command. Text before the first header is no block.
    // Lines of four '>' are time stamps and stay in the output. Output runs to the next header or
    // the end, without a trailing newline.
    const std::vector<Case> cases = {
        {"two runs into one file", "\n>>>>>>>>>>cmd a\nold\n>>>>>>>>>>cmd b\nnew 1\nnew 2", 2, "cmd b", "new 1\nnew 2"},
        {"a command without output", "\n>>>>>>>>>>cmd", 1, "cmd", ""},
        {"time stamps of four '>' stay in the output", "\n>>>>>>>>>>loop\n>>>>2024-01-01 10:00:00\nx", 1, "loop",
         ">>>>2024-01-01 10:00:00\nx"},
        {"no block header", "just text\n", 0, "", ""},
        {"empty", "", 0, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReportText::SplitBlocks(c.content).size(), c.blocks) << c.what;
        ReportText::Block block;
        // LastBlock succeeds exactly when at least one block exists. Otherwise the block keeps
        // empty command and output.
        EXPECT_EQ(ReportText::LastBlock(c.content, block), c.blocks > 0) << c.what;
        EXPECT_EQ(block.command, c.lastCommand) << c.what;
        EXPECT_EQ(block.output, c.lastOutput) << c.what;
    }
}

TEST(ReportParseTest, NumbersAsTheToolsPrintThem)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Thousands separators are dropped, as in perf counts. Text with trailing letters, nan, inf,
    // empty text, perf's "<not" and 1e999, which overflows to infinity, are all rejected.
    const std::vector<Case> cases = {
        {"12.5", true, 12.5},   {"1,234,567", true, 1234567}, {"-3", true, -3}, {"0.00", true, 0},
        {"12abc", false, 0},    {"nan", false, 0},            {"inf", false, 0}, {"", false, 0},
        {"<not", false, 0},     {"1e999", false, 0},
    };
    for (const Case& c : cases) {
        // v starts at -99 and is checked only on success, so no value is expected after a failed
        // parse.
        double v = -99;
        EXPECT_EQ(ReportText::ParseNumber(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

TEST(ReportParseTest, SysstatBanner)
{
    SysstatBanner banner;
    // The banner is read from the sysstat output's first line. The architecture keeps its
    // underscores, and cpus comes from the "(2 CPU)" field.
    ASSERT_TRUE(ParseSysstatBanner(Fixture("mpstat-cpu-offline.txt"), banner));
    EXPECT_EQ(banner.kernel, "6.18.44-fc-v1403");
    EXPECT_EQ(banner.host, "vm");
    EXPECT_EQ(banner.arch, "_x86_64_");
    EXPECT_EQ(banner.cpus, 2);
    EXPECT_FALSE(ParseSysstatBanner("", banner));
}

}  // namespace

namespace {
// Small limits for the cases below; each case lowers one of them.
ReportLimits SmallLimits()
{
    // The fields go in ReportLimits order. The cases below expect messages naming 10 intervals or
    // samples, 4 CPUs, devices or interfaces, and 20 values in one table.
    return {1 << 20, 1 << 20, 1000, 10, 4, 20};
}

// Builds mpstat text with one banner, then `intervals` reports of `cpus` rows numbered from 0,
// with no "all" row. Each row has %idle 98, so busy is 2.
std::string MpstatIntervals(size_t intervals, size_t cpus)
{
    std::string text = "Linux 6.1.0 (h) \t03/14/24 \t_x86_64_\t(4 CPU)\n\n";
    for (size_t i = 0; i < intervals; ++i) {
        text += "10:00:01 CPU %usr %nice %sys %iowait %irq %soft %steal %guest %gnice %idle\n";
        for (size_t c = 0; c < cpus; ++c) {
            text += "10:00:02 " + std::to_string(c) + " 1 0 1 0 0 0 0 0 0 98\n";
        }
        text += "\n";
    }
    return text;
}
}  // namespace

TEST(ReportParseTest, ParsersStopAtTheLimitsAndSayWhich)
{
    struct Case {
        const char* what;
        std::string text;
        // Parses `text` within `check`; the number of samples found.
        size_t (*parse)(const std::string& text, LimitCheck& check);
        const char* passed;  // empty: within the limits
    };
    auto mpstat = [](const std::string& text, LimitCheck& check) { return ParseMpstat(text, check).busy.Samples(); };
    auto vmstat = [](const std::string& text, LimitCheck& check) {
        return ParseVmstat(text, check).runQueue.Samples();
    };
    auto pidstat = [](const std::string& text, LimitCheck& check) {
        return ParsePidstat(text, check).busiestCpu.Samples();
    };
    std::string vmstat10;
    std::string pidstat10 = "# Time UID PID %CPU Command\n";
    for (int i = 0; i < 10; ++i) {
        // Each vmstat sample gets its own four-'>' time-stamp line and a header with only r, b and
        // free, so 10 loops give 10 samples.
        vmstat10 += ">>>>2026-12-10 12:00:0" + std::to_string(i) + "\n r b free\n 1 0 100\n";
        pidstat10 += "12:00:0" + std::to_string(i) + " 0 1 1.00 init\n";
    }
    const Case cases[] = {
        {"10 intervals of 2 CPUs", MpstatIntervals(10, 2), mpstat, ""},
        {"11 intervals", MpstatIntervals(11, 1), mpstat, "more than 10 intervals in one table"},
        {"4 CPUs and all", MpstatIntervals(1, 5), mpstat, "more than 4 CPUs, devices or interfaces in one table"},
        {"3 CPUs over 7 intervals", MpstatIntervals(7, 3), mpstat, "more than 20 values in one table"},
        {"10 vmstat samples", vmstat10, vmstat, ""},
        {"11 vmstat samples", vmstat10 + ">>>>2026-12-10 12:00:10\n 1 0 100\n", vmstat, "more than 10 vmstat samples"},
        {"10 pidstat samples", pidstat10, pidstat, ""},
        {"11 pidstat samples", pidstat10 + "12:00:10 0 1 1.00 init\n", pidstat, "more than 10 pidstat samples"},
    };
    const ReportLimits limits = SmallLimits();
    for (const Case& c : cases) {
        // A fresh LimitCheck per case keeps one case's passed limit from carrying into the next.
        LimitCheck check(limits);
        const size_t samples = c.parse(c.text, check);
        if (std::string(c.passed).empty()) {
            EXPECT_TRUE(check.Within()) << c.what << ": " << check.passed;
            EXPECT_GT(samples, 0u) << c.what;
        } else {
            // rfind with position 0 tests that the message starts with the expected text; anything
            // after it is allowed.
            EXPECT_EQ(check.passed.rfind(c.passed, 0), 0u) << c.what << ": " << check.passed;
            EXPECT_EQ(samples, 0u) << c.what << ": data past a limit is kept";
        }
    }
}

TEST(ReportParseTest, TablesOfEntitiesThatComeAndGoKeepEachValueInItsInterval)
{
    // Every interval names CPUs the one before did not: each keeps its
    // values where they were read, a gap elsewhere, and the table is
    // whole however the entities come and go.
    std::string text;
    // Each interval's rows use a %usr of i + 1 and a %idle of 90 + i. CPU a reports in intervals
    // one and two, and CPUs d and e only in the third.
    const char* rows[][2] = {{"a", "b"}, {"c", "a"}, {"d", "e"}};
    for (size_t i = 0; i < 3; ++i) {
        text += "10:00:0" + std::to_string(i) + " CPU %usr %idle\n";
        for (size_t r = 0; r < 2; ++r) {
            text += "10:00:0" + std::to_string(i + 1) + " " + rows[i][r] + " " + std::to_string(i + 1) + " " +
                    std::to_string(90 + i) + "\n";
        }
        text += "\n";
    }
    const IntervalTables tables = ParseIntervalTables(text, "CPU", "%idle");
    EXPECT_EQ(tables.samples, 3u);
    const SampleTable& idle = tables.Column("%idle");
    // Names follow first appearance across intervals, not the order within the last one.
    EXPECT_EQ(idle.Names(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    // a reads 90 in the first interval and 91 in the second, where it is listed second, so values
    // land in their interval, not in their row position.
    EXPECT_EQ(Shape(idle.Values("a")), (std::vector<double>{90, 91, -1}));
    EXPECT_EQ(Shape(idle.Values("c")), (std::vector<double>{-1, 91, -1}));
    EXPECT_EQ(Shape(idle.Values("e")), (std::vector<double>{-1, -1, 92}));
    EXPECT_EQ(Shape(tables.Column("%usr").Values("b")), (std::vector<double>{1, -1, -1}));
    const MpstatData data = ParseMpstat(text);
    // Busy is 100 - 90 = 10, then 100 - 91 = 9, then a gap where a has no row.
    EXPECT_EQ(Shape(data.busy.Values("a")), (std::vector<double>{10, 9, -1}));
}

TEST(ReportParseTest, PerfStatReadsLinesOfAnyLength)
{
    // A crafted file's single line of megabytes: read as any other line,
    // without recursing once per character.
    const std::string longName(4 << 20, 'a');
    const PerfStatData target = ParsePerfStat(" Performance counter stats for '" + longName + "':\n\n 10 cycles\n");
    EXPECT_EQ(target.target, longName);
    ASSERT_EQ(target.counters.size(), 1u);
    // The share is found after megabytes of spaces, with no header line before the counter.
    const PerfStatData running = ParsePerfStat(" 10 cycles " + std::string(4 << 20, ' ') + "(50.00%)\n");
    ASSERT_EQ(running.counters.size(), 1u);
    EXPECT_DOUBLE_EQ(running.counters[0].runningPercent, 50.0);
    // Not a share: no parenthesis, or not a number in it.
    for (const char* line : {" 10 cycles 50.00%)\n", " 10 cycles (5.0.1%)\n", " 10 cycles (.5%)\n"}) {
        const PerfStatData data = ParsePerfStat(line);
        for (const PerfCounter& c : data.counters) {
            EXPECT_FALSE(c.runningPercent == 50.0 || c.runningPercent == 0.5) << line;
        }
    }
}
