// perf_info.json and perf_info.csv from hand-made periods.
#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "PeriodSummary.h"
#include "RunDataCsv.h"
#include "RunDataJson.h"
#include "RunPage.h"

namespace {

// Periods held in memory, handed to the document as the run's periods file
// hands them.
struct HeldPeriods : RunDataJson::Periods {
    // One JSON period text per entry, in the order Add was called.
    std::vector<std::string> lines;
    void Add(const RunFacts& facts, const PeriodRecord& period)
    {
        // The text is made at once, so changes made to the record afterwards never reach what the
        // document reads.
        lines.push_back(RunDataJson::PeriodText(facts, period));
    }
    size_t Count() const override { return lines.size(); }
    // Hands each held line to take in order and returns false at the first one it refuses; with no
    // lines it returns true without calling take.
    bool Each(const std::function<bool(const std::string& line)>& take) const override
    {
        for (const std::string& line : lines) {
            if (!take(line)) {
                return false;
            }
        }
        return true;
    }
};

// Joins every piece WriteDocument hands out into one text; the sink never refuses, so a false
// result comes from the writer itself and fails the check. With no periods given, none are held.
std::string Document(const RunDataJson& json, const RunFacts& facts, const HeldPeriods& periods = HeldPeriods())
{
    std::string text;
    EXPECT_TRUE(json.WriteDocument(facts, periods, [&text](const std::string& piece) {
        text += piece;
        return true;
    }));
    return text;
}

// Copies the cell's printed text and value beside the row, column, die and unit, so a figure
// without a value still keeps its printed text.
ReportFigure Figure(const std::string& row, FigureColumn column, int die, const FigureCell& cell,
                    const std::string& unit)
{
    ReportFigure figure;
    figure.row = row;
    figure.column = column;
    figure.die = die;
    figure.text = cell.text;
    figure.unit = unit;
    figure.value = cell.value;
    return figure;
}

// One period with one per-CPU report whose name and row hold commas and quotes, which the CSV must
// quote, and whose figures are a die cell, a total without a value and a count at the largest
// 64-bit value.
PeriodRecord Period(int index)
{
    PeriodRecord period;
    period.index = index;
    period.start = "2026-12-10T02:00:00.000+00:00";
    period.lengthSec = 1.5;
    ReportRecord report;
    report.report = "Cache, \"quoted\" and DDR";
    report.part = "access";
    report.perCpu = true;
    report.cpus = {0, 24};
    // PercentCell(1, 8) gives 12.5, printed 12.50 in the CSV; PercentCell(0, 0) has no value and
    // prints nan%.
    report.figures = {Figure("L2 Hit, local", FigureColumn::Die, 3, PercentCell(1, 8), "%"),
                      Figure("L2 Hit, local", FigureColumn::Total, -1, PercentCell(0, 0), "%"),
                      Figure("L2 Hit, local", FigureColumn::Count, -1, CountCell(18446744073709551615ull), "count")};
    EventRecord event;
    event.name = "L2_Hit";
    event.type = 4;
    event.config = 0x600e;
    event.count = 18446744073709551615ull;
    // Running time over enabled time, 1000 / 4000, is the 0.25 read back as running_share.
    event.total = CounterTriple{10, 4000, 1000};
    event.cpuCounts = {7, 9};
    // One counter triple for each of the report's two CPUs; their running times come back as [500,
    // 500].
    event.cpuTimes = {CounterTriple{4, 2000, 500}, CounterTriple{6, 2000, 500}};
    report.events.push_back(event);
    period.reports.push_back(report);
    return period;
}

TEST(RunDataJson, TheDocumentIsWholeAfterEveryPeriodAndCompleteWithTheAverage)
{
    RunFacts facts;
    facts.diesPerProcessor = 2;
    // The explicit length keeps both trailing bytes, which are not valid UTF-8, in the command.
    facts.processCommand = std::string("sleep \xff\xfe", 8);
    facts.pid = 77;
    RunDataJson json;
    HeldPeriods periods;
    // The document parses before any period is added, and with those bytes in it.
    nlohmann::json doc = nlohmann::json::parse(Document(json, facts, periods));
    EXPECT_EQ(doc["schema_version"], 2);  // the periods have a file of their own
    EXPECT_EQ(doc["complete"], false);
    EXPECT_TRUE(doc["periods"].empty());
    // The average stays null until SetAverage is called.
    EXPECT_TRUE(doc["average"].is_null());
    // Bytes that are not UTF-8 are replaced, not refused.
    EXPECT_EQ(doc["process"]["pid"], 77);

    periods.Add(facts, Period(0));
    periods.Add(facts, Period(1));
    // Each call writes the whole document again from the held periods.
    doc = nlohmann::json::parse(Document(json, facts, periods));
    EXPECT_EQ(doc["complete"], false);
    ASSERT_EQ(doc["periods"].size(), 2u);
    const nlohmann::json& figures = doc["periods"][1]["reports"][0]["figures"];
    EXPECT_EQ(figures[0]["value"], 12.5);
    EXPECT_EQ(figures[0]["die"], 3);
    // Die 3 with 2 dies per processor is processor 3 / 2 = 1 and die 3 % 2 = 1 within it, hence
    // the label CPU1 Die1.
    EXPECT_EQ(figures[0]["processor"], 1);
    EXPECT_EQ(figures[0]["label"], "CPU1 Die1");
    // A cell without a value is written as null, keeping its printed text and giving a non-empty
    // reason.
    EXPECT_TRUE(figures[1]["value"].is_null());
    EXPECT_EQ(figures[1]["text"], "nan%");
    EXPECT_FALSE(figures[1]["reason"].get<std::string>().empty());
    // Counts keep all 64 bits.
    EXPECT_EQ(figures[2]["value"].get<uint64_t>(), 18446744073709551615ull);
    const nlohmann::json& event = doc["periods"][1]["reports"][0]["events"][0];
    EXPECT_EQ(event["count"].get<uint64_t>(), 18446744073709551615ull);
    EXPECT_EQ(event["running_share"], 0.25);
    EXPECT_EQ(event["per_cpu"]["cpu"], nlohmann::json({0, 24}));
    EXPECT_EQ(event["per_cpu"]["time_running_ns"], nlohmann::json({500, 500}));

    // Index -1 marks the record as the average.
    PeriodRecord average = Period(-1);
    average.periodsAveraged = 2;
    // Setting the average is what turns complete to true.
    json.SetAverage(facts, average);
    doc = nlohmann::json::parse(Document(json, facts, periods));
    EXPECT_EQ(doc["complete"], true);
    EXPECT_EQ(doc["average"]["periods_averaged"], 2);
    // The average carries periods_averaged in place of a period number.
    EXPECT_FALSE(doc["average"].contains("period"));
}

TEST(RunDataCsv, QuotesFieldsAsRfc4180Asks)
{
    struct Case {
        std::string text, field;
    };
    // A field holding a comma, a quote or a line break is wrapped in quotes with each inner quote
    // doubled; plain and empty text pass unchanged.
    for (const Case& c : {Case{"plain", "plain"}, Case{"a,b", "\"a,b\""}, Case{"say \"hi\"", "\"say \"\"hi\"\"\""},
                          Case{"two\nlines", "\"two\nlines\""}, Case{"", ""}}) {
        EXPECT_EQ(RunDataCsv::Field(c.text), c.field);
    }
}

TEST(RunDataCsv, OneRowPerFigureUnderTheHeader)
{
    RunDataCsv csv;
    // The record at index -1 is written after the period rows, with average in its period column.
    csv.AddPeriod(Period(0));
    csv.AddPeriod(Period(-1));
    // Each figure is one row ending in CRLF; the total without a value leaves its value field
    // empty, and the count keeps all its digits.
    const std::string rows[] = {
        "period,start,report,row,column,value,unit",
        "0,2026-12-10T02:00:00.000+00:00,\"Cache, \"\"quoted\"\" and DDR\",\"L2 Hit, local\",die3,12.50,%",
        "0,2026-12-10T02:00:00.000+00:00,\"Cache, \"\"quoted\"\" and DDR\",\"L2 Hit, local\",total,,%",
        "0,2026-12-10T02:00:00.000+00:00,\"Cache, \"\"quoted\"\" and DDR\",\"L2 Hit, local\",count,"
        "18446744073709551615,count",
    };
    std::string expected;
    for (const std::string& row : rows) {
        expected += row + "\r\n";
    }
    const std::string text = csv.Text();
    // Checked first, so the substr calls below stay inside the text.
    ASSERT_GE(text.size(), expected.size());
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    EXPECT_EQ(text.substr(expected.size(), 8), "average,");
}

// One period of a report with a die share, a bandwidth total and a flagged
// top-down line, its values given.
PeriodRecord Figures(int index, const FigureCell& share, const FigureCell& ownRatio, const FigureCell& bandwidth)
{
    PeriodRecord period;
    period.index = index;
    period.start = "2026-12-10T02:00:00.000+00:00";
    ReportRecord report;
    report.report = "R";
    report.part = "cache-miss";
    // The die figure carries its own ratio beside its share, written as die_ratio in the JSON and
    // as a die1_ratio row in the CSV.
    ReportFigure die = Figure("L1D Cache Miss", FigureColumn::Die, 1, share, "%");
    die.dieRatio = ownRatio.text;
    die.dieRatioValue = ownRatio.value;
    // A level-1 line with one children_exceed flag giving its reason and the 10.24 it refers to.
    ReportFigure line = Figure("Resource Bound", FigureColumn::Value, -1, FixedCell(9.6, 2, "%"), "%");
    line.level = 1;
    line.flags.push_back({"children_exceed", "its children add up to 10.24 %, more than its 9.60 %", 10.24});
    // Figures in the order die share, bandwidth total, flagged line; the tests index them as 0, 1
    // and 2.
    report.figures = {die, Figure("L3 Cache BW", FigureColumn::Total, -1, bandwidth, "MB/s"), line};
    period.reports.push_back(report);
    return period;
}

TEST(RunDataJson, FiguresSayWhatTheyAreBesideTheirPrintedValue)
{
    RunFacts facts;
    facts.diesPerProcessor = 2;
    RunDataJson json;
    HeldPeriods periods;
    // The first period's own ratio is 10; the second's is PercentCell(0, 0), which has no value.
    periods.Add(facts, Figures(0, FixedCell(2.5, 2, "%"), FixedCell(10, 2, "%"), FixedCell(1, 2)));
    periods.Add(facts, Figures(1, FixedCell(1.25, 2, "%"), PercentCell(0, 0), FixedCell(3, 2)));
    const nlohmann::json doc = nlohmann::json::parse(Document(json, facts, periods));
    const nlohmann::json& first = doc["periods"][0]["reports"][0]["figures"];
    EXPECT_EQ(first[0]["value"], 2.5);
    // The die share of total repeats the figure's value.
    EXPECT_EQ(first[0]["die_share_of_total"], 2.5);
    EXPECT_EQ(first[0]["die_ratio"], 10.0);
    EXPECT_EQ(first[1]["unit"], "MB/s");
    // MB/s is written with the byte count of its unit, 1048576, while a percent figure gets no
    // unit_bytes key.
    EXPECT_EQ(first[1]["unit_bytes"], 1048576);
    EXPECT_FALSE(first[0].contains("unit_bytes"));
    ASSERT_EQ(first[2]["flags"].size(), 1u);
    EXPECT_EQ(first[2]["flags"][0]["flag"], "children_exceed");
    EXPECT_EQ(first[2]["flags"][0]["percent"], 10.24);
    // A die whose own ratio has no value says why.
    const nlohmann::json& second = doc["periods"][1]["reports"][0]["figures"];
    EXPECT_TRUE(second[0]["die_ratio"].is_null());
    EXPECT_EQ(second[0]["die_ratio_text"], "nan%");
    EXPECT_FALSE(second[0]["die_ratio_reason"].get<std::string>().empty());
    // No summary yet: the key stands, null, beside the average.
    EXPECT_TRUE(doc["periods_summary"].is_null());
    EXPECT_EQ(doc["average_kind"], "running");
}

TEST(RunDataCsv, SideRowsFollowTheirFigureAndTheSummaryFollowsThePeriods)
{
    RunDataCsv csv;
    PeriodSummary summary;
    // The middle period leaves share and own ratio blank, so those cells have no value in it.
    for (const PeriodRecord& period : {Figures(0, FixedCell(2.5, 2, "%"), FixedCell(10, 2, "%"), FixedCell(1, 2)),
                                       Figures(1, BlankCell(), BlankCell(), FixedCell(2, 2)),
                                       Figures(2, FixedCell(1.25, 2, "%"), FixedCell(5, 2, "%"), FixedCell(6, 2))}) {
        csv.AddPeriod(period);
        summary.AddPeriod(period);
        // Set after every period, yet the text holds a single block of summary rows, so each call
        // replaces the one before.
        csv.SetSummary("2026-12-10T02:00:00.000+00:00", summary);
    }
    // The part of each expected row between the period column and the row label: the fixed start
    // and the report name.
    const std::string start = ",2026-12-10T02:00:00.000+00:00,R,";
    // Side rows follow their figure, die1_ratio after the die row and flag_children_exceed after
    // the flagged line, and get no summary rows; the mean of the die is (2.50 + 1.25) / 2 = 1.875
    // and of the bandwidth (1 + 2 + 6) / 3 = 3, printed in shortest form, while min and max keep
    // the cell's two decimals.
    const std::string rows[] = {
        "period,start,report,row,column,value,unit",
        "0" + start + "L1D Cache Miss,die1,2.50,%",
        "0" + start + "L1D Cache Miss,die1_ratio,10.00,%",
        "0" + start + "L3 Cache BW,total,1.00,MB/s",
        "0" + start + "Resource Bound,value,9.60,%",
        "0" + start + "Resource Bound,flag_children_exceed,10.24,%",
        "1" + start + "L1D Cache Miss,die1,,%",
        "1" + start + "L1D Cache Miss,die1_ratio,,%",
        "1" + start + "L3 Cache BW,total,2.00,MB/s",
        "1" + start + "Resource Bound,value,9.60,%",
        "1" + start + "Resource Bound,flag_children_exceed,10.24,%",
        "2" + start + "L1D Cache Miss,die1,1.25,%",
        "2" + start + "L1D Cache Miss,die1_ratio,5.00,%",
        "2" + start + "L3 Cache BW,total,6.00,MB/s",
        "2" + start + "Resource Bound,value,9.60,%",
        "2" + start + "Resource Bound,flag_children_exceed,10.24,%",
        // the die cell had a value in two periods of three
        "mean" + start + "L1D Cache Miss,die1,1.875,%",
        "mean" + start + "L3 Cache BW,total,3,MB/s",
        "mean" + start + "Resource Bound,value,9.6,%",
        "min" + start + "L1D Cache Miss,die1,1.25,%",
        "min" + start + "L3 Cache BW,total,1.00,MB/s",
        "min" + start + "Resource Bound,value,9.60,%",
        "max" + start + "L1D Cache Miss,die1,2.50,%",
        "max" + start + "L3 Cache BW,total,6.00,MB/s",
        "max" + start + "Resource Bound,value,9.60,%",
    };
    std::string expected;
    for (const std::string& row : rows) {
        expected += row + "\r\n";
    }
    // The whole text is compared, so any extra or reordered row fails.
    EXPECT_EQ(csv.Text(), expected);
}

// A period of a bandwidth report whose L3/DDR part counted nothing on the
// machine, beside the L1/L2 part that did.
PeriodRecord Uncounted(int index)
{
    PeriodRecord period;
    period.index = index;
    // The seconds digit of the start follows the index, with -1 held at 0, so period 1 starts a
    // second after period 0 and the average shares period 0's start.
    period.start = "2026-12-10T02:00:0" + std::to_string(index < 0 ? 0 : index) + ".000+00:00";
    ReportRecord core;
    core.report = "Cache and DDR Bandwidth";
    core.part = "l1-l2";
    core.figures = {Figure("L1 Cache BW", FigureColumn::Total, -1, FixedCell(1.0, 2), "MB/s")};
    ReportRecord uncore;
    uncore.report = "Cache and DDR Bandwidth";
    uncore.part = "l3-ddr";
    // The reason and the device paths pass as given into both files.
    uncore.notCounted.reason = "This OS is not support uncore events, L3 and DDR BW can't get";
    uncore.notCounted.devicesLookedFor = {"/sys/bus/event_source/devices/vexa_sccl1_hha2",
                                          "/sys/bus/event_source/devices/vexa_sccl*_ddrc*"};
    period.reports = {core, uncore};
    return period;
}

// The reason stands in every period and the average of the JSON, in the
// report that counted nothing only; the CSV says it once, in a note row
// before the first period, and its figure rows are those it always had.
TEST(RunDataFiles, AReportThatCountedNothingSaysWhyWhereItsFiguresWouldBe)
{
    RunFacts facts;
    RunDataJson json;
    HeldPeriods periods;
    periods.Add(facts, Uncounted(0));
    periods.Add(facts, Uncounted(1));
    json.SetAverage(facts, Uncounted(-1));
    const nlohmann::json doc = nlohmann::json::parse(Document(json, facts, periods));
    const nlohmann::json expected = {
        {"reason", "This OS is not support uncore events, L3 and DDR BW can't get"},
        {"devices_looked_for",
         {"/sys/bus/event_source/devices/vexa_sccl1_hha2", "/sys/bus/event_source/devices/vexa_sccl*_ddrc*"}}};
    // The same check holds for both periods and the average.
    for (const nlohmann::json* period : {&doc["periods"][0], &doc["periods"][1], &doc["average"]}) {
        const nlohmann::json& reports = (*period)["reports"];
        ASSERT_EQ(reports.size(), 2u);
        // Only the report that counted nothing carries not_counted; the l1-l2 report beside it has
        // none.
        EXPECT_FALSE(reports[0].contains("not_counted")) << reports[0];
        EXPECT_EQ(reports[1]["part"], "l3-ddr");
        EXPECT_EQ(reports[1]["not_counted"], expected);
        EXPECT_TRUE(reports[1]["figures"].empty());
    }

    RunDataCsv csv;
    // The note row comes once, ahead of period 0 and with its start; its value is quoted because
    // the reason holds commas, the devices follow in parentheses, and the l3-ddr report adds no
    // figure rows.
    for (const PeriodRecord& period : {Uncounted(0), Uncounted(1), Uncounted(-1)}) {
        csv.AddPeriod(period);
    }
    const std::string rows[] = {
        "period,start,report,row,column,value,unit",
        "note,2026-12-10T02:00:00.000+00:00,Cache and DDR Bandwidth,Not counted (l3-ddr),value,"
        "\"This OS is not support uncore events, L3 and DDR BW can't get (devices looked for: "
        "/sys/bus/event_source/devices/vexa_sccl1_hha2, /sys/bus/event_source/devices/vexa_sccl*_ddrc*)\",",
        "0,2026-12-10T02:00:00.000+00:00,Cache and DDR Bandwidth,L1 Cache BW,total,1.00,MB/s",
        "1,2026-12-10T02:00:01.000+00:00,Cache and DDR Bandwidth,L1 Cache BW,total,1.00,MB/s",
        "average,2026-12-10T02:00:00.000+00:00,Cache and DDR Bandwidth,L1 Cache BW,total,1.00,MB/s",
    };
    std::string text;
    for (const std::string& row : rows) {
        text += row + "\r\n";
    }
    EXPECT_EQ(csv.Text(), text);
}

}  // namespace

