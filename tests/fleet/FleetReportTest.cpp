// The parts of fleet-report that decide what a reader of the page and the
// CSV sees: CSV in and out, the outlier rule, the BIOS drift, a
// measurement's figures over its runs.
#include <gtest/gtest.h>

#include <cmath>

#include "BiosDrift.h"
#include "CsvText.h"
#include "KeyFigures.h"
#include "Outliers.h"

namespace {

// CsvCell always wraps the cell in double quotes and doubles any inner quote. Text starting with
// =, +, - or @ gets a leading apostrophe, unless it is a plain number such as -25. Newlines, tabs,
// escape bytes and the byte 0xff are written as \xNN.
TEST(CsvCell, QuotesGuardsAndShowsWhatAHostWrote)
{
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"=cmd|' /C calc'!A0", "\"'=cmd|' /C calc'!A0\""},
        {"+cmd", "\"'+cmd\""},
        {"-2+3+cmd|' /C calc'!A0", "\"'-2+3+cmd|' /C calc'!A0\""},
        {"@SUM(A1:A9)", "\"'@SUM(A1:A9)\""},
        {"-25", "\"-25\""},  // a number is data
        {"1.6", "\"1.6\""},
        {"say \"hi\", then", "\"say \"\"hi\"\", then\""},
        {"a\nb", "\"a\\x0ab\""},          // one row per line
        {"\x1b[2Jgone", "\"\\x1b[2Jgone\""},
        {"bad \xff byte", "\"bad \\xff byte\""},
        {"\tlead", "\"\\x09lead\""},
        {"", "\"\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CsvCell(c.in), c.out) << c.in;
    }
    // CsvLine joins the cells with commas and ends the row with CRLF.
    EXPECT_EQ(CsvLine({"a", "=b"}), "\"a\",\"'=b\"\r\n");
}

TEST(ParseCsv, ReadsWhatThePlaybooksWrite)
{
    std::vector<CsvRow> rows;
    std::string reason;
    // Both CRLF and LF end a row. Quoted fields may hold commas, doubled quotes and newlines, and
    // a trailing comma gives an empty last field. The header counts as row 0.
    ASSERT_TRUE(ParseCsv("run,host,detail\r\n\"r\",\"h1\",\"a, \"\"b\"\"\nc\"\n\"r\",\"h2\",\n", rows, reason)) << reason;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], (CsvRow{"r", "h1", "a, \"b\"\nc"}));
    EXPECT_EQ(rows[2], (CsvRow{"r", "h2", ""}));
    // A last line without a line end still makes a row. rows is replaced rather than appended to,
    // since the three earlier rows are gone.
    ASSERT_TRUE(ParseCsv("a,b", rows, reason));
    EXPECT_EQ(rows, (std::vector<CsvRow>{{"a", "b"}}));
}

