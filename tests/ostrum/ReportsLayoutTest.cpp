// The exact text of the miss-ratio, access-locality and prefetch reports:
// title, processor and die headers, rows, separators and blank lines, on one
// processor with two dies and on two processors with two dies each.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CacheDDRAccess.h"
#include "CacheTLBMissRatio.h"
#include "CollectorFixture.h"
#include "PrefetchHits.h"
#include "ReportsLayoutTest.h"

namespace {

using reports_test::Lines;

// code -> per-CPU rate on each die (other events count nothing)
using DieRates = std::map<int, std::vector<double>>;

// Fixture helpers that take one collector through a single counting period with made-up per-die
// rates and return its printed text, so each test checks only layout and arithmetic.
class ReportsLayoutTest : public CollectorFixture {
protected:
    // Prepares the collector's counts, then feeds one period in which each event on a CPU counts
    // the rate its code has for that CPU's die, then prints the collector's own event list the way
    // a run prints a period.
    static std::string Report(Ostrum& c, const DieRates& rates)
    {
        // Held in a local so the callback can turn a CPU number into a die index by integer
        // division: with 4 cores per die, CPU 6 reads entry 1 of its code's vector.
        const int corePerDie = c.m_corePerDie;
        PrepareCounts(c);
        FeedPeriod(
            c,
            [&](PerfEvent event, int cpu) {
                // The event's second member is the code that the rate map is keyed by.
                const auto it = rates.find(event.second);
                if (it == rates.end()) {
                    // A code the map leaves out counts zero on every CPU, which is why the access
                    // tests print 0 hits and nan% on the L3 and DDR rows.
                    return 0.0;
                }
                // at() throws when a rate vector has fewer entries than the die index reached, so
                // each vector must cover every die that the listed CPUs fall in.
                return it->second.at(static_cast<size_t>(cpu / corePerDie));
            },
            1);
        return c.GetPrintStr(c.m_perfEvents, 1);
    }

    // Gives each of the nine miss codes the per-die values, and each of the nine reference codes
    // the same rate on every die; with {10, 0} and 100 on two dies of 4 CPUs, die 0 counts 40
    // misses against 800 references, so Die0 and TOTAL print 5.00% and Die1 prints 0.00%.
    static DieRates MissRates(std::vector<double> missPerDie, double ref)
    {
        DieRates rates;
        for (int miss : {0x01, 0x03, 0x28, 0x17, 0x33, 0x02, 0x05, 0x2e, 0x2d}) {
            rates[miss] = missPerDie;
        }
        for (int reference : {0x14, 0x04, 0x27, 0x16, 0x32, 0x26, 0x25, 0x30, 0x2f}) {
            // Sized like the miss vector, so the die lookup in Report never runs past it.
            rates[reference] = std::vector<double>(missPerDie.size(), ref);
        }
        return rates;
    }

