// A run's page from hand-made documents: what each view shows for the
// figures given, a run of one period, a run killed before its summary,
// Ostrum's own cost when recorded, and text from the machine, the process
// and the BIOS escaped.
#include "RunPage.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "HtmlText.h"
#include "MachineContext.h"
#include "MachineContextJson.h"

namespace {

using Json = nlohmann::ordered_json;

Json Die(const std::string& row, int die, Json value, Json ownRatio = Json())
{
    Json figure = {{"row", row}, {"column", "die"}, {"die", die}, {"processor", die / 2},
                   {"label", "CPU" + std::to_string(die / 2) + " Die" + std::to_string(die % 2)},
                   {"value", value}, {"unit", ownRatio.is_null() ? "MB/s" : "%"}};
    if (!ownRatio.is_null()) {
        figure["die_share_of_total"] = value;
        figure["die_ratio"] = ownRatio;
    }
    return figure;
}

Json Line(const std::string& row, int level, Json value, const std::string& unit = "%")
{
    return {{"row", row}, {"column", "value"}, {"level", level}, {"value", value}, {"unit", unit}};
}

// A period of a bandwidth report over four dies and a top-down report.
Json Period(int index, double scale)
{
    Json bandwidth = {{"report", "Cache and DDR Bandwidth"}, {"part", "l3-ddr"}, {"figures", Json::array()},
                      {"events", Json::array()}};
    const double dies[] = {100, 400, 200, 300};
    for (int die = 0; die < 4; ++die) {
        bandwidth["figures"].push_back(Die("DDR RD BW", die, static_cast<long>(dies[die] * scale)));
    }
    bandwidth["figures"].push_back({{"row", "DDR RD BW"}, {"column", "total"}, {"value", 1000 * scale},
                                    {"unit", "MB/s"}, {"unit_bytes", 1048576}});
    Json topdown = {{"report", "Top-down Analysis Summary"}, {"part", "topdown"}, {"events", Json::array()}};
    Json resource = Line("Resource Bound", 1, 9.6);
    resource["flags"] = Json::array({{{"flag", "children_exceed"}, {"reason", "its children add up to 10.24 %"},
                                      {"percent", 10.24}}});
    topdown["figures"] = Json::array({Line("Instructions Per Cycle", 0, 1.5 * scale, "instructions/cycle"),
                                      Line("Front-End Bound", 0, 20.0), Line("Front-End Latency", 1, 12.0),
                                      Line("iTLB Miss", 2, 3.0), Line("L1 iTLB Miss", 3, 1.5),
                                      Line("Back-End Bound", 0, 80.0), resource, Line("Sync_stall", 2, 4.8)});
    return {{"period", index}, {"start", "2026-01-01T00:00:00.000+00:00"}, {"length_s", 1.5},
            {"multiplexed", false}, {"lowest_running_share", 1.0},
            {"reports", Json::array({bandwidth, topdown})}};
}

Json Document(int periods)
{
    Json doc = {{"schema_version", 2},
                {"tool", {{"name", "ostrum"}, {"version", "5.1"}}},
                {"machine", {{"processor_model", "Q60"}, {"processors", 2}, {"dies", 4}, {"cpus", 96}}},
                {"bios_changes_pending", false},
                {"options", {{"modes", {"bandwidth", "topdown"}}, {"interval_s", 1}, {"periods", periods}}},
                {"started", "2026-01-01T00:00:00.000+00:00"},
                {"complete", true},
                {"periods", Json::array()}};
    for (int i = 0; i < periods; ++i) {
        doc["periods"].push_back(Period(i, i + 1));
    }
    return doc;
}

size_t Count(const std::string& text, const std::string& needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

// The element that starts with `start`, up to its closing `end`.
std::string Element(const std::string& page, const std::string& start, const std::string& end)
{
    const size_t at = page.find(start);
    if (at == std::string::npos) {
        return "";
    }
    return page.substr(at, page.find(end, at) - at);
}

TEST(RunPage, EachFigureHasItsMeanMinimumMaximumAndLastValue)
{
    // Without periods_summary (a run killed before its end) the page works
    // them out from the periods; with it, it shows the document's own.
    for (const bool summarised : {false, true}) {
        SCOPED_TRACE(summarised ? "periods_summary" : "no periods_summary");
        Json doc = Document(3);
        // Period 1 printed no value for die 3: left out of its figures.
        doc["periods"][1]["reports"][0]["figures"][3]["value"] = nullptr;
        doc["periods"][1]["reports"][0]["figures"][3]["text"] = "/";
        if (summarised) {
            doc["periods_summary"] = {
                {"periods", 3},
                {"reports",
                 Json::array({{{"report", "Cache and DDR Bandwidth"}, {"part", "l3-ddr"},
                               {"figures", Json::array({{{"row", "DDR RD BW"}, {"column", "die"}, {"die", 3},
                                                         {"periods_with_value", 2}, {"mean", 7.25},
                                                         {"min", 6}, {"max", 8.5}}})}}})}};
        }
        const std::string page = RunPageText(doc);
        EXPECT_EQ(Count(page, "<tr class=\"summary\">"), 5u + 8u) << page;
        // Die 3 printed 300, nothing, 900: mean 600, min 300, max 900, last 900.
        const std::string expected = summarised ? "<td class=\"num\">7.25</td><td class=\"num\">6</td>"
                                                  "<td class=\"num\">8.50</td><td class=\"num\">900</td>"
                                                : "<td class=\"num\">600.00</td><td class=\"num\">300</td>"
                                                  "<td class=\"num\">900</td><td class=\"num\">900</td>";
        EXPECT_NE(page.find("<tr class=\"summary\"><td>DDR RD BW</td><td>CPU1 Die1</td>" + expected),
                  std::string::npos)
            << Element(page, "<table class=\"summary\"", "</table>");
        EXPECT_NE(page.find("<td>MB/s (1 MB = 1048576 bytes)</td>"), std::string::npos);
    }
}

TEST(RunPage, TheTopDownLinesStandAsATreeWithTheirShares)
{
    const std::string page = RunPageText(Document(2));
    const std::string tree = Element(page, "<section class=\"tree\"", "</section>");
    ASSERT_FALSE(tree.empty()) << page;
    // Nested: each line inside the list of the line above it; the head
    // (IPC) is not a node.
    const std::vector<std::string> order = {
        "data-level=\"1\" data-row=\"Front-End Bound\"", "<ul class=\"tree\">",
        "data-level=\"2\" data-row=\"Front-End Latency\"", "<ul class=\"tree\">",
        "data-level=\"3\" data-row=\"iTLB Miss\"", "<ul class=\"tree\">",
        "data-level=\"4\" data-row=\"L1 iTLB Miss\"", "</ul>", "</ul>", "</ul>",
        "data-level=\"1\" data-row=\"Back-End Bound\"", "<ul class=\"tree\">",
        "data-level=\"2\" data-row=\"Resource Bound\" data-flag=\"children_exceed\"", "<ul class=\"tree\">",
        "data-level=\"3\" data-row=\"Sync_stall\""};
    size_t at = 0;
    for (const std::string& step : order) {
        const size_t next = tree.find(step, at);
        ASSERT_NE(next, std::string::npos) << "after " << at << ": " << step << "\n" << tree;
        at = next + step.size();
    }
    EXPECT_EQ(tree.find("data-row=\"Instructions Per Cycle\""), std::string::npos);
    // Shares of the line above: 12 of 20, 4.8 of 9.6; the first level's of its sum.
    EXPECT_NE(tree.find("60.00 % of Front-End Bound"), std::string::npos) << tree;
    EXPECT_NE(tree.find("50.00 % of Resource Bound"), std::string::npos) << tree;
    EXPECT_NE(tree.find("20.00 % of the first level"), std::string::npos) << tree;
    EXPECT_NE(tree.find("<div class=\"stack\""), std::string::npos);
    EXPECT_NE(tree.find("li class=\"node flagged\""), std::string::npos);
}

TEST(RunPage, TheDiesStandSideBySideWithTheHighestNamed)
{
    Json doc = Document(2);
    // A ratio report whose die cells are parts of the TOTAL: the map shows
    // each die's own ratio (the second die is the highest), not the parts.
    Json ratios = {{"report", "Cache and TLB Miss Ratio"}, {"part", "cache-miss"}, {"events", Json::array()}};
    ratios["figures"] = Json::array({Die("L2D Cache Miss", 0, 1.0, 4.0), Die("L2D Cache Miss", 1, 3.0, 12.0),
                                     Die("L1I Cache Miss", 0, 0.5, 2.0), Die("L1I Cache Miss", 1, 0.5, 2.0)});
    for (Json& period : doc["periods"]) {
        period["reports"].push_back(ratios);
    }
    const std::string page = RunPageText(doc);
    const std::string bandwidth = Element(page, "<tr class=\"heat\" data-row=\"DDR RD BW\">", "</tr>");
    // Means over the periods (x1, x2): 150, 600, 300, 450; die 1 is CPU0 Die1.
    EXPECT_NE(bandwidth.find(">600.00</td>"), std::string::npos) << bandwidth;
    EXPECT_NE(bandwidth.find("<td class=\"hottest\">CPU0 Die1</td>"), std::string::npos) << bandwidth;
    // The palest cell is the row's lowest, the darkest its highest.
    EXPECT_NE(bandwidth.find("rgba(214,60,32,0.08)\">150.00"), std::string::npos) << bandwidth;
    EXPECT_NE(bandwidth.find("rgba(214,60,32,0.70)\">600.00"), std::string::npos) << bandwidth;
    const std::string l2 = Element(page, "<tr class=\"heat\" data-row=\"L2D Cache Miss\">", "</tr>");
    EXPECT_NE(l2.find(">12.00</td>"), std::string::npos) << l2;
    EXPECT_EQ(l2.find(">3.00</td>"), std::string::npos) << l2;
    EXPECT_NE(l2.find("<td class=\"hottest\">CPU0 Die1</td>"), std::string::npos) << l2;
    // Dies alike: none is named.
    const std::string even = Element(page, "<tr class=\"heat\" data-row=\"L1I Cache Miss\">", "</tr>");
    EXPECT_NE(even.find("<td class=\"hottest\"></td>"), std::string::npos) << even;
    // The top-down report has no dies: no map.
    EXPECT_EQ(page.find("<table class=\"heatmap\" data-report=\"Top-down"), std::string::npos);
}

TEST(RunPage, AReportThatCountedNothingShowsWhyInPlaceOfItsTable)
{
    // The bandwidth report's L3/DDR part found no uncore device; the
    // top-down report counted. What the document holds is shown escaped,
    // and an entry of the list that is not text is left out.
    Json doc = Document(2);
    for (Json& period : doc["periods"]) {
        Json& uncore = period["reports"][0];
        uncore["figures"] = Json::array();
        uncore["not_counted"] = {
            {"reason", "This OS is not support uncore events, L3 and DDR BW can't get <b>"},
            {"devices_looked_for", {"/sys/bus/event_source/devices/vexa_sccl1_hha2", 7, "/sys/x/vexa_sccl*_ddrc*"}}};
    }
    const std::string page = RunPageText(doc);
    const std::string figures = Element(page, "<h2 id=\"figures\">", "<h2 id=\"tree\">");
    const std::string heading = "<h3>Cache and DDR Bandwidth <small>(l3-ddr)</small></h3>\n";
    const std::string note = Element(figures, heading, "</div>");
    ASSERT_FALSE(note.empty()) << figures;
    EXPECT_NE(note.find("<div class=\"note not-counted\" data-report=\"Cache and DDR Bandwidth\" "
                        "data-part=\"l3-ddr\">"),
              std::string::npos)
        << note;
    EXPECT_NE(note.find("Not counted: This OS is not support uncore events, L3 and DDR BW can&#39;t get &lt;b&gt;"),
              std::string::npos)
        << note;
    EXPECT_NE(note.find("<li><code>/sys/bus/event_source/devices/vexa_sccl1_hha2</code></li>\n"
                        "<li><code>/sys/x/vexa_sccl*_ddrc*</code></li>\n</ul>"),
              std::string::npos)
        << note;
    // In place of its table, not beside it; the other report keeps its own.
    EXPECT_EQ(figures.find("<table class=\"summary\" data-report=\"Cache and DDR Bandwidth\""), std::string::npos)
        << figures;
    EXPECT_EQ(Count(figures, "<tr class=\"summary\">"), 8u) << figures;
    EXPECT_EQ(Count(figures, "not-counted"), 1u);
    // A report that counted says nothing of the kind.
    EXPECT_EQ(RunPageText(Document(2)).find("not-counted"), std::string::npos);
}

TEST(RunPage, TimeRunsAlongTheChartsAndOnePeriodIsShownAsBars)
{
    struct Case {
        int periods;
        size_t lineCharts;
        size_t barCharts;
        const char* label;  // on the time axis, or the one period's length
    };
    for (const Case& c : {Case{3, 3, 0, ">4.5 s</text>"}, Case{1, 0, 3, "One period (1.5 s)"}}) {
        SCOPED_TRACE(c.periods);
        const std::string page = RunPageText(Document(c.periods));
        // DDR RD BW, the first level of the tree, IPC.
        EXPECT_EQ(Count(page, "<figure class=\"chart line\""), c.lineCharts);
        EXPECT_EQ(Count(page, "<figure class=\"chart bars\""), c.barCharts);
        EXPECT_NE(page.find(c.label), std::string::npos) << Element(page, "<h2 id=\"charts\">", "</section>");
    }
}

TEST(RunPage, OstrumsOwnCostIsShownWhenTheDocumentRecordsIt)
{
    Json costed = Document(2);
    for (int i = 0; i < 2; ++i) {
        costed["periods"][i]["own_cost"] = {{"cpu_user_s", 0.02}, {"cpu_system_s", 0.01},
                                            {"cpu_percent_of_one_cpu", 2.0 + i}, {"counters_read", 512},
                                            {"read_s", 0.004}};
    }
    costed["own_cost_summary"] = {{"periods", 2}, {"cpu_percent_of_one_cpu_mean", 2.5},
                                  {"cpu_percent_of_one_cpu_max", 3.0}, {"counters_read_per_period", 512},
                                  {"read_s_per_period_mean", 0.004}};
    const std::string page = RunPageText(costed);
    const std::string section = Element(page, "<h2 id=\"own-cost\">", "<h2 id=\"events\">");
    ASSERT_FALSE(section.empty()) << page;
    EXPECT_EQ(Count(section, "<tr class=\"cost\">"), 2u);
    EXPECT_NE(section.find("<td class=\"num\">1</td><td class=\"num\">0.02</td><td class=\"num\">0.01</td>"
                           "<td class=\"num\">3.00</td><td class=\"num\">512</td>"),
              std::string::npos)
        << section;
    EXPECT_NE(section.find("% of one CPU, mean</th><td class=\"num\">2.50</td>"), std::string::npos) << section;

    EXPECT_EQ(RunPageText(Document(2)).find("own-cost"), std::string::npos);
}

// A grouped run says so, with each report's groups and the figures split
// over several of them (their names escaped); an ungrouped one says nothing.
TEST(RunPage, AGroupedRunIsNotedWithItsGroups)
{
    Json grouped = Document(1);
    grouped["grouped"] = true;
    grouped["group_counters"] = 6;
    grouped["counting_groups"] = Json::array(
        {{{"part", "cache-miss"},
          {"groups", Json::array({{{"leader", "L1I_CACHE_REFILL"}, {"members", {"L1I_CACHE"}}},
                                  {{"leader", "L2D_TLB_REFILL"}, {"members", {"L2D_TLB"}}}})},
          {"not_counted_together", Json::array()}},
         {{"part", "topdown"},
          {"groups", Json::array({{{"leader", "Cycles"}, {"members", Json::array()}}})},
          {"not_counted_together", {"Core <Bound>"}}},
         {{"part", "l3-ddr"}, {"groups", Json::array()}, {"not_counted_together", Json::array()}}});
    const std::string page = RunPageText(grouped);
    const std::string note = Element(page, "<p class=\"note grouped\">", "</p>");
    ASSERT_FALSE(note.empty()) << page;
    EXPECT_NE(note.find("at most 6 events a group"), std::string::npos) << note;
    EXPECT_NE(note.find("cache-miss: 2 groups."), std::string::npos) << note;
    EXPECT_NE(note.find("topdown: 1 group (not counted together: Core &lt;Bound&gt;)."), std::string::npos) << note;
    EXPECT_EQ(note.find("l3-ddr"), std::string::npos) << "a report counted without groups is not named";

    EXPECT_EQ(RunPageText(Document(1)).find("note grouped"), std::string::npos);
}

TEST(RunPage, TextFromTheMachineTheProcessAndTheBiosIsEscaped)
{
    const std::string hostile = "<script>alert(1)</script>\"&\xff";
    MachineContext context;
    context.hostName = hostile;
    context.processorModel = "Q60";
    for (int i = 0; i < 12; ++i) {
        context.sysctls.emplace_back("vm.s" + std::to_string(i), std::to_string(i));
    }
    FirmwareInterface bios;
    bios.device = "thinklmi<b>";
    bios.pendingReboot = true;
    bios.attributes = {{"HwPrefetcher", hostile}, {"SMT", std::string("Enabled")}};
    context.firmwareInterfaces.push_back(bios);
    Json doc = Document(1);
    doc["context"] = MachineContextToJson(context);
    doc["bios_changes_pending"] = true;
    doc["process"] = {{"pid", 42}, {"command", hostile}};
    doc["periods"][0]["reports"][0]["figures"][0]["row"] = hostile;

    const std::string page = RunPageText(doc);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;&quot;&amp;"), std::string::npos);
    EXPECT_EQ(page, ValidUtf8(page));
    EXPECT_NE(page.find(HtmlEscape(kBiosChangesPendingLine)), std::string::npos);
    // A long list folds under its count; a short one stays open.
    EXPECT_NE(page.find("<details><summary>12 sysctls</summary>"), std::string::npos);
    EXPECT_NE(page.find("<th>HwPrefetcher</th>"), std::string::npos);
    EXPECT_EQ(page.find("attributes</summary>"), std::string::npos);

    doc["bios_changes_pending"] = false;
    EXPECT_EQ(RunPageText(doc).find(HtmlEscape(kBiosChangesPendingLine)), std::string::npos);
}

TEST(RunPage, PeriodsKeptWithoutTheirPerCpuArraysGiveTheSamePage)
{
    // Per CPU: the lowest share is 0.25 on the second CPU of the first
    // period; a CPU never enabled does not count; an event no CPU counted
    // is "not counted"; an event without per-CPU times has its total's.
    Json doc = Document(2);
    const Json events = Json::array(
        {{{"name", "L1D_CACHE"}, {"type", 8}, {"config", 4}, {"code", "0x0004"}, {"time_enabled_ns", 4000},
          {"time_running_ns", 3000},
          {"per_cpu", {{"cpu", {0, 1, 2}}, {"time_enabled_ns", {1000, 2000, 0}}, {"time_running_ns", {1000, 500, 0}}}}},
         {{"name", "L2D_CACHE"}, {"type", 8}, {"config", 22}, {"code", "0x0016"}, {"time_enabled_ns", 0},
          {"time_running_ns", 0}, {"per_cpu", {{"time_enabled_ns", {0, 0}}, {"time_running_ns", {0, 0}}}}},
         {{"name", "DDR_RD"}, {"type", 40}, {"config", 1}, {"code", "0x0001"}, {"time_enabled_ns", 1000},
          {"time_running_ns", 600}}});
    for (Json& period : doc["periods"]) {
        period["reports"][0]["events"] = events;
    }
    Json kept = doc;
    for (Json& period : kept["periods"]) {
        period = PagePeriod(period);
    }
    EXPECT_EQ(kept["periods"][0]["reports"][0]["events"][0].count("per_cpu"), 0u);
    EXPECT_EQ(kept["periods"][0]["reports"][0]["events"][0]["per_cpu_lowest_share"], 0.25);
    EXPECT_TRUE(kept["periods"][0]["reports"][0]["events"][1]["per_cpu_lowest_share"].is_null());
    const std::string page = RunPageText(doc);
    EXPECT_EQ(RunPageText(kept), page);
    const std::string rows = Element(page, "<table class=\"events\">", "</table>");
    EXPECT_NE(rows.find("<td>L1D_CACHE</td><td class=\"num\">8</td><td>0x0004</td><td></td><td class=\"num\">25.00 %"
                        "</td><td class=\"num\">75.00 %</td>"),
              std::string::npos)
        << rows;
    EXPECT_NE(rows.find("<td>L2D_CACHE</td><td class=\"num\">8</td><td>0x0016</td><td></td><td class=\"num\">not "
                        "counted</td><td class=\"num\">not counted</td>"),
              std::string::npos)
        << rows;
    EXPECT_NE(rows.find("<td class=\"num\">60.00 %</td><td class=\"num\">60.00 %</td>"), std::string::npos) << rows;
}

// A run with everything the page draws from: events counted per CPU and as
// a whole, a multiplexed period, Ostrum's own cost, flags, a top-down tree
// and dies; with its periods_summary (a run that ended) or without (one
// killed before it).
Json FullDocument(bool summarised)
{
    Json doc = Document(3);
    const Json events = Json::array(
        {{{"name", "L1D_CACHE"}, {"type", 8}, {"config", 4}, {"code", "0x0004"}, {"time_enabled_ns", 4000},
          {"time_running_ns", 3000},
          {"per_cpu", {{"cpu", {0, 1, 2}}, {"time_enabled_ns", {1000, 2000, 0}}, {"time_running_ns", {1000, 500, 0}}}}},
         {{"name", "DDR_RD"}, {"type", 40}, {"config", 1}, {"code", "0x0001"}, {"device", "ddrc0"},
          {"time_enabled_ns", 1000}, {"time_running_ns", 600}}});
    for (size_t i = 0; i < doc["periods"].size(); ++i) {
        Json& period = doc["periods"][i];
        period["reports"][0]["events"] = events;
        period["own_cost"] = {{"cpu_user_s", 0.02}, {"cpu_system_s", 0.01}, {"cpu_percent_of_one_cpu", 2.0 + i},
                              {"counters_read", 512}, {"read_s", 0.004}};
    }
    doc["periods"][1]["multiplexed"] = true;
    doc["periods"][1]["lowest_running_share"] = 0.625;
    doc["periods"][2]["length_s"] = 0.75;
    // A figure only the last period printed, without a value.
    doc["periods"][2]["reports"][1]["figures"].push_back(
        {{"row", "Memory Bound"}, {"column", "value"}, {"level", 1}, {"value", nullptr}, {"text", "N/A"}});
    doc["own_cost_summary"] = {{"periods", 3}, {"cpu_percent_of_one_cpu_mean", 3.0},
                               {"cpu_percent_of_one_cpu_max", 4.0}, {"counters_read_per_period", 512},
                               {"read_s_per_period_mean", 0.004}};
    if (summarised) {
        doc["periods_summary"] = {
            {"reports",
             Json::array({{{"report", "Cache and DDR Bandwidth"}, {"part", "l3-ddr"},
                           {"figures", Json::array({{{"row", "DDR RD BW"}, {"column", "total"}, {"mean", 2000.5},
                                                     {"min", 1000}, {"max", 3000}, {"periods_with_value", 3}}})}}})}};
    }
    return doc;
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The page of a whole document is the page the running summary fed its
// periods one at a time draws, byte for byte the page this document has
// always had (kept beside the test, as it was made before the page was
// drawn from a running summary).
TEST(RunPage, TheRunningSummaryDrawsThePageOfTheWholeDocument)
{
    const struct {
        bool summarised;
        const char* page;
    } cases[] = {{true, "ended.html"}, {false, "killed.html"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        const Json doc = FullDocument(c.summarised);
        const std::string path = std::string(QUENDAR_FIXTURES) + "/ostrum-page/" + c.page;
        const std::string expected = FileText(path);
        ASSERT_FALSE(expected.empty()) << path;
        EXPECT_EQ(RunPageText(doc), expected);

    }
}

// Each period's figures are taken for the ones they are, in whatever order
// the period gives them: the same periods with the figures of all but the
// first in reverse (dies of one row, lines of one tree among them) draw the
// same page.
TEST(RunPage, FiguresAreKnownWhereverAPeriodPlacesThem)
{
    for (const bool summarised : {true, false}) {
        const Json doc = FullDocument(summarised);
        Json reversed = doc;
        for (size_t i = 1; i < reversed["periods"].size(); ++i) {
            for (Json& report : reversed["periods"][i]["reports"]) {
                Json& figures = report["figures"];
                std::reverse(figures.begin(), figures.end());
            }
        }
        ASSERT_NE(reversed, doc);
        EXPECT_EQ(RunPageText(reversed), RunPageText(doc)) << (summarised ? "ended" : "killed");
    }
}

// Each event's running shares are its own, wherever a period places it
// among events that differ from it in one of their report, name, type and
// config only: the middle period swaps each such pair, and leaves one
// event out, so the next stands where it stood.
TEST(RunPage, EventsAreKnownWhereverAPeriodPlacesThem)
{
    struct Event {
        size_t report;
        const char* name;
        int type;
        int config;
    };
    const std::vector<Event> first = {{0, "A", 4, 1}, {0, "B", 4, 1}, {0, "C", 4, 1}, {0, "C", 4, 2},
                                      {0, "D", 4, 1}, {0, "D", 5, 1}, {0, "E", 4, 1}, {1, "E", 4, 1}};
    const std::vector<Event> middle = {{0, "B", 4, 1}, {0, "A", 4, 1}, {0, "C", 4, 2}, {0, "C", 4, 1},
                                       {0, "D", 5, 1}, {0, "D", 4, 1}, {1, "E", 4, 1}};
    const std::vector<const std::vector<Event>*> periods = {&first, &middle, &first};
    // Each event's running time in each period (of 1000 enabled), told
    // apart by its report, name, type and config.
    const auto running = [](const Event& event, size_t period) {
        return 100 * (event.name[0] - 'A') + 40 * event.type + 20 * event.config +
               7 * static_cast<int>(event.report) + (period == 1 ? 300 : 0) - 150;
    };
    const auto same = [](const Event& a, const Event& b) {
        return a.report == b.report && std::string(a.name) == b.name && a.type == b.type && a.config == b.config;
    };
    Json doc = Document(static_cast<int>(periods.size()));
    for (size_t i = 0; i < periods.size(); ++i) {
        for (const Event& event : *periods[i]) {
            doc["periods"][i]["reports"][event.report]["events"].push_back(
                {{"name", event.name}, {"type", event.type}, {"config", event.config},
                 {"code", "0x000" + std::to_string(event.config)}, {"time_enabled_ns", 1000},
                 {"time_running_ns", running(event, i)}});
        }
    }
    const std::string rows = Element(RunPageText(doc), "<table class=\"events\">", "</table>");
    for (const Event& event : first) {
        int lowest = 1000;
        int sum = 0;
        int counted = 0;
        for (size_t i = 0; i < periods.size(); ++i) {
            for (const Event& given : *periods[i]) {
                if (same(given, event)) {
                    lowest = std::min(lowest, running(event, i));
                    sum += running(event, i);
                    ++counted;
                }
            }
        }
        char shares[128];
        std::snprintf(shares, sizeof(shares), "<td class=\"num\">%.2f %%</td><td class=\"num\">%.2f %%</td>",
                      lowest / 10.0, sum / (10.0 * counted));
        const std::string report = event.report == 0 ? "Cache and DDR Bandwidth" : "Top-down Analysis Summary";
        const std::string row = "<tr><td>" + report + "</td><td>" + event.name + "</td><td class=\"num\">" +
                                std::to_string(event.type) + "</td><td>0x000" + std::to_string(event.config) +
                                "</td><td></td>" + shares + "</tr>";
        EXPECT_NE(rows.find(row), std::string::npos) << row << "\n" << rows;
    }
}

}  // namespace