TEST(ParseCsv, RefusesWhatIsNotCsv)
{
    struct Case {
        std::string text;
        std::string reason;
    } cases[] = {
        {"a,\"never closed\n", "a quoted field is never closed"},
        {"a,b\"c\n", "line 1: a quote inside a field that is not quoted"},
        {"x\n\"q\"tail,b\n", "line 2: text after a quoted field"},
    };
    // The second and third reasons must name the line on which the fault was found.
    for (const Case& c : cases) {
        std::vector<CsvRow> rows;
        std::string reason;
        EXPECT_FALSE(ParseCsv(c.text, rows, reason)) << c.text;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

// A value is marked only when it lies beyond 3 median absolute deviations and also more than 10 %
// from the median. For example, with 100, 101, 99, 100.5, 104 the median is 100.5 and the MAD is
// 0.5, so 104 is 7 MADs away but only about 3.5 %. In the two-camp case the MAD is 0.4, and
// nothing lies beyond 1.2 of the median 1.6.
TEST(MarkOutliers, FarFromTheMedianAndBeyondTheMinimumChange)
{
    using V = std::vector<std::optional<double>>;
    struct Case {
        const char* what;
        V values;
        std::vector<bool> marks;
    } cases[] = {
        {"one host apart from a tight group", {1.6, 1.6, 1.6, 0.9}, {false, false, false, true}},
        {"two camps: nobody stands apart", {2.0, 2.0, 1.2, 1.6, 1.6}, {false, false, false, false, false}},
        {"beyond 3 MAD but within 10 %", {100, 101, 99, 100.5, 104}, {false, false, false, false, false}},
        {"beyond 3 MAD and 10 %", {100, 101, 99, 100.5, 130}, {false, false, false, false, true}},
        {"hosts without the figure are no part of the group",
         {std::nullopt, 1.6, 1.6, std::nullopt, 0.5},
         {false, false, false, false, true}},
        {"fewer than three make no group", {1.0, 9.0}, {false, false}},
        {"a median of 0", {0, 0, 0, 5}, {false, false, false, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MarkOutliers(c.values), c.marks) << c.what;
    }
    // MedianOf skips nullopt and averages the two middle values, so 1 and 3 give 2. With no values
    // it has no median.
    EXPECT_EQ(MedianOf({1.0, std::nullopt, 3.0}), 2.0);
    EXPECT_FALSE(MedianOf({std::nullopt}).has_value());
}

TEST(BiosDrift, EveryAttributeThatDiffers)
{
    BiosSettings file;
    std::string reason;
    // Comment and blank lines are skipped. Each line splits at its first colon, with spaces
    // trimmed from name and value, so the Url value keeps its own colon.
    ASSERT_TRUE(ParseBiosSettings("# wanted\nPowerProfile : Balanced\n\n  Url : http://a:1 \nSmt: Enabled\n", file, reason))
        << reason;
    EXPECT_EQ(file, (BiosSettings{{"PowerProfile", "Balanced"}, {"Url", "http://a:1"}, {"Smt", "Enabled"}}));

    const BiosSettings host = {{"PowerProfile", "MaxPerf"}, {"Url", "http://a:1"}, {"AdminPhone", "1"}};
    // A settings file names what matters: the host's other attributes are not compared.
    std::vector<std::string> got;
    // With false, only names in the file are compared, and a name the host lacks shows as
    // (absent).
    for (const BiosDifference& d : CompareBios(file, host, false)) {
        got.push_back(DifferenceText(d));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"PowerProfile: Balanced -> MaxPerf", "Smt: Enabled -> (absent)"}));
    // A reference host's whole export: what only this host has differs too.
    got.clear();
    // With true, attributes only the host has are listed as well, after the file's differences.
    for (const BiosDifference& d : CompareBios(file, host, true)) {
        got.push_back(DifferenceText(d));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"PowerProfile: Balanced -> MaxPerf", "Smt: Enabled -> (absent)",
                                             "AdminPhone: (absent) -> 1"}));
    EXPECT_TRUE(CompareBios(file, file, true).empty());
}

TEST(MeasuredFigures, EachFigureIsTheMeanOfTheRunsThatHoldIt)
{
    // Runs of one measurement, each giving some of the first two figures.
    using Run = std::vector<std::pair<size_t, double>>;
    struct Case {
        const char* what;
        std::vector<Run> runs;
        std::vector<std::optional<double>> means;  // the first two figures
        std::vector<size_t> counts;
    } cases[] = {
        {"one run", {{{0, 1.6}}}, {1.6, std::nullopt}, {1, 0}},
        {"three runs", {{{0, 1.2}}, {{0, 1.6}}, {{0, 2.0}}}, {1.6, std::nullopt}, {3, 0}},
        {"a run without the figure is no sample of it", {{{0, 1.0}, {1, 10.0}}, {{0, 3.0}}}, {2.0, 10.0}, {2, 1}},
        {"a run's first value of a figure is its value",
         {{{0, 1.0}, {0, 9.0}}, {{0, 3.0}}},
         {2.0, std::nullopt},
         {2, 0}},
        {"a NaN is no figure", {{{0, NAN}}, {{0, 4.0}}}, {4.0, std::nullopt}, {1, 0}},
    };
    for (const Case& c : cases) {
        MeasuredFigures figures;
        for (const Run& run : c.runs) {
            OneRunFigures values;
            for (const auto& [index, value] : run) {
                FillFigure(values, index, value);
            }
            AddRunFigures(figures, values);
        }
        // values has one slot per KeyFigures entry, whether or not any run filled it.
        ASSERT_EQ(figures.values.size(), KeyFigures().size()) << c.what;
        for (size_t i = 0; i < c.means.size(); ++i) {
            ASSERT_EQ(figures.values[i].has_value(), c.means[i].has_value()) << c.what << " figure " << i;
            if (c.means[i]) {
                EXPECT_NEAR(*figures.values[i], *c.means[i], 1e-12) << c.what;
            }
            EXPECT_EQ(figures.runs[i], c.counts[i]) << c.what << " figure " << i;
        }
    }
}

TEST(BiosDrift, RefusesALineThatIsNoSetting)
{
    BiosSettings settings;
    std::string reason;
    // The reason names the 1-based line lacking 'Name : Value', and an empty name before the colon
    // is refused too.
    EXPECT_FALSE(ParseBiosSettings("PowerProfile : Balanced\n<script>alert(1)</script>\n", settings, reason));
    EXPECT_EQ(reason, "line 2 is not \"Name : Value\"");
    EXPECT_FALSE(ParseBiosSettings(": no name\n", settings, reason));
}

}  // namespace