namespace {

// A period cut short by the end of the measured process says so, with its
// length, in both files; the others are unchanged.
TEST(RunDataFiles, ACutShortPeriodCarriesItsLength)
{
    RunFacts facts;
    PeriodRecord full = Period(0);
    PeriodRecord cut = Period(1);
    cut.cutShort = true;
    // 0.4375 seconds prints in the CSV with three decimals as 0.438, unit s.
    cut.cutShortSeconds = 0.4375;
    RunDataJson json;
    HeldPeriods periods;
    periods.Add(facts, full);
    periods.Add(facts, cut);
    const nlohmann::json doc = nlohmann::json::parse(Document(json, facts, periods));
    EXPECT_FALSE(doc["periods"][0].contains("cut_short"));
    EXPECT_FALSE(doc["periods"][0].contains("seconds"));
    EXPECT_EQ(doc["periods"][1]["cut_short"], true);
    EXPECT_EQ(doc["periods"][1]["seconds"], 0.4375);

    // A CSV of the full period alone, whose text must open the two-period text.
    RunDataCsv plain;
    plain.AddPeriod(full);
    RunDataCsv csv;
    csv.AddPeriod(full);
    csv.AddPeriod(cut);
    const std::string text = csv.Text();
    // The length row ends the text, under the Period report and a Cut short row, with the cut
    // period's index and the fixed start.
    const std::string lengthRow = "1,2026-12-10T02:00:00.000+00:00,Period,Cut short,value,0.438,s\r\n";
    ASSERT_GE(text.size(), lengthRow.size());
    EXPECT_EQ(text.substr(text.size() - lengthRow.size()), lengthRow);
    // A single Cut short row in all, for the cut period only.
    EXPECT_EQ(text.find("Cut short"), text.rfind("Cut short")) << "one row, for the cut-short period";
    // The full period's rows stay unchanged by the cut one after it.
    EXPECT_EQ(text.substr(0, plain.Text().size()), plain.Text());
}

// How the command started with -e ended; no such object for a -p process.
TEST(RunDataJson, TheCommandsEndIsRecorded)
{
    struct Case {
        const char* name;
        bool command;
        CommandEnd end;
        const char* expected;  // the "command" object, or "" for none
    };
    // An exit status of -1 and a signal of 0 are written as null; a default CommandEnd gives
    // status_known false.
    const Case cases[] = {
        {"exited", true, CommandEnd{true, 7, 0}, R"({"status_known":true,"exit_status":7,"signal":null})"},
        {"killed", true, CommandEnd{true, -1, 9}, R"({"status_known":true,"exit_status":null,"signal":9})"},
        {"outlived_the_periods", true, CommandEnd{}, R"({"status_known":false,"exit_status":null,"signal":null})"},
        {"process_given_with_p", false, CommandEnd{}, ""},
    };
    for (const Case& c : cases) {
        RunFacts facts;
        facts.pid = 42;
        facts.command = c.command;
        facts.commandEnd = c.end;
        RunDataJson json;
        const nlohmann::json doc = nlohmann::json::parse(Document(json, facts));
        // An empty expected string stands for no command object at all.
        if (*c.expected == '\0') {
            EXPECT_FALSE(doc.contains("command")) << c.name;
        } else {
            ASSERT_TRUE(doc.contains("command")) << c.name;
            EXPECT_EQ(doc["command"], nlohmann::json::parse(c.expected)) << c.name;
        }
    }
}

}  // namespace

