/*
 * Builds the report section on what the run itself cost. For each phase in the run record it shows
 * wall time, CPU time split between Welbrin, the tools it started, perf stat and perf sampling,
 * and two CPU shares. kColumns pairs each header with a function that reads one figure from a
 * ReportCost, plus that figure's decimals. OwnCostSection walks kColumns once for the header and
 * once per phase for the cells, so headers and cells always line up. A record with no cost entries
 * gets a note in place of the table.
 */
#include "CostSection.h"

#include "HtmlText.h"
#include "PageParts.h"

using namespace PageParts;

namespace {

double Share(double cpuSeconds, double wallSeconds)
{
    // CPU time as a percent of one CPU over the wall time. For example, 3 CPU s in 2 wall s gives
    // 150, more than one CPU's worth. A wall time of zero or less gives 0 instead of a division.
    return wallSeconds > 0 ? 100.0 * cpuSeconds / wallSeconds : 0;
}

// One column of the table: its header, its figure for a phase, its decimals.
struct CostColumn {
    const char* header;
    // A plain function pointer, which the captureless lambdas in kColumns convert to.
    double (*value)(const ReportCost&);
    int decimals;
};

// header                                        figure                                          decimals
const CostColumn kColumns[] = {
    {"Wall time, s",                   [](const ReportCost& c) { return c.wallSeconds; },              2},
    {"Welbrin itself, CPU s",          [](const ReportCost& c) { return c.welbrin.Total(); },          2},
    {"Tools, CPU s",                   [](const ReportCost& c) { return c.tools.Total(); },            2},
    {"perf stat, CPU s",               [](const ReportCost& c) { return c.perfStat.Total(); },         2},
    {"perf sampling, CPU s",           [](const ReportCost& c) { return c.perfSampling.Total(); },     2},
    {"Started, sampling apart, % of one CPU",
     [](const ReportCost& c) { return Share(c.tools.Total() + c.perfStat.Total(), c.wallSeconds); },   1},
    {"Everything, % of one CPU",
     [](const ReportCost& c) {
         // This sums all four CPU totals, while the "sampling apart" column counts only the tools
         // and perf stat.
         return Share(c.welbrin.Total() + c.tools.Total() + c.perfStat.Total() + c.perfSampling.Total(),
                      c.wallSeconds);
     },                                                                                                1},
};

}  // namespace

std::string OwnCostSection(const RunData& run)
{
    const char title[] = "Welbrin's own cost";
    if (run.record.cost.empty()) {
        return Section("cost", title,
                       Note("This run's record holds no figures of Welbrin's own cost: it was made by a Welbrin "
                            "that did not measure them, or the run did not reach its end."));
    }
    std::vector<std::string> header = {"Phase"};
    for (const CostColumn& column : kColumns) {
        header.push_back(column.header);
    }
    std::vector<std::vector<std::string>> rows;
    for (const ReportCost& cost : run.record.cost) {
        // The phase name is escaped because Table copies non-numeric cells into the markup
        // verbatim.
        std::vector<std::string> row = {HtmlEscape(cost.phase)};
        for (const CostColumn& column : kColumns) {
            // NumberCell marks the cell as numeric for Table. A non-finite figure shows as "/",
            // and a zero wall time shows its shares as 0.0.
            row.push_back(NumberCell(column.value(cost), column.decimals));
        }
        rows.push_back(row);
    }
    const std::string body =
        "<p>CPU time is user plus system time, as the kernel accounted it: Welbrin's own threads, and every "
        "command it started with all the processes that command ran (the collection tools included). perf "
        "stat and perf's sampling (the perf record of the flame graphs) are shown apart from the other "
        "tools; the post-processing of the recordings counts with the tools.</p>\n" +
        Table(header, rows, "class=\"cost\"");
    return Section("cost", title, body);
}
