#include "ShareReport.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReportTable.h"
#include "ShareRows.h"

namespace {

// Counts per position of the core list by name; a name's count over the
// counted set is the sum of its positions unless `totals` gives it (a count
// held at its bound, or counted on threads of any CPU). Names in
// `uncounted` are names the machine does not count.
struct PeriodCounts {
    std::map<std::string, std::vector<uint64_t>> perPosition;
    std::map<std::string, uint64_t> totals;
    std::set<std::string> uncounted;
};

ShareCounts CountsOf(const FormulaNames& names, const PeriodCounts& period)
{
    ShareCounts counts;
    for (const std::string& name : names) {
        counts.isCounted.push_back(period.uncounted.count(name) == 0);
        const auto list = period.perPosition.find(name);
        counts.perPosition.push_back(list == period.perPosition.end() ? nullptr : &list->second);
        const auto total = period.totals.find(name);
        uint64_t sum = 0;
        if (total != period.totals.end()) {
            sum = total->second;
        } else if (list != period.perPosition.end()) {
            for (size_t position = 0; position < 64 && position < list->second.size(); ++position) {
                sum += list->second[position];
            }
        }
        counts.totals.push_back(sum);
    }
    return counts;
}

std::vector<std::string> Texts(const std::vector<FigureCell>& cells)
{
    std::vector<std::string> texts;
    for (const FigureCell& cell : cells) {
        texts.push_back(cell.text);
    }
    return texts;
}

// The report's text: its rows, printed as every table is.
std::string Printed(const TableLayout& layout, const ReportFigures& figures)
{
    ReportTable table;
    table.layout = layout;
    table.figures = figures;
    return ReportTablePrinter::Print(table);
}

// The line of the text that starts with `label`.
std::string LineOf(const std::string& text, const std::string& label)
{
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start + 1);
        if (line.compare(0, label.size(), label) == 0) {
            return line;
        }
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return std::string();
}

// Two dies of two CPUs, every CPU counted.
const std::vector<int> kFourCpus = {0, 1, 2, 3};

// A row added to a report's description is computed, printed and recorded
// as the described rows are: the engine knows no row by name.
struct NewRowCase {
    const char* what;
    ShareTable table;       // the report's rows as described, the new row last
    ShareStyle style;
    PeriodCounts counts;
    std::string label;      // the new row's label as printed
    std::string line;       // its line of the report
    std::vector<std::string> ownRatios;
    bool countColumn;
    size_t rowsShown;
};

ShareTable With(ShareTable table, const ShareRowText& row, const FormulaNames& names = {})
{
    table.rows.push_back(row);
    table.names.insert(table.names.end(), names.begin(), names.end());
    return table;
}