namespace {

using OrderedJson = nlohmann::ordered_json;

// Everything a reading of a period holds, as text to compare.
std::string Described(const PagePeriodReading& read)
{
    // An empty optional becomes JSON null, so it compares equal only to another empty one.
    const auto optional = [](const std::optional<double>& value) {
        return value ? OrderedJson(*value) : OrderedJson();
    };
    // An ordered object keeps keys in insertion order, so two readings compare as text member by
    // member.
    OrderedJson out;
    out["given"] = read.figures.given;
    out["number"] = read.figures.number ? OrderedJson(*read.figures.number) : OrderedJson();
    out["length"] = read.figures.lengthSec;
    out["multiplexed"] = read.multiplexed;
    out["lowest"] = optional(read.lowestShare);
    out["has_cost"] = read.hasOwnCost;
    for (const OrderedJson& cost : read.ownCost) {
        out["cost"].push_back(cost);
    }
    out["reports"] = OrderedJson::array();
    for (const PageReportReading& report : read.figures.reports) {
        OrderedJson r = {{"report", report.report},         {"part", report.part},
                         {"given", report.notCountedGiven}, {"reason", report.notCounted},
                         {"devices", report.devicesLookedFor}};
        r["figures"] = OrderedJson::array();
        for (const PageFigureReading& figure : report.figures) {
            OrderedJson f = {{"row", figure.row},       {"column", figure.column},   {"die", figure.die},
                             {"label", figure.label},   {"level", figure.level},     {"unit", figure.unit},
                             {"bytes", figure.unitBytes}, {"value", figure.value},   {"own", figure.hasOwnRatio},
                             {"ratio", optional(figure.ownRatio)}, {"text", figure.text}};
            // A value's kind shows on the page: a count prints whole.
            f["value_is_integer"] = figure.value.is_number_integer();
            for (const PageFigureReading::Flag& flag : figure.flags) {
                f["flags"].push_back({flag.kind, flag.reason});
            }
            r["figures"].push_back(f);
        }
        out["reports"].push_back(r);
    }
    out["events"] = OrderedJson::array();
    for (const PageEventReading& event : read.events) {
        out["events"].push_back({{"report", event.report}, {"part", event.part}, {"name", event.name},
                                 {"type", event.type}, {"type_text", event.typeText}, {"config", event.config},
                                 {"code", event.code}, {"device", event.device}, {"enabled", optional(event.enabled)},
                                 {"running", optional(event.running)}, {"per_cpu", event.perCpu},
                                 {"lowest", optional(event.lowestCpuShare)}});
    }
    // Indented by one, so a failed comparison shows each differing member on its own line.
    return out.dump(1);
}

// What the page takes of each period, from the records as a run hands it
// over, is what it would read from the period's line; the run keeps one
// reading for all its periods, whatever each holds. The pages drawn either
// way are one page.
void ExpectThePageReadsTheLines(const RunFacts& facts, const std::vector<PeriodRecord>& periods)
{
    // One reading reused for every period, so whatever a period leaves in it shows up as a
    // difference on a later one.
    PagePeriodReading kept;
    RunPageSummary fromRecords;
    RunPageSummary fromLines;
    std::string line;
    for (const PeriodRecord& period : periods) {
        // Writes the period's line and fills kept with what the page takes of it.
        RunDataJson::WritePeriodText(line, facts, period, &kept);
        const OrderedJson parsed = OrderedJson::parse(line);
        // A fresh reading of the same parsed line, which kept must match.
        PagePeriodReading read;
        read.Read(parsed);
        EXPECT_EQ(Described(kept), Described(read)) << "period " << period.index;
        // One summary is fed the kept readings and the other the parsed lines; both must keep the
        // same bytes and draw the same page.
        fromRecords.AddPeriod(kept);
        fromLines.AddPeriod(parsed);
    }
    EXPECT_EQ(fromRecords.KeptBytes(), fromLines.KeptBytes());
    // A minimal document holding the run's start and the complete flag.
    const OrderedJson document = {{"started", "2026-12-10T02:00:00.000+00:00"}, {"complete", true}};
    EXPECT_EQ(fromRecords.PageText(document), fromLines.PageText(document));
}

// An event whose per-CPU counts and times are given: counts[i], and the
// times (raw, enabled, running) of each CPU.
EventRecord PerCpuEvent(const std::string& name, int config, std::vector<uint64_t> counts,
                        std::vector<CounterTriple> times)
{
    EventRecord event;
    event.name = name;
    event.type = 4;
    event.config = config;
    event.cpuCounts = std::move(counts);
    event.cpuTimes = std::move(times);
    // The total is the sum of the per-CPU triples: four copies of {5, 1000, 1000} give {20, 4000,
    // 4000}; the event's count is left at its default.
    for (const CounterTriple& cpu : event.cpuTimes) {
        event.total.value += cpu.value;
        event.total.timeEnabled += cpu.timeEnabled;
        event.total.timeRunning += cpu.timeRunning;
    }
    return event;
}

ReportRecord PerCpuReport(const std::string& part, std::vector<int> cpus, std::vector<EventRecord> events)
{
    ReportRecord report;
    report.report = "Cache and DDR Hit Ratio";
    report.part = part;
    // Per-CPU reports write each event's arrays against this CPU list.
    report.perCpu = true;
    report.cpus = std::move(cpus);
    report.events = std::move(events);
    return report;
}

// Each per-CPU array of the line holds its own event's numbers, whatever
// the arrays written before it: many repeat one another (grouped events
// share their times), and arrays of the same length that differ in one
// number, or in their CPUs, must not be taken for one another. The line is
// as the JSON library writes it, and what the page is handed is the line as
// it reads back.
TEST(RunDataJson, EveryPerCpuArrayIsItsOwnEventsNumbers)
{
    const CounterTriple a{5, 1000, 1000};
    // b differs from a only in raw value and running time, so an array with one b differs from an
    // all-a array in one number.
    const CounterTriple b{7, 1000, 500};
    std::vector<EventRecord> events = {
        PerCpuEvent("FIRST", 1, {1, 2, 3, 4}, {a, a, a, a}),
        PerCpuEvent("SAME_AS_FIRST", 2, {1, 2, 3, 4}, {a, a, a, a}),
        PerCpuEvent("LAST_CPU_DIFFERS", 3, {1, 2, 3, 5}, {a, a, a, b}),
        PerCpuEvent("FIRST_CPU_DIFFERS", 4, {0, 2, 3, 4}, {b, a, a, a}),
        // Fewer counts and times than CPUs: the others are zeros.
        PerCpuEvent("SHORT", 5, {}, {a, b}),
        // Its counts are the numbers of another event's raw counts.
        PerCpuEvent("COUNTS_ARE_RAWS", 6, {5, 5, 5, 5}, {b, b, b, b}),
    };
    // More distinct arrays than are looked back on, then the first again.
    for (int i = 0; i < 6; ++i) {
        // Each distinct event has its own raw value, 100 + i, so no two of their arrays match.
        const CounterTriple own{static_cast<uint64_t>(100 + i), 2000, 2000};
        events.push_back(PerCpuEvent("DISTINCT_" + std::to_string(i), 10 + i, {static_cast<uint64_t>(i), 0, 0, 1},
                                     {own, a, own, a}));
    }
    // Same numbers as FIRST, written after six distinct events.
    events.push_back(PerCpuEvent("FIRST_AGAIN", 20, {1, 2, 3, 4}, {a, a, a, a}));
    PeriodRecord period;
    period.index = 0;
    period.start = "2026-12-10T02:00:00.000+00:00";
    // The cache-miss report repeats FIRST and LAST_CPU_DIFFERS on CPUs 4 to 7, so equal numbers
    // under other CPUs must still be written with that report's own CPU list.
    period.reports = {PerCpuReport("access", {0, 1, 2, 3}, events),
                      PerCpuReport("cache-miss", {4, 5, 6, 7}, {events[0], events[2]}),
                      PerCpuReport("prefetch", {0, 1, 2, 3}, {events[1]})};

    RunFacts facts;
    // Starts with other text, so the check below shows WritePeriodText replaces the whole line.
    std::string line = "what the text held before";
    RunDataJson::WritePeriodText(line, facts, period);
    EXPECT_EQ(line, RunDataJson::PeriodText(facts, period));
    const OrderedJson parsed = OrderedJson::parse(line);
    // Dumping the parsed line gives the line back exactly, so it is in the library's compact form
    // and key order.
    EXPECT_EQ(parsed.dump(), line);
    ExpectThePageReadsTheLines(facts, {period});

    // Pads with zeros or cuts to size: SHORT's empty counts become four zeros and its times {a, b}
    // give raw values 5, 7, 0, 0.
    const auto upTo = [](const std::vector<uint64_t>& values, size_t size) {
        std::vector<uint64_t> out(size, 0);
        std::copy_n(values.begin(), std::min(size, values.size()), out.begin());
        return out;
    };
    ASSERT_EQ(parsed["reports"].size(), period.reports.size());
    // For each report and event, every per-CPU array read back must match that event's own numbers
    // padded to four CPUs.
    for (size_t r = 0; r < period.reports.size(); ++r) {
        const ReportRecord& report = period.reports[r];
        const OrderedJson& written = parsed["reports"][r]["events"];
        ASSERT_EQ(written.size(), report.events.size()) << report.part;
        for (size_t e = 0; e < report.events.size(); ++e) {
            const EventRecord& event = report.events[e];
            const std::string what = report.part + " " + event.name;
            const OrderedJson& perCpu = written[e]["per_cpu"];
            std::vector<uint64_t> raw, enabled, running;
            for (const CounterTriple& cpu : event.cpuTimes) {
                raw.push_back(cpu.value);
                enabled.push_back(cpu.timeEnabled);
                running.push_back(cpu.timeRunning);
            }
            EXPECT_EQ(perCpu["cpu"].get<std::vector<int>>(), report.cpus) << what;
            EXPECT_EQ(perCpu["count"].get<std::vector<uint64_t>>(), upTo(event.cpuCounts, 4)) << what;
            EXPECT_EQ(perCpu["raw"].get<std::vector<uint64_t>>(), upTo(raw, 4)) << what;
            EXPECT_EQ(perCpu["time_enabled_ns"].get<std::vector<uint64_t>>(), upTo(enabled, 4)) << what;
            EXPECT_EQ(perCpu["time_running_ns"].get<std::vector<uint64_t>>(), upTo(running, 4)) << what;
        }
    }
}

// The event's own members as the JSON library writes them, names it must
// escape and codes of any width included.
TEST(RunDataJson, EventsAreWrittenAsTheJsonLibraryWritesThem)
{
    // No per-CPU data: count, raw and times are zero and running_share is null, in the key order
    // the full dump below fixes.
    EventRecord plain = PerCpuEvent("L1D_CACHE", 0x4, {}, {});
    EventRecord uncore = PerCpuEvent("sccl1_ddrCtl0_flux_rd \"q\"\t\\", 0x12345, {}, {});
    uncore.type = 41;
    uncore.uncore = true;
    uncore.device = "vexa_sccl1_ddrc0";
    uncore.count = 18446744073709551615ull;
    uncore.total = CounterTriple{3, 3000, 1000};
    // A name with bytes that are not valid UTF-8, followed by a valid sequence, and a config of
    // -1.
    EventRecord odd = PerCpuEvent("bad \xff\xc3 name \xc3\xa9", -1, {}, {});
    PeriodRecord period;
    period.index = 3;
    ReportRecord report;
    report.report = "Cache and DDR Bandwidth";
    report.part = "l3-ddr";
    report.events = {plain, uncore, odd};
    period.reports = {report};
    const std::string line = RunDataJson::PeriodText(RunFacts(), period);
    const OrderedJson parsed = OrderedJson::parse(line);
    EXPECT_EQ(parsed.dump(), line);
    const OrderedJson& events = parsed["reports"][0]["events"];
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].dump(), R"({"name":"L1D_CACHE","type":4,"config":4,"code":"0x0004","count":0,"raw":0,)"
                                R"("time_enabled_ns":0,"time_running_ns":0,"running_share":null})");
    EXPECT_EQ(events[1]["name"], "sccl1_ddrCtl0_flux_rd \"q\"\t\\");
    // The code is hex with at least four digits: 0x4 gives 0x0004, while wider values keep all
    // their digits.
    EXPECT_EQ(events[1]["code"], "0x12345");
    EXPECT_EQ(events[1]["device"], "vexa_sccl1_ddrc0");
    EXPECT_EQ(events[1]["count"].get<uint64_t>(), 18446744073709551615ull);
    // Running over enabled time, 1000 / 3000.
    EXPECT_EQ(events[1]["running_share"], 1.0 / 3);
    // Each invalid byte of the name is replaced in the written text, and the valid sequence at its
    // end is kept.
    EXPECT_EQ(events[2]["name"], "bad \xef\xbf\xbd\xef\xbf\xbd name \xc3\xa9");
    // A config of -1 shows as its 32-bit hex pattern in code while config itself stays -1.
    EXPECT_EQ(events[2]["code"], "0xffffffff");
    EXPECT_EQ(events[2]["config"], -1);
}

}  // namespace

