// What the data files say each figure is, from collectors fed known counts
// through the recorder that writes perf_info.json, perf_info.csv and
// perf_info.html: each die's own ratio beside its part of the TOTAL, the
// bytes of a MB/s, the periods' mean, minimum and maximum beside the running
// average, and the top-down lines whose children add up to more than them.
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CacheDDRAccess.h"
#include "CacheTLBMissRatio.h"
#include "CollectorFixture.h"
#include "CoreEvents.h"
#include "L1CL2CBandWidth.h"
#include "PrefetchHits.h"
#include "RunRecorder.h"
#include "RunRecordsOf.h"
#include "TopDown.h"

namespace {

using Json = nlohmann::json;

// Rates per second and CPU by event code; codes not named count nothing.
using Rates = std::map<int, double>;

class DataFilesMeaningTest : public CollectorFixture {
protected:
    // A new run of its own directory.
    void Record(const std::vector<Ostrum*>& collectors, int periods)
    {
        m_run = "run" + std::to_string(++m_runs);
        m_dir.Write(m_run + "/perf_info.txt", "");
        m_recorder = std::make_unique<RunRecorder>();
        m_recorder->SetOptions({"all"}, {}, -1, "-1", "", {});
        m_recorder->Start(RunShapeOf(collectors), m_dir.Sub(m_run + "/perf_info.txt"), 1, periods);
    }

    // One period of one second at these rates, printed and recorded.
    void Period(int index, const std::vector<Ostrum*>& collectors, const Rates& rates)
    {
        for (Ostrum* collector : collectors) {
            FeedPeriod(
                *collector,
                [&rates](PerfEvent event, int) {
                    const auto rate = rates.find(event.second);
                    return rate == rates.end() ? 0.0 : rate->second;
                },
                1);
            collector->GetPrintStr(collector->m_perfEvents, 1);
        }
        m_recorder->EndPeriod(index, RunRecordsOf(collectors));
    }

    // The closing report over the running counts, as the run prints it.
    void Average(const std::vector<Ostrum*>& collectors)
    {
        for (Ostrum* collector : collectors) {
            collector->m_perfCountResMap = collector->m_perfCountResAverageMap;
            collector->GetPrintStr(collector->m_perfEvents, 1);
        }
        m_recorder->EndAverage(RunRecordsOf(collectors));
    }

    Json Document() const { return Json::parse(TempDir::Read(m_dir.Sub(m_run + "/perf_info.json"))); }
    // The periods ended so far, as the run appended them (one a line).
    Json Periods() const
    {
        Json periods = Json::array();
        std::istringstream lines(TempDir::Read(m_dir.Sub(m_run + "/perf_info_periods.jsonl")));
        for (std::string line; std::getline(lines, line);) {
            periods.push_back(Json::parse(line));
        }
        return periods;
    }
    std::string Csv() const { return TempDir::Read(m_dir.Sub(m_run + "/perf_info.csv")); }
    std::string Page() const { return TempDir::Read(m_dir.Sub(m_run + "/perf_info.html")); }

    std::unique_ptr<RunRecorder> m_recorder;
    std::string m_run;
    int m_runs = 0;
};

// The figure of a row and column ("die" with its die, "total", "value") in
// one report of a period (or the average) of the document.
Json FigureOf(const Json& period, const std::string& report, const std::string& row, const std::string& column,
              int die = -1)
{
    for (const Json& entry : period["reports"]) {
        if (entry["report"] != report) {
            continue;
        }
        for (const Json& figure : entry["figures"]) {
            if (figure["row"] == row && figure["column"] == column && (die < 0 || figure["die"] == die)) {
                return figure;
            }
        }
    }
    ADD_FAILURE() << "no figure " << report << "/" << row << "/" << column << die;
    return Json();
}

// Whether a CSV text holds a line that starts with `first` and ends with `last`.
bool HasLine(const std::string& csv, const std::string& first, const std::string& last)
{
    std::istringstream lines(csv);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.size() >= first.size() + last.size() && line.compare(0, first.size(), first) == 0 &&
            line.compare(line.size() - last.size(), last.size(), last) == 0) {
            return true;
        }
    }
    return false;
}