    // The first lines of a report, which must end with a line break.
    static std::vector<std::string> Head(const std::string& report, size_t count)
    {
        // An empty report, or one without its final line break, fails here before any line is
        // compared.
        EXPECT_FALSE(report.empty());
        EXPECT_EQ(report.back(), '\n');
        std::vector<std::string> lines = Lines(report);
        // A report shorter than count comes back whole, so the caller's comparison fails on the
        // difference instead of reading past the end.
        if (lines.size() > count) {
            lines.resize(count);
        }
        return lines;
    }
};

// Expected texts, written out column by column.
// clang-format off
const std::vector<std::string> kMissOneSocket = {
    "########################## Cache and TLB Miss Ratio (pid: -1 cpu: 0-7) ###########################",
    "                                CPU0                   TOTAL     ",
    "                       Die0      |     Die1      |",
    "L1I Cache Miss:        5.00%     |     0.00%     |     5.00%     ",
    "L1D Cache Miss:        5.00%     |     0.00%     |     5.00%     ",
    "L2I Cache Miss:        5.00%     |     0.00%     |     5.00%     ",
    "L2D Cache Miss:        5.00%     |     0.00%     |     5.00%     ",
    "L3  Cache Miss:        5.00%     |     0.00%     |     5.00%     ",
    "",
    "L1I TLB   Miss:        5.00%     |     0.00%     |     5.00%     ",
    "L1D TLB   Miss:        5.00%     |     0.00%     |     5.00%     ",
    "L2I TLB   Miss:        5.00%     |     0.00%     |     5.00%     ",
    "L2D TLB   Miss:        5.00%     |     0.00%     |     5.00%     ",
};
// With one listed CPU on each die index, die 0's 20 misses over the 400 references of the four
// CPUs give the 5.00% of the first row, and each processor's column stands over its own Die0 and
// Die1.
const std::vector<std::string> kMissTwoSocketsHead = {
    "####################### Cache and TLB Miss Ratio (pid: -1 cpu: 0,24,48,72) #######################",
    "                                CPU0                            CPU1                   TOTAL     ",
    "                       Die0      |     Die1      |     Die0      |     Die1      |",
    "L1I Cache Miss:        5.00%     |     0.00%     |     0.00%     |     0.00%     |     5.00%     ",
};
// The L2 rows split die 0's 800 hits into the 400 counted as remote and the 400 left as local,
// each 50.00% of the total, with the counts in the Hits column.
const std::vector<std::string> kAccessOneSocket = {
    "########################### Cache and DDR Hit Ratio (pid: -1 cpu: 0-7) ###########################",
    "                                   CPU0             TOTAL      Hits    ",
    "                            Die0    |   Die1    |           |  ",
    "L2 Hit Local  Cluster :    50.00%   |   0.00%   |  50.00%   |  400        ",
    "L2 Hit Remote Cluster :    50.00%   |   0.00%   |  50.00%   |  400        ",
    "",
    "L3 Hit Local  Cluster :     nan%    |   nan%    |   nan%    |  0          ",
    "L3 Hit Remote Cluster :     nan%    |   nan%    |   nan%    |  0          ",
    "L3 Hit Remote Chip    :     nan%    |   nan%    |   nan%    |  0          ",
    "",
    "DDR Access Local  Die :     nan%    |   nan%    |   nan%    |  0          ",
    "DDR Access Remote Die :     nan%    |   nan%    |   nan%    |  0          ",
    "DDR Access Remote Chip:     nan%    |   nan%    |   nan%    |  0          ",
};
// Each die has one CPU here, so die 0 has 200 hits, 100 of them remote stores, which leaves 100
// local: 50.00% with 100 hits.
const std::vector<std::string> kAccessTwoSocketsHead = {
    "####################### Cache and DDR Hit Ratio (pid: -1 cpu: 0,24,48,72) ########################",
    "                                   CPU0                    CPU1             TOTAL      Hits    ",
    "                            Die0    |   Die1    |   Die0    |   Die1    |           |  ",
    "L2 Hit Local  Cluster :    50.00%   |   0.00%   |   0.00%   |   0.00%   |  50.00%   |  100        ",
};
// The four CPUs of die 0 give 120 good and 40 bad SMS prefetches, 40 miss prefetches and 200
// requests, so the rows read 40 / 200 = 20.00% and 120 / 160 = 75.00%, and MOP counts nothing.
const std::vector<std::string> kPrefetchOneSocket = {
    "########## Prefetch Hit Rate Evaluation (pid: -1 cpu: 0-7) ##########",
    "                                   CPU0             TOTAL     Counts   ",
    "                            Die0    |   Die1    |           |",
    "L1D Cache Miss Prefetch :  20.00%   |   0.00%   |  20.00%   |    40     ",
    "SMS Good Prefetch :        75.00%   |   0.00%   |  75.00%   |    120    ",
    "MOP Good Prefetch :         0.00%   |   0.00%   |   0.00%   |     0     ",
    "Total Good Prefetch :      75.00%   |   0.00%   |  75.00%   |    120    ",
};
// Only the title and the two header lines are compared for two processors.
const std::vector<std::string> kPrefetchTwoSocketsHead = {
    "################# Prefetch Hit Rate Evaluation (pid: -1 cpu: 0,24,48,72) ##################",
    "                                   CPU0                    CPU1             TOTAL     Counts   ",
    "                            Die0    |   Die1    |   Die0    |   Die1    |           |",
};
// clang-format on

TEST_F(ReportsLayoutTest, MissRatioOneProcessorTwoDies)
{
    UseMachine("q60-1s2d");
    CacheTLBMissRatio c(-1, "0-7", {});
    // misses 10 per CPU of die 0, references 100 per CPU: 40 / 800
    const std::string report = Report(c, MissRates({10, 0}, 100));
    EXPECT_EQ(Lines(report), kMissOneSocket) << report;
    EXPECT_EQ(report.back(), '\n');
}

TEST_F(ReportsLayoutTest, MissRatioTwoProcessorsTwoDiesEach)
{
    UseMachine("q60-2s");
    CacheTLBMissRatio c(-1, "0,24,48,72", {});
    const std::string report = Report(c, MissRates({20, 0, 0, 0}, 100));
    EXPECT_EQ(Head(report, 4), kMissTwoSocketsHead) << report;
    // Only the head is compared, but the line count must equal that of the one-processor report:
    // extra processor columns add no rows.
    EXPECT_EQ(Lines(report).size(), kMissOneSocket.size());
}

TEST_F(ReportsLayoutTest, AccessOneProcessorTwoDies)
{
    UseMachine("q60-1s2d");
    CacheDDRAccess c(-1, "0-7", {});
    // 800 L2 hits on die 0, 400 of them remote-L2 loads; nothing on L3 or DDR
    const std::string report = Report(c, {{ModelCode("Q60", "L2_Hit"), {200, 0}}, {ModelCode("Q60", "LoadRL2Hit_IntraCluster"), {100, 0}}});
    EXPECT_EQ(Lines(report), kAccessOneSocket) << report;
    EXPECT_EQ(report.back(), '\n');
}

TEST_F(ReportsLayoutTest, AccessTwoProcessorsTwoDiesEach)
{
    UseMachine("q60-2s");
    CacheDDRAccess c(-1, "0,24,48,72", {});
    const std::string report = Report(c, {{ModelCode("Q60", "L2_Hit"), {200, 0, 0, 0}}, {ModelCode("Q60", "StoreRL2Hit_IntraCluster"), {100, 0, 0, 0}}});
    EXPECT_EQ(Head(report, 4), kAccessTwoSocketsHead) << report;
}

TEST_F(ReportsLayoutTest, PrefetchOneProcessorTwoDies)
{
    UseMachine("q60-1s2d");
    PrefetchHits c(-1, "0-7", {});
    const std::string report = Report(
        c, {{ModelCode("Q60", "SMS Good Prefetch"), {30, 0}}, {ModelCode("Q60", "SMS Bad Prefetch"), {10, 0}}, {ModelCode("Q60", "L1D Cache Miss Prefetch"), {10, 0}}, {ModelCode("Q60", "Prefetch Request"), {50, 0}}});
    // With these rates, a blank line and the prefetch suggestion follow the table.
    std::vector<std::string> expected = kPrefetchOneSocket;
    expected.push_back("");
    expected.push_back("Suggestion: Set CPU prefetch enable is good for performance");
    EXPECT_EQ(Lines(report), expected) << report;
    EXPECT_EQ(report.back(), '\n');
}

TEST_F(ReportsLayoutTest, PrefetchTwoProcessorsTwoDiesEach)
{
    UseMachine("q60-2s");
    PrefetchHits c(-1, "0,24,48,72", {});
    const std::string report = Report(c, {{ModelCode("Q60", "SMS Good Prefetch"), {30, 0, 0, 0}}, {ModelCode("Q60", "SMS Bad Prefetch"), {10, 0, 0, 0}}});
    EXPECT_EQ(Head(report, 3), kPrefetchTwoSocketsHead) << report;
}

// The text a report prints is its table as Table hands it out, printed: the
// table printed at once is made without a copy of the figures, and a table
// handed out, before or after, holds them.
TEST_F(ReportsLayoutTest, RenderPrintsTheTableTableHandsOut)
{
    UseMachine("q60-1s2d");
    CacheTLBMissRatio miss(-1, "0-7", {});
    CacheDDRAccess access(-1, "0-7", {});
    PrefetchHits prefetch(-1, "0-7", {});
    for (Ostrum* c : {static_cast<Ostrum*>(&miss), static_cast<Ostrum*>(&access), static_cast<Ostrum*>(&prefetch)}) {
        PrepareCounts(*c);
        // The count depends on both the CPU and the event code, so cells differ and any mix-up of
        // figures would change the text.
        FeedPeriod(*c, [](PerfEvent event, int cpu) { return 10.0 * (cpu + 1) + event.second % 7; }, 1);
        // Taken before Render and again after it, so a table handed out at either time must print
        // exactly what Render printed.
        const ReportTable before = c->Table(1);
        const std::string rendered = c->Render(1);
        const ReportTable after = c->Table(1);
        // Keeps the comparisons below from passing on empty tables.
        ASSERT_FALSE(c->Figures().Figures().empty()) << rendered;
        for (const ReportTable* table : {&before, &after}) {
            EXPECT_EQ(table->figures.Figures().size(), c->Figures().Figures().size()) << rendered;
            EXPECT_EQ(ReportTablePrinter::Print(*table), rendered);
        }
        // A second Render gives the same text, so rendering leaves the collector's state as it
        // was.
        EXPECT_EQ(c->Render(1), rendered);
    }
}

// A machine whose firmware table names no socket: no processor column, dies
// keep their machine-wide numbers, and nothing divides by the missing count.
class ReportsWithoutSocketsTest : public ReportsLayoutTest {
protected:
    // Copies the machine tree into the fixture's directory, deletes its firmware table and points
    // QUENDAR_SYSROOT at the copy, so collectors built afterwards read a machine that names no
    // socket.
    void SetUp() override
    {
        namespace fs = std::filesystem;
        fs::copy(FixtureMachine("q60-1s2d"), m_dir.Sub("root"), fs::copy_options::recursive);
        fs::remove(m_dir.Sub("root/sys/firmware/dmi/tables/DMI"));
        m_root = std::make_unique<ScopedEnv>("QUENDAR_SYSROOT", m_dir.Sub("root"));
    }
    // Held for the life of the fixture, so the variable stays set while each test builds and runs
    // its collectors.
    std::unique_ptr<ScopedEnv> m_root;
};

TEST_F(ReportsWithoutSocketsTest, EveryReportNumbersTheDiesAcrossTheMachine)
{
    CacheTLBMissRatio miss(-1, "0-7", {});
    // A processor count of zero shows the collectors found no socket before any report is printed.
    ASSERT_EQ(miss.m_processorCount, 0);
    CacheDDRAccess access(-1, "0-7", {});
    PrefetchHits prefetch(-1, "0-7", {});
    const struct {
        const char* name;
        std::string report;
        size_t dieLine;
    } reports[] = {
        {"miss", Report(miss, MissRates({10, 0}, 100)), 2},
        {"access", Report(access, {{ModelCode("Q60", "L2_Hit"), {1, 1}}}), 2},
        {"prefetch", Report(prefetch, {{ModelCode("Q60", "SMS Good Prefetch"), {1, 1}}, {ModelCode("Q60", "SMS Bad Prefetch"), {1, 1}}}), 2},
    };
    // For each report, the third line must still name both dies and the second must carry no
    // processor header.
    for (const auto& r : reports) {
        const std::vector<std::string> lines = Lines(r.report);
        ASSERT_GT(lines.size(), r.dieLine) << r.name;
        EXPECT_NE(lines[r.dieLine].find("Die0"), std::string::npos) << r.name << "\n" << r.report;
        EXPECT_NE(lines[r.dieLine].find("Die1"), std::string::npos) << r.name << "\n" << r.report;
        EXPECT_EQ(lines[1].find("CPU0"), std::string::npos) << r.name << "\n" << r.report;
    }
}

}  // namespace
