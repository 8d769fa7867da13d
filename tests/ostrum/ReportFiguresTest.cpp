/*
 * Tests ReportFigures, which records each printed cell of a report as a figure with its row,
 * column, die, text and unit. ValueOf turns a figure into a number, or into a reason why it has
 * none. FixedCell, PercentCell, CountCell and BlankCell build a cell's text and value together.
 * The tests require the number to be what the text shows, and the text to match printf's "%.*f"
 * exactly. The collector tests print real reports through the fixture and check that each recorded
 * figure appears on its row's line.
 */
#include "ReportFigures.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CollectorFixture.h"
#include "L1CL2CBandWidth.h"
#include "TopDown.h"

namespace {

TEST(ReportFigures, RowNamesDropPaddingInnerRunsAndTheColon)
{
    struct Case {
        std::string label, name;
    };
    // Inner runs of spaces collapse to one and the colon goes, so "L1 Cache  BW :" gives "L1 Cache
    // BW". Labels of only spaces, or a lone colon with spaces, give an empty name.
    for (const Case& c : {Case{"L1 Cache  BW :", "L1 Cache BW"}, Case{"L3  Cache Miss:", "L3 Cache Miss"},
                          Case{"                Front-End Latency:", "Front-End Latency"},
                          Case{"DDR Access Remote Chip:", "DDR Access Remote Chip"},
                          Case{"Total Good Prefetch :", "Total Good Prefetch"}, Case{"   ", ""}, Case{"", ""},
                          Case{" \n ", "\n"}, Case{"\n", ""}, Case{"\nA  b:\n", "\nA b"}, Case{" : ", ""}}) {
        EXPECT_EQ(ReportFigures::RowName(c.label), c.name) << c.label;
    }
}

// A figure recorded from a cell holds the cell's number, or no number with
// the reason it has none.
TEST(ReportFigures, RecordedCellsBecomeNumbersOrNullWithAReason)
{
    struct Case {
        FigureCell cell;
        FigureColumn column;
        std::string text;
        bool known;
        bool whole;
        double number;
        std::string numberText;
    };
    // Dividing by a zero constant gives positive infinity in IEEE arithmetic; it is used below for
    // an unknown "-inf%" cell.
    const double inf = 1.0 / 0.0;
    const Case cases[] = {
        {FixedCell(12.34, 2), FigureColumn::Die, "12.34", true, false, 12.34, "12.34"},
        {PercentCell(45, 100), FigureColumn::Total, "45.00%", true, false, 45.0, "45.00"},
        {FixedCell(0.83, 2), FigureColumn::Value, "0.83", true, false, 0.83, "0.83"},
        {CountCell(18446744073709551615ull), FigureColumn::Count, "18446744073709551615", true, true,
         18446744073709551615.0, "18446744073709551615"},
        // Beyond 64 bits a printed integer is kept as a floating-point number.
        {FixedCell(1e20, 0), FigureColumn::Value, "100000000000000000000", true, false, 1e20,
         "100000000000000000000"},
        {BlankCell(), FigureColumn::Die, "/", false, false, 0, ""},
        {PercentCell(0, 0), FigureColumn::Total, "nan%", false, false, 0, ""},
        {FixedCell(std::nan(""), 2), FigureColumn::Value, "nan", false, false, 0, ""},
        {PercentCell(1, 0), FigureColumn::Die, "inf%", false, false, 0, ""},
        {FixedCell(-inf, 2, "%"), FigureColumn::Value, "-inf%", false, false, 0, ""},
    };
    for (const Case& c : cases) {
        ReportFigures figures;
        figures.Add("Row :", c.column, 0, c.cell, "");
        const ReportFigure& figure = figures.Figures().back();
        EXPECT_EQ(figure.text, c.text);
        const FigureValue value = ValueOf(figure);
        EXPECT_EQ(value.known, c.known) << c.text;
        EXPECT_EQ(value.whole, c.whole) << c.text;
        EXPECT_EQ(value.numberText, c.numberText) << c.text;
        if (c.known) {
            EXPECT_EQ(value.number, c.number) << c.text;
        } else {
            // Unknown figures have no number to compare, so only a non-empty reason is required.
            EXPECT_FALSE(value.reason.empty()) << c.text;
        }
    }
    // The exact integer is kept as well, because the double 18446744073709551615.0 rounds to 2^64.
    EXPECT_EQ(CountCell(18446744073709551615ull).value.integer, 18446744073709551615ull);
}

// A cell's number is the value as printed: formatted again as the cell was,
// it gives the cell's text, however the value fell between two printed ones.
TEST(ReportFigures, CellsHoldTheNumberTheyPrint)
{
    struct Case {
        FigureCell cell;
        std::string text;
        bool known;
        double number;
    };
    const double nan = std::nan("");
    // 12.344999 prints "12.34" and stores 12.34, not the raw value. -0.0 prints without its sign,
    // and 3.7 with no decimals gives 4. PercentCell scales by 100, so 1 of 3 is 33.33, while 0 of
    // 0 and 5 of 0 are unknown.
    const Case cases[] = {
        {FixedCell(12.344999, 2), "12.34", true, 12.34},
        {FixedCell(0.125, 2), "0.12", true, 0.12},  // a tie rounds as printf does
        {FixedCell(-0.0, 2), "0.00", true, 0.0},
        {FixedCell(-nan, 2, "%"), "nan%", false, 0},
        {FixedCell(1.0 / 0.0, 2, "%"), "inf%", false, 0},
        {FixedCell(3.7, 0), "4", true, 4},
        {PercentCell(1, 3), "33.33%", true, 33.33},
        {PercentCell(3.5, 100), "3.50%", true, 3.5},
        {PercentCell(1, 8), "12.50%", true, 12.5},
        {PercentCell(2, 3), "66.67%", true, 66.67},
        {PercentCell(0, 5), "0.00%", true, 0},
        {PercentCell(0, 0), "nan%", false, 0},
        {PercentCell(5, 0), "inf%", false, 0},
        {CountCell(18446744073709551615ull), "18446744073709551615", true, 18446744073709551615.0},
        {BlankCell(), "/", false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.cell.text, c.text);
        EXPECT_EQ(c.cell.value.known, c.known) << c.text;
        if (c.known) {
            EXPECT_EQ(c.cell.value.number, c.number) << c.text;
        }
    }
    ReportFigures figures;
    // The two blank cells get different reasons. The die cell says the counters follow threads on
    // any CPU, and the total, recorded with die -1, says not computed.
    figures.Add("Row :", FigureColumn::Die, 1, BlankCell(), "MB/s");
    figures.Add("Row :", FigureColumn::Total, -1, BlankCell(), "MB/s");
    EXPECT_EQ(figures.Figures()[0].value.reason, "no per-die counts: the counters follow threads on any CPU");
    EXPECT_EQ(figures.Figures()[1].value.reason, "not computed");
}

// A cell's text is printf's "%.*f" of its value, whatever the value: ties,
// values between two printed ones, the largest and the smallest, and the
// quotients the reports divide; a text longer than 63 characters is cut
// there, as a 64-byte printf buffer cut it. Its number reads the text back.
TEST(ReportFigures, CellTextsArePrintfsDigits)
{
    std::vector<double> values = {0.125, 0.375, 2.675, 1.005, 0.5, 1.5, 2.5, -0.125, -0.001, 0.004999999,
                                  0.005, 1e-300, -1e-300, 4.9e-324, 99.995, 99.99499999, 1e15 + 0.125,
                                  9007199254740993.0, 1e20, 1e60, 1e61, 1e62, 1e63, 1e300, -1e300, 1.7976931348623157e308,
                                  -0.0, 0.0, 100, 33.333333333333336, 66.66666666666667};
    // quotients as the share reports divide them, and values of every size
    uint64_t state = 88172645463325252ull;
    // A fixed-seed xorshift generator, so every run tests the same values.
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int k = 0; k < 20000; ++k) {
        // hits is below 100000 and of runs from 1 to 100000, so the divisor is never zero.
        const double hits = static_cast<double>(next() % 100000);
        const double of = static_cast<double>(next() % 100000 + 1);
        values.push_back(hits / of * 100);
        // A mantissa below 2^53 is exact in a double. Scaling it by 2 to a power from -100 to 39
        // covers tiny fractions through large integers.
        values.push_back(std::ldexp(static_cast<double>(next() % (uint64_t{1} << 53)), static_cast<int>(next() % 140) - 100));
    }
    // the text alone, signs of zeros and infinities kept, cut where asked
    for (const double value : {-0.0, 0.0, -1.0 / 0.0, 1.0 / 0.0, -0.001, 1e300, 123.456}) {
        for (const size_t kept : {size_t{3}, size_t{47}, size_t{63}}) {
            // snprintf into kept + 1 bytes writes at most kept characters, which is the cut
            // FixedText must match.
            std::vector<char> expected(kept + 1);
            std::snprintf(expected.data(), expected.size(), "%.*f", 2, value);
            EXPECT_EQ(FixedText(value, 2, kept), std::string(expected.data())) << value << " kept " << kept;
        }
    }
    for (const double value : values) {
        for (const int decimals : {0, 2}) {
            char expected[64];
            // Adding 0.0 turns -0.0 into +0.0, matching the unsigned zero FixedCell prints. The
            // 64-byte buffer cuts texts past 63 characters, as for 1e60 and up with two decimals.
            std::snprintf(expected, sizeof(expected), "%.*f", decimals, value + 0.0);
            const FigureCell cell = FixedCell(value, decimals, "%");
            // ASSERT stops at the first mismatch instead of reporting thousands of failures.
            ASSERT_EQ(cell.text, std::string(expected) + "%") << value << " with " << decimals;
            ASSERT_TRUE(cell.value.known) << cell.text;
            // The number must equal strtod of the printed digits, not the value passed in.
            ASSERT_EQ(cell.value.number, std::strtod(expected, nullptr)) << cell.text;
        }
    }
}