// Four CPUs on each of the four dies of two sockets, the same rates on
// every CPU: each die holds a quarter of every reference, so a die's part of
// the TOTAL is a quarter of its own ratio.
const char* const kFourDies = "0-3,24-27,48-51,72-75";

struct DieRatioCase {
    const char* what;
    std::function<std::unique_ptr<Ostrum>()> make;
    const char* report;
    const char* row;
    Rates rates;
    double ownRatio;  // every die's own ratio, in %
};

TEST_F(DataFilesMeaningTest, EachDieCellCarriesTheDiesOwnRatioBesideItsPartOfTheTotal)
{
    UseMachine("q60-2s");
    auto code = [](const char* name) { return ModelCode("Q60", name); };
    const std::vector<DieRatioCase> cases = {
        {"L1D misses 10 of 100 references on every CPU",
         [] { return std::make_unique<CacheTLBMissRatio>(-1, kFourDies, ParamMap{}); }, "Cache and TLB Miss Ratio",
         "L1D Cache Miss", Rates{{CoreEvent::L1D_CACHE_REFILL, 10}, {CoreEvent::L1D_CACHE, 100}}, 10.0},
        {"local L3 hits 40 of 80 L3 hits on every CPU",
         [] { return std::make_unique<CacheDDRAccess>(-1, kFourDies, ParamMap{}); }, "Cache and DDR Hit Ratio",
         "L3 Hit Local Cluster",
         Rates{{code("LoadL3Hit_IntraCluster"), 30},
               {code("StoreL3Hit_IntraCluster"), 10},
               {code("LoadL3Hit_InterCluster"), 10},
               {code("StoreL3Hit_InterCluster"), 10},
               {code("LoadRL3Hit_InterChip"), 10},
               {code("StoreRL3Hit_InterChip"), 10}},
         50.0},
        {"L1D miss prefetches 10 of 40 prefetch requests on every CPU",
         [] { return std::make_unique<PrefetchHits>(-1, kFourDies, ParamMap{}); }, "Prefetch Hit Rate Evaluation",
         "L1D Cache Miss Prefetch",
         Rates{{code("L1D Cache Miss Prefetch"), 10},
               {code("Prefetch Request"), 40},
               {code("SMS Good Prefetch"), 30},
               {code("MOP Good Prefetch"), 50},
               {code("SMS Bad Prefetch"), 10},
               {code("MOP Bad Prefetch"), 10}},
         25.0},
    };
    for (const DieRatioCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Ostrum> collector = c.make();
        ASSERT_EQ(collector->m_dieCount, 4);
        PrepareCounts(*collector);
        Record({collector.get()}, 1);
        Period(0, {collector.get()}, c.rates);
        // Stopped after it: the document and the page hold the period.
        m_recorder->Stop();
        const Json doc = Document();
        for (int die = 0; die < 4; ++die) {
            const Json figure = FigureOf(doc["periods"][0], c.report, c.row, "die", die);
            // The printed cell keeps its value and is named for what it is.
            EXPECT_DOUBLE_EQ(figure["value"].get<double>(), c.ownRatio / 4) << figure;
            EXPECT_EQ(figure["die_share_of_total"], figure["value"]) << figure;
            EXPECT_DOUBLE_EQ(figure["die_ratio"].get<double>(), c.ownRatio) << figure;
        }
        char ownText[32];
        std::snprintf(ownText, sizeof(ownText), ",die2_ratio,%.2f,%%\r\n", c.ownRatio);
        EXPECT_NE(Csv().find(std::string(c.row) + ownText), std::string::npos) << Csv();
        // The page's dies side by side show each die's own ratio; its table
        // of figures the die cells as printed, the parts.
        const std::string page = Page();
        char ownCell[64];
        std::snprintf(ownCell, sizeof(ownCell), "\">%.2f</td>", c.ownRatio);
        char partCell[64];
        std::snprintf(partCell, sizeof(partCell), "<td>CPU0 Die0</td><td class=\"num\">%.2f</td>", c.ownRatio / 4);
        const size_t heat = page.find("<tr class=\"heat\" data-row=\"" + std::string(c.row) + "\">");
        ASSERT_NE(heat, std::string::npos) << page;
        const std::string heatRow = page.substr(heat, page.find("</tr>", heat) - heat);
        EXPECT_NE(heatRow.find(ownCell), std::string::npos) << heatRow;
        EXPECT_NE(page.find("<tr class=\"summary\"><td>" + std::string(c.row) + "</td>" + partCell), std::string::npos)
            << page;
    }
}