TEST(ShareReportNewRows, ComputedPrintedAndRecordedLikeTheDescribedOnes)
{
    const TableColumn missTotal{FigureColumn::Total, 15, "center", "", ""};
    const std::vector<TableColumn> accessColumns = {{FigureColumn::Total, 11, "center", "", "|  "},
                                                    {FigureColumn::Count, 11, "left", "", ""}};
    const std::vector<TableColumn> prefetchColumns = {{FigureColumn::Total, 11, "center", "", "|"},
                                                      {FigureColumn::Count, 11, "center", "", ""}};
    const NewRowCase cases[] = {
        {"a miss ratio over two new architectural events",
         With(ShareRows::MissRatios(), {"Branch    Miss:", "BR_MIS_PRED / BR_PRED", false, false},
              {"BR_MIS_PRED", "BR_PRED"}),
         ShareStyle{"", true, 18, 15, {missTotal}},
         // misses 30 and 70 of 200 references per die
         {{{"BR_MIS_PRED", {10, 20, 30, 40}}, {"BR_PRED", {100, 100, 100, 100}}}, {}, {}},
         "Branch    Miss:",
         "Branch    Miss:        7.50%     |    17.50%     |    25.00%     \n",
         {"15.00%", "35.00%"},
         false,
         10},
        {"an access locality over the events of one level",
         With(ShareRows::AccessLocality(),
              {"L3 Hit Remote Total   :",
               "(LoadL3Hit_InterCluster + StoreL3Hit_InterCluster + LoadRL3Hit_InterChip + StoreRL3Hit_InterChip) / {L3}",
               false, false}),
         ShareStyle{"", false, 25, 11, accessColumns},
         // L3 hits: 20 + 10 on die 0, 20 + 50 on die 1; the model counts no L2 hits
         {{{"LoadL3Hit_IntraCluster", {10, 10, 10, 10}},
           {"LoadL3Hit_InterCluster", {5, 5, 0, 0}},
           {"StoreRL3Hit_InterChip", {0, 0, 25, 25}}},
          {},
          {"L2_Hit", "LoadRL2Hit_IntraCluster", "StoreRL2Hit_IntraCluster"}},
         "L3 Hit Remote Total   :",
         "L3 Hit Remote Total   :    10.00%   |  50.00%   |  60.00%   |  60         \n",
         {"33.33%", "71.43%"},
         true,
         7},
        {"a prefetch rate over the file's named sums",
         With(ShareRows::PrefetchRates(), {"Total Bad Prefetch", "{Bad} / {All}", false, false}),
         ShareStyle{" :", false, 25, 11, prefetchColumns},
         // bad 20 of 50 prefetches on die 0, 40 of 70 on die 1
         {{{"SMS Good Prefetch", {10, 10, 10, 10}},
           {"MOP Good Prefetch", {5, 5, 5, 5}},
           {"SMS Bad Prefetch", {10, 10, 0, 0}},
           {"MOP Bad Prefetch", {0, 0, 20, 20}}},
          {},
          {}},
         "Total Bad Prefetch :",
         "Total Bad Prefetch :       16.67%   |  33.33%   |  50.00%   |    60     \n",
         {"40.00%", "57.14%"},
         true,
         5},
    };
    for (const NewRowCase& c : cases) {
        const ShareReport report(c.table, c.style);
        const ShareCounts counts = CountsOf(report.Names(), c.counts);
        const std::vector<ShareCells> rows = report.Compute(counts, DieWalk(kFourCpus, 2, 2));
        ASSERT_EQ(rows.size(), c.rowsShown) << c.what;
        EXPECT_EQ(rows.back().label, c.label) << c.what;

        ReportFigures figures;
        figures.Begin("R");
        const std::string text = Printed(report.Record(rows, figures), figures);
        EXPECT_EQ(LineOf(text, c.label), c.line) << c.what << "\n" << text;
        // the new row's line is the last: it follows the described rows
        EXPECT_EQ(text.substr(text.size() - c.line.size()), c.line) << c.what;

        // its figures: the numbers of the cells printed, the own ratios beside the dies
        std::vector<const ReportFigure*> mine;
        for (const ReportFigure& figure : figures.Figures()) {
            if (figure.label == c.label) {
                mine.push_back(&figure);
            }
        }
        ASSERT_EQ(mine.size(), c.countColumn ? 4u : 3u) << c.what;
        for (size_t die = 0; die < 2; ++die) {
            EXPECT_EQ(mine[die]->column, FigureColumn::Die) << c.what;
            EXPECT_EQ(mine[die]->die, static_cast<int>(die)) << c.what;
            EXPECT_EQ(mine[die]->dieRatio, c.ownRatios[die]) << c.what;
            ASSERT_TRUE(mine[die]->value.known && mine[die]->dieRatioValue.known) << c.what;
            EXPECT_EQ(mine[die]->value.numberText + "%", mine[die]->text) << c.what;
            EXPECT_EQ(mine[die]->dieRatioValue.numberText + "%", c.ownRatios[die]) << c.what;
        }
        EXPECT_EQ(mine[2]->column, FigureColumn::Total) << c.what;
        EXPECT_EQ(mine[2]->unit, "%") << c.what;
        EXPECT_EQ(mine[2]->row, ReportFigures::RowName(c.label)) << c.what;
        if (c.countColumn) {
            EXPECT_EQ(mine[3]->column, FigureColumn::Count) << c.what;
            EXPECT_TRUE(mine[3]->value.whole) << c.what;
            EXPECT_EQ(mine[3]->value.integer, 60u) << c.what;
        }
    }
}

// The rules every share obeys, whatever its report.
struct RuleCase {
    const char* what;
    const char* share;
    bool heldAtReference;
    std::vector<int> cores;
    PeriodCounts counts;
    std::vector<std::string> dies;       // each die's part of the TOTAL
    std::vector<std::string> ownRatios;  // each die's own ratio
    std::string total;
    std::string count;
};