class CollectorFigures : public CollectorFixture {};

// Every recorded figure stands, as recorded, in the line of its row.
void ExpectFiguresInReport(const ReportFigures& figures, const std::string& report, size_t count)
{
    ASSERT_EQ(figures.Figures().size(), count);
    std::istringstream lines(report);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) {
        rows.push_back(line);
    }
    for (const ReportFigure& figure : figures.Figures()) {
        bool found = false;
        for (const std::string& line : rows) {
            // The row name comes from the text up to and including the first colon. A line without
            // a colon gives an empty name, because npos + 1 wraps to 0.
            if (ReportFigures::RowName(line.substr(0, line.find(':') + 1)) == figure.row &&
                line.find(figure.text) != std::string::npos) {
                found = true;
            }
        }
        EXPECT_TRUE(found) << figure.row << " " << figure.text;
    }
}

TEST_F(CollectorFigures, BandwidthRowsGiveEveryDieAndTheTotal)
{
    UseMachine("q60-2s");
    L1CL2CBandWidth collector(-1, "-1", {});
    PrepareCounts(collector);
    // Only event 0x04 on CPU 0 counts, at 65536 a second. The L1 row prints that as "1.00" MB/s
    // for die 0 and again in the total.
    FeedPeriod(collector, [](PerfEvent event, int cpu) { return event.second == 0x04 && cpu == 0 ? 65536.0 : 0.0; }, 1);
    const std::string report = collector.GetPrintStr(collector.m_perfEvents, 1);
    const ReportFigures& figures = collector.Figures();
    EXPECT_EQ(figures.Report(), "Cache and DDR Bandwidth");
    // Ten figures in all, each found on its row's line.
    ExpectFiguresInReport(figures, report, 10);
    const ReportFigure& first = figures.Figures().front();
    EXPECT_EQ(first.row, "L1 Cache BW");
    EXPECT_EQ(first.column, FigureColumn::Die);
    EXPECT_EQ(first.die, 0);
    EXPECT_EQ(first.text, "1.00");
    EXPECT_EQ(first.unit, "MB/s");
    EXPECT_EQ(figures.Figures()[4].column, FigureColumn::Total);
    EXPECT_EQ(figures.Figures()[4].text, "1.00");

    // Threads followed on any CPU: the die cells are "/".
    collector.m_cpuNoneFlag = true;
    collector.GetPrintStr(collector.m_perfEvents, 1);
    EXPECT_EQ(collector.Figures().Figures().front().text, "/");
    EXPECT_FALSE(ValueOf(collector.Figures().Figures().front()).known);
}