TEST_F(DataFilesMeaningTest, BandwidthFiguresSayAMegabyteIsTwoToTheTwentiethBytes)
{
    UseMachine("q60-2s");
    L1CL2CBandWidth collector(-1, "0", {});
    PrepareCounts(collector);
    Record({&collector}, 1);
    // 65536 L1D accesses of 16 bytes a second: 2^20 bytes a second.
    Period(0, {&collector}, Rates{{CoreEvent::L1D_CACHE, 65536}});
    const Json figure = FigureOf(Periods()[0], "Cache and DDR Bandwidth", "L1 Cache BW", "total");
    EXPECT_EQ(figure["value"], 1.0) << figure;
    EXPECT_EQ(figure["unit"], "MB/s");
    EXPECT_EQ(figure["unit_bytes"], 1048576);
}

TEST_F(DataFilesMeaningTest, TheMeanOfThePeriodsStandsBesideTheRunningAverage)
{
    UseMachine("q60-2s");
    TopDown collector(-1, "0", {});
    PrepareCounts(collector);
    Record({&collector}, 3);
    const int instructions = CoreEvent::INST_RETIRED;
    Period(0, {&collector}, Rates{{instructions, 100}});
    Period(1, {&collector}, Rates{{instructions, 200}});
    Period(2, {&collector}, Rates{{instructions, 300}});
    Average({&collector});

    const Json doc = Document();
    const char* const report = "Top-down Analysis Summary";
    const char* const row = "Total Execution Instruction";
    // The text's average: (((100 + 200) / 2) + 300) / 2.
    EXPECT_EQ(FigureOf(doc["average"], report, row, "value")["value"], 225);
    EXPECT_EQ(doc["average_kind"], "running");
    EXPECT_NE(doc["average_rule"].get<std::string>().find("(previous + this period's count) / 2"), std::string::npos);
    const Json summary = FigureOf(doc["periods_summary"], report, row, "value");
    EXPECT_EQ(doc["periods_summary"]["periods"], 3);
    EXPECT_EQ(summary["mean"], 200.0) << summary;
    EXPECT_EQ(summary["min"], 100) << summary;
    EXPECT_EQ(summary["max"], 300) << summary;
    EXPECT_EQ(summary["periods_with_value"], 3);
    // No cycles were counted: IPC printed nan in every period, so it has no
    // mean rather than a mean of nothing.
    const Json ipc = FigureOf(doc["periods_summary"], report, "Instructions Per Cycle", "value");
    EXPECT_EQ(ipc["periods_with_value"], 0);
    EXPECT_TRUE(ipc["mean"].is_null());

    const std::string csv = Csv();
    for (const auto& [period, value] : {std::make_pair("mean,", "200"), std::make_pair("min,", "100"),
                                        std::make_pair("max,", "300"), std::make_pair("average,", "225")}) {
        EXPECT_TRUE(HasLine(csv, period, std::string(",Total Execution Instruction,value,") + value + ",instructions"))
            << period << "\n" << csv;
    }
    const std::string page = Page();
    EXPECT_NE(page.find("<td>Total Execution Instruction</td><td></td><td class=\"num\">200.00</td>"
                        "<td class=\"num\">100</td><td class=\"num\">300</td>"),
              std::string::npos)
        << page;
}