TEST(ShareReportRules, DieParts_OwnRatios_TotalAndCount)
{
    const RuleCase cases[] = {
        {"the die parts add up to the TOTAL", "A / B", false, kFourCpus,
         {{{"A", {1, 2, 3, 4}}, {"B", {10, 10, 10, 10}}}, {}, {}},
         {"7.50%", "17.50%"}, {"15.00%", "35.00%"}, "25.00%", "10"},
        // misses above their references (multiplexing): the TOTAL and the own
        // ratios are held at 100 %, the die parts keep the misses counted
        {"held at the reference", "A / B", true, kFourCpus,
         {{{"A", {30, 30, 30, 30}}, {"B", {10, 10, 10, 10}}}, {}, {}},
         {"150.00%", "150.00%"}, {"100.00%", "100.00%"}, "100.00%", "40"},
        {"not held", "A / B", false, kFourCpus,
         {{{"A", {30, 30, 30, 30}}, {"B", {10, 10, 10, 10}}}, {}, {}},
         {"150.00%", "150.00%"}, {"300.00%", "300.00%"}, "300.00%", "120"},
        // all hits minus the remote ones, the estimates of die 0 crossing
        {"a difference below zero is no hits", "(A - B) / A", false, kFourCpus,
         {{{"A", {10, 10, 10, 10}}, {"B", {20, 20, 0, 0}}}, {}, {}},
         {"0.00%", "50.00%"}, {"0.00%", "100.00%"}, "0.00%", "0"},
        {"nothing counted", "A / B", false, kFourCpus, {}, {"nan%", "nan%"}, {"nan%", "nan%"}, "nan%", "0"},
        {"hits without a total", "A / B", false, kFourCpus, {{{"A", {1, 0, 0, 0}}}, {}, {}},
         {"inf%", "nan%"}, {"inf%", "nan%"}, "inf%", "1"},
        {"a die none of whose CPUs is counted", "A / B", false, {2, 3},
         {{{"A", {5, 5}}, {"B", {10, 10}}}, {}, {}},
         {"0.00%", "50.00%"}, {"nan%", "50.00%"}, "50.00%", "10"},
        // each die sums its CPUs' sides: a name read twice counts twice, a
        // whole number once per counted CPU of the die (none on a die none
        // of whose CPUs is counted), and once in the TOTAL
        {"a name read twice", "(A + A) / B", false, kFourCpus,
         {{{"A", {1, 2, 3, 4}}, {"B", {10, 10, 10, 10}}}, {}, {}},
         {"15.00%", "35.00%"}, {"30.00%", "70.00%"}, "50.00%", "20"},
        {"a whole number in the hits", "(A + 1) / B", false, kFourCpus,
         {{{"A", {1, 2, 3, 4}}, {"B", {10, 10, 10, 10}}}, {}, {}},
         {"12.50%", "22.50%"}, {"25.00%", "45.00%"}, "27.50%", "11"},
        {"a whole number on a die without counted CPUs", "(A + 1) / B", false, {2, 3},
         {{{"A", {5, 5}}, {"B", {10, 10}}}, {}, {}},
         {"0.00%", "60.00%"}, {"nan%", "60.00%"}, "55.00%", "11"},
        // counting follows threads on any CPU: nothing per die
        {"any CPU", "A / B", false, {-1}, {{{"A", {5}}, {"B", {10}}}, {}, {}},
         {"/", "/"}, {"/", "/"}, "50.00%", "5"},
        // the counted set's figures are the totals, not the per-CPU sums
        {"totals of the counted set", "A / B", true, kFourCpus,
         {{{"A", {1, 1, 1, 1}}, {"B", {10, 10, 10, 10}}}, {{"A", 8}, {"B", 20}}, {}},
         {"10.00%", "10.00%"}, {"10.00%", "10.00%"}, "40.00%", "8"},
    };
    for (const RuleCase& c : cases) {
        const ShareReport report(ShareTable{{{"Row:", c.share, false, false}}, {"A", "B"}, {}},
                                 ShareStyle{"", c.heldAtReference, 10, 10, {}});
        const ShareCounts counts = CountsOf(report.Names(), c.counts);
        const std::vector<ShareCells> rows = report.Compute(counts, DieWalk(c.cores, 2, 2));
        ASSERT_EQ(rows.size(), 1u) << c.what;
        EXPECT_EQ(Texts(rows[0].dies), c.dies) << c.what;
        EXPECT_EQ(Texts(rows[0].ownRatios), c.ownRatios) << c.what;
        EXPECT_EQ(rows[0].total.text, c.total) << c.what;
        EXPECT_EQ(rows[0].count.text, c.count) << c.what;
    }
}

