/*
 * Checks the cache and DDR locality report against shares worked out by hand. Each test picks a
 * fixture machine for the topology, builds a collector for a CPU list or a process, feeds one
 * period through Report, and reads a row's cells by its label: one cell per die, then system, then
 * a count. Rates are per CPU per second, so a count is the rate times the CPUs on the die times
 * the seconds. Each share divides by its level's system total.
 */
#include "CacheDDRAccess.h"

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

// code -> per-CPU rate on each die
using DieRates = std::map<int, std::vector<double>>;

class CacheDDRAccessTest : public CollectorFixture {
protected:
    std::string Report(CacheDDRAccess& c, const DieRates& rates, int interval)
    {
        // Read before feeding because the die of a CPU is cpu / corePerDie; a CPU of -1, which
        // counts a whole process, takes die 0's rate, and events without a rate count zero.
        const int corePerDie = c.m_corePerDie;
        PrepareCounts(c);
        FeedPeriod(
            c,
            [&](PerfEvent event, int cpu) {
                const auto it = rates.find(event.second);
                if (it == rates.end()) {
                    return 0.0;
                }
                return it->second.at(cpu < 0 ? 0 : static_cast<size_t>(cpu / corePerDie));
            },
            interval);
        return c.GetPrintStr(c.m_perfEvents, interval);
    }
};

using Cells = std::vector<std::string>;

struct RowCase {
    const char* label;
    Cells expected;  // die cells, "system", count
};