TEST_F(CollectorFigures, TopDownLinesComeInPrintOrderWithTheirUnits)
{
    UseMachine("q60-2s");
    TopDown collector(-1, "0-3", {});
    PrepareCounts(collector);
    // 2e9 cycles and 3e9 instructions a second on each CPU: an IPC of 1.50.
    FeedPeriod(collector, [](PerfEvent event, int) {
        // 3e9 instructions over 2e9 cycles gives an IPC of 1.50. Every other event counts 1e7 a
        // second.
        return event.second == 0x11 ? 2e9 : (event.second == 0x08 ? 3e9 : 1e7);
    }, 1);
    const std::string report = collector.GetPrintStr(collector.m_perfEvents, 1);
    // Every line but the title, the blank ones and the closing line.
    size_t lines = 0;
    std::istringstream text(report);
    for (std::string line; std::getline(text, line);) {
        // A line counts if it is non-empty, is not a '#' title and holds more than spaces. That
        // should leave one line per figure.
        lines += !line.empty() && line[0] != '#' && line.find_first_not_of(' ') != std::string::npos;
    }
    ExpectFiguresInReport(collector.Figures(), report, lines);
    const std::vector<ReportFigure>& figures = collector.Figures().Figures();
    EXPECT_EQ(figures[0].row, "Total Execution Instruction");
    EXPECT_EQ(figures[0].unit, "instructions");
    EXPECT_EQ(figures[1].unit, "cycles");
    EXPECT_EQ(figures[2].row, "Instructions Per Cycle");
    EXPECT_EQ(figures[2].text, "1.50");
    EXPECT_EQ(figures[3].row, "Front-End Bound");
    EXPECT_EQ(figures[3].unit, "%");
    // Front-End Bound is a top-level line at level 0, and the line after it is one level below.
    EXPECT_EQ(figures[3].level, 0);
    EXPECT_EQ(figures[4].level, 1);
}

}  // namespace