namespace {

// The reports' members and figures, written straight into the line, are
// what the JSON library writes for them, in the same order as the page is
// handed them: die shares with and without their own ratio, flags, values
// the report could not compute, counts, levels, a figure whose events were
// split over groups, and a report that counted nothing.
TEST(RunDataJson, FiguresAreWrittenAsTheJsonLibraryWritesThem)
{
    RunFacts facts;
    facts.diesPerProcessor = 2;
    facts.grouped = true;
    // The cache-miss grouping names L3 Cache BW, and that figure is written with counted_together
    // false; figures it does not name get no such key.
    facts.groups.push_back(CountingGroups{"cache-miss", {{"L1D_CACHE", "L1D_CACHE_REFILL"}}, {"L3 Cache BW"}, 2, 2});
    // Report 0 has a die share of 2.5 and an own ratio without a value, hence die_ratio_text nan%.
    PeriodRecord period = Figures(4, FixedCell(2.5, 2, "%"), PercentCell(0, 0), FixedCell(1, 2));
    // Report 1 is taken from this period: a blank share and an own ratio of 7.125.
    const PeriodRecord more = Figures(5, BlankCell(), FixedCell(7.125, 3, "%"), FixedCell(12345.678, 2));
    period.reports.push_back(more.reports.front());
    period.reports.front().pid = 4242;
    // A CPU list holding quotes, which the line must escape.
    period.reports.front().cpuList = "0-3,\"8\"";
    // perSecond is written as counts_per second.
    period.reports.front().perSecond = true;
    // Then come the access report of Period(0) and the two reports of Uncounted(0), the last of
    // which counted nothing.
    for (const ReportRecord& report : Period(0).reports) {
        period.reports.push_back(report);
    }
    for (const ReportRecord& report : Uncounted(0).reports) {
        period.reports.push_back(report);
    }
    // Cut short, multiplexed and lowest share are set, so the reading compares those members too.
    period.cutShort = true;
    period.cutShortSeconds = 0.25;
    period.multiplexed = true;
    period.lowestShare = 0.5;

    std::string line;
    RunDataJson::WritePeriodText(line, facts, period);
    const OrderedJson parsed = OrderedJson::parse(line);
    // The same compact-form round trip as before, now over figures, flags and the report that
    // counted nothing.
    EXPECT_EQ(parsed.dump(), line);
    const OrderedJson& figures = parsed["reports"][0]["figures"];
    ASSERT_EQ(figures.size(), 3u);
    EXPECT_EQ(figures[0]["die_ratio_text"], "nan%");
    EXPECT_EQ(figures[1]["counted_together"], false);
    EXPECT_FALSE(figures[0].contains("counted_together"));
    EXPECT_EQ(figures[2]["flags"][0]["percent"], 10.24);
    EXPECT_EQ(parsed["reports"][1]["figures"][0]["die_ratio"], 7.125);
    EXPECT_EQ(parsed["reports"][0]["cpu_list"], "0-3,\"8\"");
    EXPECT_EQ(parsed["reports"][0]["counts_per"], "second");
    EXPECT_TRUE(parsed["reports"].back().contains("not_counted"));

    // Periods of other shapes one after the other, each read into what the
    // one before left: fewer reports and figures, other flags, a report
    // that counts again, a cut-short period, the average.
    PeriodRecord fewer = Figures(6, FixedCell(1.5, 2, "%"), FixedCell(3, 2, "%"), BlankCell());
    // The flags are cleared and the flagged figure dropped, leaving two figures, the bandwidth one
    // without a value.
    fewer.reports.front().figures.back().flags.clear();
    fewer.reports.front().figures.pop_back();
    PeriodRecord odd = Period(7);
    // Bytes that are not valid UTF-8 in the report name, the row and the device, then a NaN length
    // below.
    odd.reports.front().report = "bad \xff name";
    odd.reports.front().figures.front().row = "row \xc3\xa9 \xe2\x82";
    odd.reports.front().events.front().device = "dev\xfe";
    odd.lengthSec = std::nan("");
    PeriodRecord average = Period(-1);
    average.periodsAveraged = 8;
    // The full period comes back after readings of other shapes, and the average ends the
    // sequence.
    ExpectThePageReadsTheLines(facts, {period, fewer, Uncounted(8), odd, period, average});
}

}  // namespace