TEST_F(CacheDDRAccessTest, Q60OneSocketTwoDiesSharesOfEachLevel)
{
    UseMachine("q60-1s2d");
    CacheDDRAccess c(-1, "0-7", {});
    // one second, 4 CPUs per die
    const DieRates rates = {
        {ModelCode("Q60", "L2_Hit"), {200, 50}},   // L2 hits: 800 + 200 = 1000
        {ModelCode("Q60", "LoadRL2Hit_IntraCluster"), {10, 15}},    // remote-L2 loads: 40 + 60
        {ModelCode("Q60", "StoreRL2Hit_IntraCluster"), {20, 15}},    // remote-L2 stores: 80 + 60
        {ModelCode("Q60", "LoadL3Hit_IntraCluster"), {25, 0}},     // L3 local: 100 loads on die 0
        {ModelCode("Q60", "StoreL3Hit_IntraCluster"), {0, 25}},     //           100 stores on die 1
        {ModelCode("Q60", "LoadL3Hit_InterCluster"), {50, 0}},     // L3 remote cluster: 200
        {ModelCode("Q60", "StoreRL3Hit_InterChip"), {0, 150}},    // L3 remote chip (stores): 600
        {ModelCode("Q60", "LoadLDDR_Local_IntraChip"), {100, 100}},  // DDR local: 800 of 800
    };
    // With 4 CPUs per die for one second, L2 hits are 800 and 200, a total of 1000, and remote L2
    // is loads plus stores: 40 + 80 = 120 on die 0 and 60 + 60 = 120 on die 1. L3 sums to 100 +
    // 100 + 200 + 600 = 1000, and each L3 cell is its die's count over that total.
    const std::string report = Report(c, rates, 1);
    const std::vector<RowCase> rows = {
        // L2 local: (800 - 40 - 80) and (200 - 60 - 60) over 1000
        {"L2 Hit Local  Cluster :", {"68.00%", "8.00%", "76.00%", "760"}},
        {"L2 Hit Remote Cluster :", {"12.00%", "12.00%", "24.00%", "240"}},
        // L3 total 1000
        {"L3 Hit Local  Cluster :", {"10.00%", "10.00%", "20.00%", "200"}},
        {"L3 Hit Remote Cluster :", {"20.00%", "0.00%", "20.00%", "200"}},
        {"L3 Hit Remote Chip    :", {"0.00%", "60.00%", "60.00%", "600"}},
        {"DDR Access Local  Die :", {"50.00%", "50.00%", "100.00%", "800"}},
        {"DDR Access Remote Die :", {"0.00%", "0.00%", "0.00%", "0"}},
        {"DDR Access Remote Chip:", {"0.00%", "0.00%", "0.00%", "0"}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(RowCells(report, row.label), row.expected) << row.label << "\n" << report;
    }

    // each row's map holds the texts printed; its other keys stay "/"
    const std::map<std::string, std::string> l2Local = {
        {"die0", "68.00%"}, {"die1", "8.00%"}, {"system", "76.00%"}, {"counts", "760"}};
    // Every key other than die0, die1, system and counts must hold "/", and counts must be
    // present.
    for (const auto& [key, text] : c.m_L2HitLocalMap) {
        const auto shown = l2Local.find(key);
        EXPECT_EQ(text, shown == l2Local.end() ? "/" : shown->second) << key;
    }
    EXPECT_EQ(c.m_L2HitLocalMap.count("counts"), 1u);
    EXPECT_EQ(c.m_L3HitRemoteChipMap.at("die1"), "60.00%");
    // one locality from its terms and its level's total gives the row's cells
    CacheDDRAccess::Cells alone;
    // The flagged term adds and the unflagged ones subtract, as the expected cells show: (800 +
    // 200) - (40 + 60) - (80 + 60) = 760 of 1000, or 76.00%.
    c._GetCacheDDRAccess({{CacheDDRAccess::CodeText(ModelCode("Q60", "L2_Hit")), true},
                          {CacheDDRAccess::CodeText(ModelCode("Q60", "LoadRL2Hit_IntraCluster")), false},
                          {CacheDDRAccess::CodeText(ModelCode("Q60", "StoreRL2Hit_IntraCluster")), false}},
                         1000, &alone);
    EXPECT_EQ(alone, l2Local);
}

TEST_F(CacheDDRAccessTest, Q60TwoSocketsFourDiesAndLevelsWithoutHits)
{
    UseMachine("q60-2s");
    CacheDDRAccess c(-1, "0-1,24-25,48-49,72-73", {});
    // The four CPU pairs fall on four dies, two CPUs each, which the rates below rely on.
    ASSERT_EQ(c.m_dieCount, 4);
    // DDR: remote-chip loads 10, 20, 30, 40 per CPU over 2 seconds; no L2 or L3 hits
    const std::string report = Report(c, {{ModelCode("Q60", "LoadLDDR_Remote_InterChip"), {10, 20, 30, 40}}}, 2);
    // 40, 80, 120, 160 of 400
    EXPECT_EQ(RowCells(report, "DDR Access Remote Chip:"),
              (Cells{"10.00%", "20.00%", "30.00%", "40.00%", "100.00%", "400"}))
        << report;
    // Zero hits over a zero total give nan% in every cell and a count of 0.
    EXPECT_EQ(RowCells(report, "L3 Hit Local  Cluster :"), (Cells{"nan%", "nan%", "nan%", "nan%", "nan%", "0"}));
    EXPECT_EQ(RowCells(report, "L2 Hit Remote Cluster :"), (Cells{"nan%", "nan%", "nan%", "nan%", "nan%", "0"}));
}

TEST_F(CacheDDRAccessTest, LocalL2NeverShowsANegativeCount)
{
    UseMachine("q60-1s2d");
    CacheDDRAccess c(-1, "0-7", {});
    // estimated remote hits above all hits (multiplexing)
    const std::string report = Report(c, {{ModelCode("Q60", "L2_Hit"), {10, 10}}, {ModelCode("Q60", "LoadRL2Hit_IntraCluster"), {20, 20}}}, 1);
    // L2 hits are 40 per die and remote loads 80 per die, so local would be 40 - 80 = -40; it is
    // held at zero. Remote keeps its 80 per die over the 80 total hits: 100% each, 200% for
    // system, and a count of 160.
    EXPECT_EQ(RowCells(report, "L2 Hit Local  Cluster :"), (Cells{"0.00%", "0.00%", "0.00%", "0"})) << report;
    EXPECT_EQ(RowCells(report, "L2 Hit Remote Cluster :"), (Cells{"100.00%", "100.00%", "200.00%", "160"}));
}

// events is the size of the model's event table; l2Rows tells whether the report opens with the L2
// rows.
struct ModelCase {
    const char* machine;
    const char* model;
    size_t events;
    bool l2Rows;
};

TEST_F(CacheDDRAccessTest, EventTableAndRowsFollowTheModel)
{
    const std::vector<ModelCase> cases = {
        {"q60-1s2d", "Q60", 15, true},
        {"q60b-1s", "Q60B", 12, false},
        {"q60c", "Q60C", 12, false},
        {"q60e-1s", "Q60E", 12, false},
        {"q60f", "Q60F", 12, false},
    };
    for (const auto& model : cases) {
        // The sysroot is set for this iteration only, so each collector is built against its own
        // machine.
        ScopedEnv root("QUENDAR_SYSROOT", FixtureMachine(model.machine));
        CacheDDRAccess c(-1, "0-3", {});
        EXPECT_EQ(c.m_perfEvents.size(), model.events) << model.machine;
        // 100 local L3 loads a second per CPU of die 0, nothing else on L3
        const std::string report = Report(c, {{ModelCode(model.model, "LoadL3Hit_IntraCluster"), {100, 100}}}, 1);
        const std::vector<std::string> lines = Lines(report);
        ASSERT_GE(lines.size(), 4u) << model.machine;
        // The fourth line is the first data row: L2 local where the model has L2 rows, L3 local
        // otherwise.
        EXPECT_EQ(lines[3].compare(0, 23, model.l2Rows ? "L2 Hit Local  Cluster :" : "L3 Hit Local  Cluster :"), 0)
            << model.machine << "\n" << report;
        EXPECT_EQ(RowCells(report, "L2 Hit Local  Cluster :").empty(), !model.l2Rows) << model.machine;
        // CPUs 0-3 all lie on die 0, so 100 loads each for one second make 400 of 400.
        EXPECT_EQ(RowCells(report, "L3 Hit Local  Cluster :"), (Cells{"100.00%", "0.00%", "100.00%", "400"}))
            << model.machine << "\n" << report;
    }
}

TEST_F(CacheDDRAccessTest, ModelOutsideTheTablesCountsNothing)
{
    UseMachine("q50");
    CacheDDRAccess c(-1, "0-3", {});
    EXPECT_TRUE(c.m_perfEvents.empty());
    PrepareCounts(c);
    ::testing::internal::CaptureStderr();
    // With an empty event table the report is empty, and the only output is one line on stderr.
    EXPECT_EQ(c.GetPrintStr(c.m_perfEvents, 1), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "perf count is empty\n");
}

TEST_F(CacheDDRAccessTest, CpuListOrderAndUnselectedDie)
{
    UseMachine("q60-1s2d");
    const DieRates rates = {{ModelCode("Q60", "LoadLDDR_Local_IntraChip"), {30, 10}}, {ModelCode("Q60", "LoadLDDR_Remote_IntraChip"), {10, 30}}};
    struct CpuCase {
        const char* cpus;
        Cells local;
    };
    // One CPU per die, in either order, gives the same cells: local 30 + 10 of 40 + 40 hits. With
    // only die 1, its 4 CPUs give local 40 of 160, and die 0 shows 0.00%, not "/".
    const std::vector<CpuCase> cases = {
        // one CPU per die: local 30 + 10 of 80 hits
        {"5,1", {"37.50%", "12.50%", "50.00%", "40"}},
        {"1,5", {"37.50%", "12.50%", "50.00%", "40"}},
        // die 0 not selected: 0.00%, die 1 local 40 of 160
        {"4-7", {"0.00%", "25.00%", "25.00%", "40"}},
    };
    for (const auto& row : cases) {
        CacheDDRAccess c(-1, row.cpus, {});
        EXPECT_EQ(RowCells(Report(c, rates, 1), "DDR Access Local  Die :"), row.local) << row.cpus;
    }
}

TEST_F(CacheDDRAccessTest, ProcessOfMoreThan128ThreadsFillsOnlySystemAndCount)
{
    UseMachine("q60-1s2d");
    // The 130 threads put the process past 128 threads, and it is counted as CPU -1.
    ThreadCrowd crowd(130);
    CacheDDRAccess c(static_cast<int>(::getpid()), "-1", {});
    ASSERT_EQ(c.m_cpuIntVec, CoreList{-1});
    const std::string report = Report(c, {{ModelCode("Q60", "LoadLDDR_Local_IntraChip"), {3, 3}}, {ModelCode("Q60", "StoreLDDR_Local_IntraChip"), {1, 1}}}, 1);
    const Cells local = RowCells(report, "DDR Access Local  Die :");
    ASSERT_EQ(local.size(), 4u) << report;
    EXPECT_EQ(local[0], "/");
    EXPECT_EQ(local[1], "/");
    EXPECT_EQ(local[2], "100.00%");
    // All DDR traffic here is local, so system is 100%; the count is only checked to be non-zero.
    EXPECT_NE(local[3], "0");
    EXPECT_EQ(RowCells(report, "DDR Access Remote Die :"), (Cells{"/", "/", "0.00%", "0"})) << report;
}

}  // namespace
