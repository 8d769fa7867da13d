// perf_info.json and perf_info.csv from hand-made periods.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "PeriodSummary.h"
#include "RunDataCsv.h"
#include "RunDataJson.h"

namespace {

// Periods held in memory, handed to the document as the run's periods file
// hands them.
struct HeldPeriods : RunDataJson::Periods {
    std::vector<std::string> lines;
    void Add(const RunFacts& facts, const PeriodRecord& period)
    {
        lines.push_back(RunDataJson::PeriodText(facts, period));
    }
    size_t Count() const override { return lines.size(); }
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

std::string Document(const RunDataJson& json, const RunFacts& facts, const HeldPeriods& periods = HeldPeriods())
{
    std::string text;
    EXPECT_TRUE(json.WriteDocument(facts, periods, [&text](const std::string& piece) {
        text += piece;
        return true;
    }));
    return text;
}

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
    report.figures = {Figure("L2 Hit, local", FigureColumn::Die, 3, PercentCell(1, 8), "%"),
                      Figure("L2 Hit, local", FigureColumn::Total, -1, PercentCell(0, 0), "%"),
                      Figure("L2 Hit, local", FigureColumn::Count, -1, CountCell(18446744073709551615ull), "count")};
    EventRecord event;
    event.name = "L2_Hit";
    event.type = 4;
    event.config = 0x600e;
    event.count = 18446744073709551615ull;
    event.total = CounterTriple{10, 4000, 1000};
    event.cpuCounts = {7, 9};
    event.cpuTimes = {CounterTriple{4, 2000, 500}, CounterTriple{6, 2000, 500}};
    report.events.push_back(event);
    period.reports.push_back(report);
    return period;
}

TEST(RunDataJson, TheDocumentIsWholeAfterEveryPeriodAndCompleteWithTheAverage)
{
    RunFacts facts;
    facts.diesPerProcessor = 2;
    facts.processCommand = std::string("sleep \xff\xfe", 8);
    facts.pid = 77;
    RunDataJson json;
    HeldPeriods periods;
    nlohmann::json doc = nlohmann::json::parse(Document(json, facts, periods));
    EXPECT_EQ(doc["schema_version"], 2);  // the periods have a file of their own
    EXPECT_EQ(doc["complete"], false);
    EXPECT_TRUE(doc["periods"].empty());
    EXPECT_TRUE(doc["average"].is_null());
    // Bytes that are not UTF-8 are replaced, not refused.
    EXPECT_EQ(doc["process"]["pid"], 77);

    periods.Add(facts, Period(0));
    periods.Add(facts, Period(1));
    doc = nlohmann::json::parse(Document(json, facts, periods));
    EXPECT_EQ(doc["complete"], false);
    ASSERT_EQ(doc["periods"].size(), 2u);
    const nlohmann::json& figures = doc["periods"][1]["reports"][0]["figures"];
    EXPECT_EQ(figures[0]["value"], 12.5);
    EXPECT_EQ(figures[0]["die"], 3);
    EXPECT_EQ(figures[0]["processor"], 1);
    EXPECT_EQ(figures[0]["label"], "CPU1 Die1");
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

    PeriodRecord average = Period(-1);
    average.periodsAveraged = 2;
    json.SetAverage(facts, average);
    doc = nlohmann::json::parse(Document(json, facts, periods));
    EXPECT_EQ(doc["complete"], true);
    EXPECT_EQ(doc["average"]["periods_averaged"], 2);
    EXPECT_FALSE(doc["average"].contains("period"));
}

TEST(RunDataCsv, QuotesFieldsAsRfc4180Asks)
{
    struct Case {
        std::string text, field;
    };
    for (const Case& c : {Case{"plain", "plain"}, Case{"a,b", "\"a,b\""}, Case{"say \"hi\"", "\"say \"\"hi\"\"\""},
                          Case{"two\nlines", "\"two\nlines\""}, Case{"", ""}}) {
        EXPECT_EQ(RunDataCsv::Field(c.text), c.field);
    }
}

TEST(RunDataCsv, OneRowPerFigureUnderTheHeader)
{
    RunDataCsv csv;
    csv.AddPeriod(Period(0));
    csv.AddPeriod(Period(-1));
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
    ReportFigure die = Figure("L1D Cache Miss", FigureColumn::Die, 1, share, "%");
    die.dieRatio = ownRatio.text;
    die.dieRatioValue = ownRatio.value;
    ReportFigure line = Figure("Resource Bound", FigureColumn::Value, -1, FixedCell(9.6, 2, "%"), "%");
    line.level = 1;
    line.flags.push_back({"children_exceed", "its children add up to 10.24 %, more than its 9.60 %", 10.24});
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
    periods.Add(facts, Figures(0, FixedCell(2.5, 2, "%"), FixedCell(10, 2, "%"), FixedCell(1, 2)));
    periods.Add(facts, Figures(1, FixedCell(1.25, 2, "%"), PercentCell(0, 0), FixedCell(3, 2)));
    const nlohmann::json doc = nlohmann::json::parse(Document(json, facts, periods));
    const nlohmann::json& first = doc["periods"][0]["reports"][0]["figures"];
    EXPECT_EQ(first[0]["value"], 2.5);
    EXPECT_EQ(first[0]["die_share_of_total"], 2.5);
    EXPECT_EQ(first[0]["die_ratio"], 10.0);
    EXPECT_EQ(first[1]["unit"], "MB/s");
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
    for (const PeriodRecord& period : {Figures(0, FixedCell(2.5, 2, "%"), FixedCell(10, 2, "%"), FixedCell(1, 2)),
                                       Figures(1, BlankCell(), BlankCell(), FixedCell(2, 2)),
                                       Figures(2, FixedCell(1.25, 2, "%"), FixedCell(5, 2, "%"), FixedCell(6, 2))}) {
        csv.AddPeriod(period);
        summary.AddPeriod(period);
        csv.SetSummary("2026-12-10T02:00:00.000+00:00", summary);
    }
    const std::string start = ",2026-12-10T02:00:00.000+00:00,R,";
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
    EXPECT_EQ(csv.Text(), expected);
}

// A period of a bandwidth report whose L3/DDR part counted nothing on the
// machine, beside the L1/L2 part that did.
PeriodRecord Uncounted(int index)
{
    PeriodRecord period;
    period.index = index;
    period.start = "2026-12-10T02:00:0" + std::to_string(index < 0 ? 0 : index) + ".000+00:00";
    ReportRecord core;
    core.report = "Cache and DDR Bandwidth";
    core.part = "l1-l2";
    core.figures = {Figure("L1 Cache BW", FigureColumn::Total, -1, FixedCell(1.0, 2), "MB/s")};
    ReportRecord uncore;
    uncore.report = "Cache and DDR Bandwidth";
    uncore.part = "l3-ddr";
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
    for (const nlohmann::json* period : {&doc["periods"][0], &doc["periods"][1], &doc["average"]}) {
        const nlohmann::json& reports = (*period)["reports"];
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_FALSE(reports[0].contains("not_counted")) << reports[0];
        EXPECT_EQ(reports[1]["part"], "l3-ddr");
        EXPECT_EQ(reports[1]["not_counted"], expected);
        EXPECT_TRUE(reports[1]["figures"].empty());
    }

    RunDataCsv csv;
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

    RunDataCsv plain;
    plain.AddPeriod(full);
    RunDataCsv csv;
    csv.AddPeriod(full);
    csv.AddPeriod(cut);
    const std::string text = csv.Text();
    const std::string lengthRow = "1,2026-12-10T02:00:00.000+00:00,Period,Cut short,value,0.438,s\r\n";
    ASSERT_GE(text.size(), lengthRow.size());
    EXPECT_EQ(text.substr(text.size() - lengthRow.size()), lengthRow);
    EXPECT_EQ(text.find("Cut short"), text.rfind("Cut short")) << "one row, for the cut-short period";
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
        if (*c.expected == '\0') {
            EXPECT_FALSE(doc.contains("command")) << c.name;
        } else {
            ASSERT_TRUE(doc.contains("command")) << c.name;
            EXPECT_EQ(doc["command"], nlohmann::json::parse(c.expected)) << c.name;
        }
    }
}

}  // namespace