namespace {

// Each figure is summed up with its own values in every period, wherever
// the report placed it: figures whose order changes from one period to
// the next, one missing from a period, one first printed late, and figures
// of one row told apart by their column and die.
TEST(PeriodSummary, EachFigureIsSummedWithItsOwnValues)
{
    // Every figure is in MB/s with two decimals, told apart only by row, column and die.
    const auto figure = [](const std::string& row, FigureColumn column, int die, double value) {
        return Figure(row, column, die, FixedCell(value, 2), "MB/s");
    };
    // The order changes in each period, the Total figure is absent from the third, and Late first
    // appears there.
    const std::vector<std::vector<ReportFigure>> periods = {
        {figure("BW", FigureColumn::Die, 0, 1), figure("BW", FigureColumn::Die, 1, 10),
         figure("BW", FigureColumn::Total, -1, 100)},
        {figure("BW", FigureColumn::Total, -1, 300), figure("BW", FigureColumn::Die, 1, 30),
         figure("BW", FigureColumn::Die, 0, 3)},
        {figure("BW", FigureColumn::Die, 1, 20), figure("Late", FigureColumn::Value, -1, 7),
         figure("BW", FigureColumn::Die, 0, 2)},
        {figure("BW", FigureColumn::Die, 0, 4), figure("BW", FigureColumn::Die, 1, 40),
         figure("BW", FigureColumn::Total, -1, 200), figure("Late", FigureColumn::Value, -1, 9)},
    };
    PeriodSummary summary;
    for (size_t i = 0; i < periods.size(); ++i) {
        PeriodRecord period;
        period.index = static_cast<int>(i);
        ReportRecord report;
        report.report = "Cache and DDR Bandwidth";
        report.part = "l1-l2";
        report.figures = periods[i];
        period.reports = {report};
        summary.AddPeriod(period);
    }
    // Die 0 averages (1 + 3 + 2 + 4) / 4 = 2.5, die 1 25, Total (100 + 300 + 200) / 3 = 200 over
    // its three valued periods, and Late (7 + 9) / 2 = 8; figures keep the order of first
    // appearance, the three BW figures and then Late.
    const struct {
        const char* row;
        FigureColumn column;
        int die;
        int valued;
        double mean, min, max;
    } expected[] = {
        {"BW", FigureColumn::Die, 0, 4, 2.5, 1, 4},
        {"BW", FigureColumn::Die, 1, 4, 25, 10, 40},
        {"BW", FigureColumn::Total, -1, 3, 200, 100, 300},
        {"Late", FigureColumn::Value, -1, 2, 8, 7, 9},
    };
    // All four periods carry the same l1-l2 report, which is summed as one.
    ASSERT_EQ(summary.Reports().size(), 1u);
    const std::vector<FigureSummary>& figures = summary.Reports()[0].figures;
    ASSERT_EQ(figures.size(), std::size(expected));
    for (size_t i = 0; i < figures.size(); ++i) {
        const auto& e = expected[i];
        EXPECT_EQ(figures[i].figure.row, e.row) << i;
        EXPECT_EQ(figures[i].figure.column, e.column) << i;
        EXPECT_EQ(figures[i].figure.die, e.die) << i;
        EXPECT_EQ(figures[i].valued, e.valued) << e.row << " " << e.die;
        EXPECT_DOUBLE_EQ(figures[i].Mean(), e.mean) << e.row << " " << e.die;
        EXPECT_DOUBLE_EQ(figures[i].min.number, e.min) << e.row << " " << e.die;
        EXPECT_DOUBLE_EQ(figures[i].max.number, e.max) << e.row << " " << e.die;
    }
}

}  // namespace