// The Q60 model's unit counts (models/q60.json): its Back-End splits
// Resource Bound over its stall events, of which Other_stall subtracts only
// the integer ptag stalls, so the CC and VFP ptag stalls are counted twice.
struct FlagCase {
    const char* what;
    double ccPtag;
    double vfpPtag;
    bool flagged;
};

TEST_F(DataFilesMeaningTest, ATopDownLineWhoseChildrenAddUpToMoreIsFlagged)
{
    UseMachine("q60-2s");
    const std::map<std::string, double> counts = {
        {"FetchBubbles", 2200}, {"L2ITLBRef", 4},         {"L2ITLBMiss", 1},       {"Cycles", 1000},
        {"L2ICacheRef", 21},    {"L2ICacheMiss", 1},      {"BP_Mis_Pred", 16},     {"OoO_Flush", 4},
        {"SP_Flush", 15},       {"FetchBubblesExceedMIW", 500}, {"DecodedInsts", 1200}, {"RetiredInsts", 800},
        {"IndirectBranchMisp", 2}, {"BLXMisp", 1},        {"BLMisp", 1},           {"RETMisp", 4},
        {"NukeFlush", 1},       {"ResourceBound", 400},   {"SyncStall", 100},      {"RobStall", 50},
        {"IntPtagStall", 20},   {"SaveopStall", 80},      {"PCbufStall", 60},      {"ExeStallCycle", 600},
        {"MemStallLoad", 200},  {"MemStallStore", 100},   {"ExeStallDiv", 5},      {"FSUStall", 5},
        {"AluIsqStall", 50},    {"LsuIsqStall", 30},      {"MemStallL1Miss", 120}, {"FsuIsqStall", 20},
        {"MemStallL2Miss", 70},
    };
    for (const FlagCase& c : {FlagCase{"CC and VFP ptag stalls counted twice", 30, 70, true},
                              FlagCase{"no CC or VFP ptag stall: the children add up", 0, 0, false}}) {
        SCOPED_TRACE(c.what);
        TopDown collector(-1, "0", {});
        PrepareCounts(collector);
        Rates rates;
        for (const auto& [name, code] : collector.m_topDownDesc) {
            const auto count = counts.find(name);
            rates[code] = count != counts.end() ? count->second : 0;
        }
        rates[collector.m_topDownDesc.at(21).second] = c.ccPtag;   // CCPtagStall
        rates[collector.m_topDownDesc.at(22).second] = c.vfpPtag;  // VFPPtagStall
        ASSERT_EQ(collector.m_topDownDesc.at(21).first, "CCPtagStall");
        ASSERT_EQ(collector.m_topDownDesc.at(22).first, "VFPPtagStall");
        Record({&collector}, 1);
        Period(0, {&collector}, rates);

        const Json figure = FigureOf(Periods()[0], "Top-down Analysis Summary", "Resource Bound", "value");
        const bool flagged = figure.contains("flags");
        ASSERT_EQ(flagged, c.flagged) << figure;
        // Resource Bound is 400 / 1000 of B; its children (400 + CC + VFP) / 1000.
        if (flagged) {
            ASSERT_EQ(figure["flags"].size(), 1u) << figure;
            EXPECT_EQ(figure["flags"][0]["flag"], "children_exceed");
            EXPECT_NEAR(figure["flags"][0]["percent"].get<double>(), figure["value"].get<double>() * 500 / 400,
                        0.01);
            EXPECT_FALSE(figure["flags"][0]["reason"].get<std::string>().empty());
        }
        EXPECT_EQ(Csv().find(",Resource Bound,flag_children_exceed,") != std::string::npos, c.flagged);
        m_recorder->Stop();  // the page is written at the stop
        EXPECT_EQ(Page().find("data-row=\"Resource Bound\" data-flag=\"children_exceed\"") != std::string::npos,
                  c.flagged);
    }
}

}  // namespace