// An optional row is shown only where every event its hits read is
// counted; a blank line follows the rows that ask for one; the count is a
// column only where the style has one.
TEST(ShareReportLayout, OptionalRowsBlankLinesAndColumns)
{
    const ShareTable table{{{"Local:", "(A - C) / A", true, false},
                            {"Remote:", "C / A", true, true},
                            {"Other:", "B / A", false, true},
                            {"Last:", "A / A", false, false}},
                           {"A", "B", "C"},
                           {}};
    const ShareReport report(table, ShareStyle{"", false, 8, 8, {{FigureColumn::Total, 8, "center", "", ""}}});
    struct Case {
        const char* what;
        std::set<std::string> uncounted;
        std::string text;
    };
    const Case cases[] = {
        {"C counted: every row",
         {},
         "Local:   50.00% | 25.00% | 75.00% \n"
         "Remote:  0.00%  | 25.00% | 25.00% \n"
         "\n"
         "Other:   50.00% | 50.00% |100.00% \n"
         "\n"
         "Last:    50.00% | 50.00% |100.00% \n"},
        {"C not counted: the optional rows are not shown",
         {"C"},
         "Other:   50.00% | 50.00% |100.00% \n"
         "\n"
         "Last:    50.00% | 50.00% |100.00% \n"},
    };
    for (const Case& c : cases) {
        PeriodCounts period{{{"A", {10, 10, 10, 10}}, {"B", {10, 10, 10, 10}}, {"C", {0, 0, 5, 5}}}, {}, c.uncounted};
        const ShareCounts counts = CountsOf(report.Names(), period);
        ReportFigures figures;
        figures.Begin("R");
        const std::string text = Printed(report.Record(report.Compute(counts, DieWalk(kFourCpus, 2, 2)), figures),
                                         figures);
        EXPECT_EQ(text, c.text) << c.what;
        for (const ReportFigure& figure : figures.Figures()) {
            EXPECT_NE(figure.column, FigureColumn::Count) << c.what;
        }
    }
}

// A share given as one side read per position and a total of the counted
// set (the collectors' own entry points) gives the cells a row would.
TEST(ShareReportRules, CellsOfASideAndATotalAreTheRowsCells)
{
    const ShareReport report(ShareTable{{{"Row:", "A / B", false, false}}, {"A", "B"}, {}},
                             ShareStyle{"", false, 10, 10, {}});
    const PeriodCounts period{{{"A", {1, 2, 3, 4}}, {"B", {10, 10, 10, 10}}}, {}, {}};
    const ShareCounts counts = CountsOf(report.Names(), period);
    const DieWalk walk(kFourCpus, 2, 2);
    const ShareCells row = report.Compute(report.Rows()[0], counts, walk);
    const ShareCells cells = ShareReport::Cells(
        [&](int position) {
            return static_cast<int64_t>(position < 0 ? counts.total(0) : counts.at(0, static_cast<size_t>(position)));
        },
        40, walk, false);
    EXPECT_EQ(Texts(cells.dies), Texts(row.dies));
    EXPECT_EQ(cells.total.text, row.total.text);
    EXPECT_EQ(cells.count.text, row.count.text);
    EXPECT_TRUE(cells.ownRatios.empty());
    EXPECT_EQ(cells.Texts(true), (std::map<std::string, std::string>{
                                     {"die0", "7.50%"}, {"die1", "17.50%"}, {"system", "25.00%"}, {"counts", "10"}}));
    EXPECT_EQ(cells.Texts(false).count("counts"), 0u);
}

// A report's cell maps go back to their blank texts every period: set back
// in place where they hold the blank's keys (and perhaps a count), made
// equal to the blank whatever else they hold.
TEST(ShareCellsBlank, GivesTheBlankWhateverTheMapHeld)
{
    using Texts = std::map<std::string, std::string>;
    const Texts blank = {{"die0", "/"}, {"die1", "/"}, {"system", "/"}};
    const Texts cases[] = {
        {},
        {{"die0", "1.00%"}, {"die1", "2.00%"}, {"system", "3.00%"}},
        {{"die0", "1.00%"}, {"die1", "2.00%"}, {"system", "3.00%"}, {"counts", "12"}},
        // other keys, as many as the blank's
        {{"die0", "1.00%"}, {"die2", "2.00%"}, {"system", "3.00%"}},
        {{"die0", "1.00%"}, {"system", "3.00%"}},
        {{"die0", "1.00%"}, {"die1", "2.00%"}, {"die2", "2.00%"}, {"system", "3.00%"}},
    };
    for (const Texts& held : cases) {
        Texts texts = held;
        ShareCells::Blank(texts, blank);
        EXPECT_EQ(texts, blank) << held.size() << " keys";
    }
    // a blank with other texts than "/" is copied as it is
    Texts texts = {{"a", "x"}, {"b", "y"}};
    ShareCells::Blank(texts, {{"a", "1"}, {"b", "2"}});
    EXPECT_EQ(texts, (Texts{{"a", "1"}, {"b", "2"}}));
}

}  // namespace
